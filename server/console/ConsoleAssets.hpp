#pragma once

#include <string>
#include <string_view>

namespace zorvane::server {

struct ConsoleAsset {
    std::string body;
    const char* contentType;
};

// The console's script and style sheet, built into the program (no files to
// install, nothing fetched at run time).
const ConsoleAsset* consoleAsset(std::string_view name);

} // namespace zorvane::server
