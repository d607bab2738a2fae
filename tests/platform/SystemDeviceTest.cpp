/*
 * Exercises the device service against real files, a real child program and the process's own time
 * zone. The identifier tests check that its file is made with private modes, read again by a later
 * device, and left untouched when its content is malformed. The address tests replace the browser
 * with a small shell script that records its arguments, and then read that record back. Each test
 * works in temporary directories of its own.
 */
#include "tests/platform/TempDir.h"

#include "platform/device/SystemDevice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using platform::SystemDevice;
using testing_support::TempDir;

// Gives the permission bits with setuid, setgid and sticky. A failed stat gives 0, which matches
// none of the modes expected here, so a missing file fails the comparison.
unsigned modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A file that cannot be opened reads as empty text. The opener's record() relies on this while the
// script has not written yet.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so the file is flushed and closed before the function returns.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Empty text passes as well, so the length has to be checked separately.
bool isLowerHex(const std::string& text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(SystemDevice, IdentifierIsMadeOnceKeptPrivateAndReused)
{
    TempDir temp;
    const auto dataDir = temp.path() / "nested" / "data";
    std::string first;
    {
        // The block ends this device before the next one is made, so the second has to get the
        // identifier from the disk.
        SystemDevice device(dataDir);
        first = device.uniqueIdentifier();
        EXPECT_EQ(device.uniqueIdentifier(), first);
    }
    EXPECT_EQ(first.size(), 32u);
    EXPECT_TRUE(isLowerHex(first)) << first;
    EXPECT_EQ(modeOf(dataDir), 0700u);
    EXPECT_EQ(modeOf(dataDir / "device-id"), 0600u);
    EXPECT_EQ(readFile(dataDir / "device-id"), first);

    SystemDevice again(dataDir);
    EXPECT_EQ(again.uniqueIdentifier(), first);

    // Only the identifier file is left behind (no temp files).
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dataDir))
        ++files;
    EXPECT_EQ(files, 1u);

    TempDir other;
    // Another data directory gives another identifier, so it belongs to the directory and not to
    // the machine.
    EXPECT_NE(SystemDevice(other.path()).uniqueIdentifier(), first);
}

TEST(SystemDevice, LooseModesAreTightened)
{
    TempDir temp;
    ::chmod(temp.path().c_str(), 0755);
    const std::string kept = "00112233445566778899aabbccddeeff";
    writeFile(temp.path() / "device-id", kept + "\n"); // a hand-made file with a line break is read too
    ::chmod((temp.path() / "device-id").c_str(), 0644);

    SystemDevice device(temp.path());
    EXPECT_EQ(device.uniqueIdentifier(), kept);
    EXPECT_EQ(modeOf(temp.path()), 0700u);
    EXPECT_EQ(modeOf(temp.path() / "device-id"), 0600u);
}

TEST(SystemDevice, AnUnreadableIdentifierFileIsAnErrorAndStaysAsItIs)
{
    // The run of A has the right length but the wrong case, and the last one is proper lower-case
    // hexadecimal but has 34 digits instead of 32.
    for (const std::string& junk : { std::string(""), std::string("not-an-id"), std::string(32, 'A'),
             std::string("00112233445566778899aabbccddeeff00") }) {
        TempDir temp;
        writeFile(temp.path() / "device-id", junk);
        // The constructor itself throws, so a bad file shows up before anyone asks for the
        // identifier.
        EXPECT_THROW(SystemDevice device(temp.path()), std::runtime_error) << junk;
        EXPECT_EQ(readFile(temp.path() / "device-id"), junk);
    }
}

TEST(SystemDevice, DataDirectoryThatIsAFileIsAnError)
{
    TempDir temp;
    writeFile(temp.path() / "file", "x");
    EXPECT_THROW(SystemDevice device(temp.path() / "file"), std::runtime_error);
}

