/*
 * Sends each line to memory, standard error and a file, whichever are on, and counts kept lines by
 * exact text.
 */
#include "engine/Log.h"

#include <sys/stat.h>

namespace engine {

namespace {

const char* prefix(Log::Level level)
{
    switch (level) {
    case Log::Level::Info:
        return "";
    case Log::Level::Warning:
        return "warning: ";
    case Log::Level::Error:
        return "error: ";
    }
    return "";
}

} // namespace

Log::~Log()
{
    if (file_)
        std::fclose(file_);
}

bool Log::toFile(const std::string& path)
{
    // The new file is opened before the old one is closed, so a failed open leaves the earlier
    // file in use.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return false;
    ::chmod(path.c_str(), 0600);
    if (file_)
        std::fclose(file_);
    file_ = file;
    return true;
}

std::size_t Log::count(std::string_view text) const
{
    std::size_t n = 0;
    for (const auto& entry : entries_) {
        if (entry.text == text)
            ++n;
    }
    return n;
}

void Log::write(Level level, std::string_view text)
{
    // The kept text has no prefix, so count() must be given the bare line.
    if (memory_)
        entries_.push_back(Entry { level, std::string(text) });
    const char* p = prefix(level);
    if (stderr_)
        std::fprintf(stderr, "%s%.*s\n", p, static_cast<int>(text.size()), text.data());
    if (file_) {
        std::fprintf(file_, "%s%.*s\n", p, static_cast<int>(text.size()), text.data());
        // Flushed line by line, so a later crash does not lose lines still buffered.
        std::fflush(file_);
    }
}

} // namespace engine
