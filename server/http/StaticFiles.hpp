#pragma once

#include "http/BuiltinAssets.hpp"
#include "http/HttpTypes.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zorvane::server {

// Files under one folder, and the built-in assets for names it lacks. A name
// is one or more plain segments (letters, digits, '.', '-', '_', none starting
// with '.'), so no request can reach outside the folder. Every answer of one
// file shares one immutable copy of its bytes, kept until the file changes.
class StaticFiles {
public:
    static constexpr std::uintmax_t kMaxFileBytes = 8 * 1024 * 1024;

    StaticFiles(std::filesystem::path folder, std::map<std::string, Asset> builtins);

    std::optional<HttpResponse> find(const std::string& relative) const;

private:
    struct Loaded {
        std::string contentType;
        std::shared_ptr<const std::string> bytes;
        std::filesystem::file_time_type modified{};
        std::uintmax_t size = 0;
    };

    std::optional<HttpResponse> fromFolder(const std::string& relative) const;

    std::filesystem::path folder_;
    std::map<std::string, Loaded> builtins_;
    mutable std::mutex cacheMutex_;
    mutable std::map<std::string, Loaded> cache_;
};

bool isSafeStaticName(const std::string& relative);

} // namespace zorvane::server
