/*
 * Holds the settings as one JSON object in memory, read from the file once at construction.
 * Getters look only at memory and give the fallback for a missing key or a value of another type.
 * Setters change memory first and then rewrite the whole file through save().
 */
#include "engine/SettingsStore.h"

#include "engine/Log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace engine {

namespace {

// Names the folder that save() syncs: "a.json" gives ".", "/a.json" gives "/" and "/data/a.json"
// gives "/data".
std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const std::string& data)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // write() may take fewer bytes than asked: if 60 of 100 are taken, the loop goes on with
        // the last 40. A call interrupted by a signal is tried again.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

SettingsStore::SettingsStore(std::string path, Log* log) : path_(std::move(path)), log_(log)
{
    loadFile();
}

void SettingsStore::loadFile()
{
    std::ifstream in(path_, std::ios::binary);
    // With no file to open, the store stays an empty object and nothing is logged.
    if (!in)
        return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    // The false makes a parse error come back as a discarded value instead of an exception. Valid
    // JSON that is not an object, such as a list, is refused too, since values are looked up by
    // key.
    nlohmann::json parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    in.close();
    std::string aside = path_ + ".unreadable-" + std::to_string(std::time(nullptr));
    bool moved = std::rename(path_.c_str(), aside.c_str()) == 0;
    if (log_) {
        log_->warning(moved ? "settings file " + path_ + " could not be read; moved aside to " + aside
                            : "settings file " + path_ + " could not be read and could not be moved aside");
    }
}

std::string SettingsStore::getString(std::string_view key, std::string_view fallback) const
{
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_string())
        return std::string(fallback);
    return it->get<std::string>();
}

int SettingsStore::getInt(std::string_view key, int fallback) const
{
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number_integer())
        return fallback;
    // Read as 64 bits and checked before narrowing: a stored 3000000000 gives the fallback, not a
    // wrapped number.
    auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

bool SettingsStore::hasKey(std::string_view key) const
{
    return values_.contains(key);
}

bool SettingsStore::setString(std::string_view key, std::string_view value)
{
    values_[std::string(key)] = std::string(value);
    return save();
}

bool SettingsStore::setInt(std::string_view key, int value)
{
    values_[std::string(key)] = value;
    return save();
}

bool SettingsStore::deleteKey(std::string_view key)
{
    // An absent key changes nothing, so the file is left alone and the call succeeds.
    if (values_.erase(std::string(key)) == 0)
        return true;
    return save();
}

bool SettingsStore::save()
{
    // Bytes that are not UTF-8 become U+FFFD rather than failing the write.
    const std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // The temporary file lies in the same folder, because rename() cannot cross file systems.
    const std::string temp = path_ + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (log_)
            log_->warning("settings file " + temp + " cannot be written: " + std::strerror(errno));
        return false;
    }
    // The data must be on disk before the rename, or a crash could leave the real name on an
    // incomplete file.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.c_str());
        if (log_)
            log_->warning("settings file " + temp + " could not be written completely");
        return false;
    }
    if (beforeRename_)
        beforeRename_();
    if (std::rename(temp.c_str(), path_.c_str()) != 0) {
        ::unlink(temp.c_str());
        if (log_)
            log_->warning("settings file " + path_ + " cannot be replaced: " + std::strerror(errno));
        return false;
    }
    // Makes the rename itself durable. The new file is already in place, so a failure here does
    // not change the result.
    int dir = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace engine
