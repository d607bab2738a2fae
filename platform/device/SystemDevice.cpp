/*
 * Sets up a private data directory with a stored device identifier, reads the local clock and
 * starts a program to open web addresses. The constructor prepares the directory and reads the
 * identifier file; when there is none, it creates one and reads it back, so memory holds what the
 * disk holds, whichever process wrote it. Set-up trouble is thrown, whereas openUrl() answers
 * false. Started openers are remembered by process id and collected at the next openUrl() and at
 * destruction.
 */
#include "platform/device/SystemDevice.h"

#include "platform/http/UrlPolicy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace platform {
namespace {

constexpr const char* kIdentifierFile = "device-id";
constexpr std::size_t kIdentifierBytes = 16;

// The default argument is evaluated at the call, so a caller that makes other system calls first
// has to save errno and pass it in.
[[noreturn]] void fail(const std::string& what, int error = errno)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// Closes a descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) { }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind so the destructor does not close the number again; by then it could belong
    // to another open file.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void makePrivateDirectory(const std::filesystem::path& directory)
{
    std::error_code error;
    // A bare relative name has no parent to create. An error here is dropped because mkdir below
    // then fails and reports the cause.
    if (directory.has_parent_path())
        std::filesystem::create_directories(directory.parent_path(), error);
    // Made with 0700 from the start, so there is no moment with wider access. EEXIST is accepted,
    // which is why type and mode are checked afterwards.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        fail("Cannot create the data directory " + directory.string());
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0)
        fail("Cannot read the data directory " + directory.string());
    // EEXIST also comes back when an ordinary file has this name.
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error("The data directory " + directory.string() + " is not a directory");
    // The mask 07777 includes the set-id and sticky bits: 0755 and 02700 both lead to a chmod,
    // 0700 does not.
    if ((info.st_mode & 07777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)
        fail("Cannot make the data directory " + directory.string() + " private");
}

bool isIdentifier(const std::string& text)
{
    return text.size() == 2 * kIdentifierBytes
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::array<unsigned char, kIdentifierBytes> randomBytes()
{
    std::array<unsigned char, kIdentifierBytes> bytes {};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // May deliver fewer bytes than asked: after 10 of 16, the next round asks for 6 at offset
        // 10. EINTR simply goes round again.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == ENOSYS) {
            break; // a kernel without getrandom: the device file instead
        } else if (got < 0 && errno != EINTR) {
            fail("Cannot read random bytes");
        }
    }
    // Only the ENOSYS break leaves a gap here; bytes already filled are kept.
    if (filled < bytes.size()) {
        FileDescriptor urandom(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
        if (urandom.get() < 0)
            fail("Cannot open /dev/urandom");
        while (filled < bytes.size()) {
            const ssize_t got = ::read(urandom.get(), bytes.data() + filled, bytes.size() - filled);
            if (got > 0)
                filled += static_cast<std::size_t>(got);
            else if (got == 0 || errno != EINTR)
                fail("Cannot read /dev/urandom");
        }
    }
    return bytes;
}

std::string newIdentifier()
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : randomBytes()) {
        // High half first, so byte 0xA7 becomes "a7" and 16 bytes become the 32 digits
        // isIdentifier() expects.
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

// The identifier kept in the file, or "" when there is no file.
std::string readIdentifier(const std::filesystem::path& file)
{
    // With O_NOFOLLOW a symbolic link at this name fails to open, and that error is thrown, not
    // taken for a missing file.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        // Only a missing file may lead to a new identifier. Any other error throws, so an
        // unreadable file is not mistaken for a first start.
        if (errno == ENOENT)
            return "";
        fail("Cannot read " + file.string());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail("Cannot read " + file.string());
    // Works on the open descriptor, so the mode is changed on the very file that is read below.
    if ((info.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
        fail("Cannot make " + file.string() + " private");
    // Larger than the 33 bytes of an identifier with newline, so an overlong file is seen as too
    // long instead of being cut down to a valid-looking one.
    std::string text(64, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("Cannot read " + file.string());
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // An empty file fails here too, so "" as a result means that no file exists.
    if (!isIdentifier(text))
        throw std::runtime_error(file.string()
            + " does not hold a device identifier (32 lowercase hex digits); it is kept as it is: move it away to register "
              "this device anew");
    return text;
}

void syncDirectory(const std::filesystem::path& directory)
{
    // The fsync of the file covers its contents; this one covers its new name in the directory.
    // Failures are not reported.
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Writes a new identifier file in one step: a complete private temp file is
// linked into place, which fails when another start got there first, so two
// starts at once end up with the same identifier.
void createIdentifier(const std::filesystem::path& directory, const std::filesystem::path& file)
{
    // mkostemp replaces the X characters in place, so the string must be writable and holds the
    // real name afterwards. Being in the same directory keeps link and rename on one file system.
    std::string temp = (directory / (std::string(kIdentifierFile) + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC)); // mode 0600
    if (fd.get() < 0)
        fail("Cannot create a file in " + directory.string());
    const std::string identifier = newIdentifier();
    // A short write counts as a failure. The fsync comes before the link, so the final name is not
    // given to contents still waiting to reach the disk.
    const bool written = ::write(fd.get(), identifier.data(), identifier.size()) == static_cast<ssize_t>(identifier.size())
        && ::fsync(fd.get()) == 0;
    // Saved at once because close and unlink may overwrite errno.
    const int writeError = errno;
    if (::close(fd.release()) != 0 || !written) {
        ::unlink(temp.c_str());
        fail("Cannot write " + file.string(), written ? errno : writeError);
    }
    // Unlike rename, link refuses to replace an existing name. On EEXIST the other process's file
    // stays, and the constructor reads that one.
    if (::link(temp.c_str(), file.c_str()) != 0) {
        const int linkError = errno;
        if (linkError == EEXIST) {
            ::unlink(temp.c_str());
            return;
        }
        // A file system without hard links: a rename is atomic too.
        if (::rename(temp.c_str(), file.c_str()) != 0) {
            ::unlink(temp.c_str());
            fail("Cannot store " + file.string(), linkError);
        }
    } else {
        ::unlink(temp.c_str());
    }
    syncDirectory(directory);
}

} // namespace

SystemDevice::SystemDevice(std::filesystem::path dataDirectory, std::string opener)
    : dataDirectory_(std::move(dataDirectory)), opener_(std::move(opener))
{
    makePrivateDirectory(dataDirectory_);
    const std::filesystem::path file = dataDirectory_ / kIdentifierFile;
    identifier_ = readIdentifier(file);
    if (identifier_.empty()) {
        createIdentifier(dataDirectory_, file);
        // Reads the file again instead of using the generated value, because another process may
        // have stored its own first.
        identifier_ = readIdentifier(file);
        if (identifier_.empty())
            throw std::runtime_error("Cannot store " + file.string());
    }
    ::tzset();
}

SystemDevice::~SystemDevice() { reapOpeners(); }

LocalTime SystemDevice::localTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (::localtime_r(&now, &local) == nullptr)
        return LocalTime {};
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return LocalTime { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour };
}

bool SystemDevice::openUrl(const std::string& url)
{
    // Collecting here keeps ended children of earlier calls from piling up as zombies.
    reapOpeners();
    if (!isWebUrl(url))
        return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    // The browser gets no input of ours.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // argv needs writable strings, hence the copies. A program name without a slash is looked up
    // in PATH.
    std::string program = opener_;
    std::string address = url;
    char* argv[] = { program.data(), address.data(), nullptr };
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    openers_.push_back(pid);
    return true;
}

// Collects openers that have ended, without waiting for the others (a
// browser opener may run as long as the browser does).
void SystemDevice::reapOpeners()
{
    // A result of 0 means still running, so the id stays. ECHILD means there is nothing left to
    // wait for, and keeping that id would leave it in the list for good.
    std::erase_if(openers_, [](pid_t pid) {
        const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
        return result == pid || (result < 0 && errno == ECHILD);
    });
}

} // namespace platform