// A stand-in browser opener that writes its argument count and arguments.
class RecordingOpener {
public:
    RecordingOpener()
    {
        script_ = dir_.path() / "opener";
        record_ = dir_.path() / "record";
        // The shell's printf repeats its format for each argument, so a run with one address
        // appends "1", the address and "done" on separate lines. The last is a write of its own
        // that tells record() the run is over.
        writeFile(script_, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record_.string() + "'\nprintf 'done\\n' >> '"
                + record_.string() + "'\n");
        ::chmod(script_.c_str(), 0700);
    }
    std::string program() const { return script_.string(); }
    // Waits (bounded) until `count` runs have finished, then gives the record.
    std::string record(int count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const std::string text = readFile(record_);
            int done = 0;
            // Counts finished runs by their closing line. An address that itself ends in "done"
            // would be counted too, so the tests must not use one.
            for (std::size_t at = text.find("done\n"); at != std::string::npos; at = text.find("done\n", at + 1))
                ++done;
            if (done >= count || std::chrono::steady_clock::now() > deadline)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    TempDir dir_;
    std::filesystem::path script_;
    std::filesystem::path record_;
};

TEST(SystemDevice, OpenUrlHandsTheAddressOverAsOneArgument)
{
    TempDir data;
    RecordingOpener opener;
    SystemDevice device(data.path(), opener.program());

    // Covers schemes other than http and https, a space or a line break inside a web address, and
    // a leading dash that a program could read as an option.
    const std::vector<std::string> refused { "file:///etc/passwd", "javascript:alert(document.cookie)",
        "ftp://example.com/a", "", "https://exa mple.com/", "https://example.com/\nx", "-https://example.com/",
        "mailto:a@example.com" };
    for (const auto& url : refused)
        EXPECT_FALSE(device.openUrl(url)) << url;

    // Full of characters that a shell would act on. It arrives unchanged only if no shell parses
    // it on the way.
    const std::string tricky = "https://example.com/a?b=1&c=$(touch%20x);`id`|x'\"";
    EXPECT_TRUE(device.openUrl(tricky));
    const std::string first = opener.record(1); // one at a time, so their lines cannot mix
    // The scheme is matched without regard to case, and the address is passed on as it was
    // written.
    EXPECT_TRUE(device.openUrl("HTTP://localhost:8080/"));
    // Nothing refused reached the opener; the others came as one argument each.
    EXPECT_EQ(first, "1\n" + tricky + "\ndone\n");
    EXPECT_EQ(opener.record(2), first + "1\nHTTP://localhost:8080/\ndone\n");
}

TEST(SystemDevice, OpenUrlIsFalseWhenTheOpenerCannotStart)
{
    TempDir data;
    SystemDevice device(data.path(), (data.path() / "no-such-opener").string());
    EXPECT_FALSE(device.openUrl("https://example.com/"));
}

TEST(SystemDevice, QuitIsAFlagForTheMainLoop)
{
    TempDir data;
    SystemDevice device(data.path(), "/bin/true");
    EXPECT_FALSE(device.quitRequested());
    device.quit();
    EXPECT_TRUE(device.quitRequested());
}

TEST(SystemDevice, LocalTimeIsInTheLocalZone)
{
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may overwrite the text that getenv points to.
    const std::string previous = saved != nullptr ? saved : "";
    // Fourteen hours ahead of UTC: the local date differs from UTC's most of the day.
    ::setenv("TZ", "<+14>-14", 1);
    ::tzset();
    TempDir data;
    SystemDevice device(data.path(), "/bin/true");
    platform::LocalTime local {};
    std::tm expected {};
    for (int attempt = 0; attempt < 2; ++attempt) { // a second try if an hour turned in between
        // POSIX zone text counts hours west of Greenwich, so -14 lies 14 hours ahead. Adding 14 *
        // 3600 = 50400 seconds and reading the result as UTC gives the expected local fields.
        const std::time_t shifted = std::time(nullptr) + 14 * 3600;
        ::gmtime_r(&shifted, &expected);
        local = device.localTime();
        if (local.hour == expected.tm_hour)
            break;
    }
    // TZ belongs to the whole process, so it is put back before the checks. If it was unset it is
    // unset again, since an empty TZ may select another zone.
    if (saved != nullptr)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(local.year, expected.tm_year + 1900);
    EXPECT_EQ(local.month, expected.tm_mon + 1);
    EXPECT_EQ(local.day, expected.tm_mday);
    EXPECT_EQ(local.hour, expected.tm_hour);
}

} // namespace
