#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

class Log;

// Text and integer values by key, persisted as JSON in one file. Every change
// is written at once and atomically (temporary file, fsync, rename, fsync of
// the folder), so a crash leaves either the old file or the new one.
class SettingsStore {
public:
    // Reads the file when it exists. A file that cannot be read is moved aside
    // (the same name with ".unreadable-<time>") with a warning, and the store
    // starts empty.
    SettingsStore(std::string path, Log* log = nullptr);

    std::string getString(std::string_view key, std::string_view fallback = "") const;
    int getInt(std::string_view key, int fallback = 0) const;
    bool hasKey(std::string_view key) const;

    // False when the value could not be written (it is still held in memory).
    bool setString(std::string_view key, std::string_view value);
    bool setInt(std::string_view key, int value);
    bool deleteKey(std::string_view key);

    const std::string& path() const { return path_; }

    // Tests stop a write here to play a crash between the temporary file and
    // the rename; a throwing hook leaves the temporary file behind.
    void setBeforeRenameHook(std::function<void()> hook) { beforeRename_ = std::move(hook); }

private:
    bool save();
    void loadFile();

    std::string path_;
    Log* log_;
    nlohmann::json values_ = nlohmann::json::object();
    std::function<void()> beforeRename_;
};

} // namespace engine
