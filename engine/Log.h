#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The debug log: plain lines to standard error, a file, and memory (tests).
// Information lines are written as they are; others get a level prefix.
class Log {
public:
    enum class Level { Info, Warning, Error };
    struct Entry {
        Level level;
        std::string text;
    };

    Log() = default;
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void info(std::string_view text) { write(Level::Info, text); }
    void warning(std::string_view text) { write(Level::Warning, text); }
    void error(std::string_view text) { write(Level::Error, text); }

    void toStandardError(bool on) { stderr_ = on; }
    // Appends to the file; false when it cannot be opened.
    bool toFile(const std::string& path);
    void keepInMemory(bool on) { memory_ = on; }

    const std::vector<Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    std::size_t count(std::string_view text) const;
    bool contains(std::string_view text) const { return count(text) > 0; }

private:
    void write(Level level, std::string_view text);

    bool stderr_ = false;
    bool memory_ = true;
    std::FILE* file_ = nullptr;
    std::vector<Entry> entries_;
};

} // namespace engine
