/*
 * Answers a relative name with a file from the folder or, failing that, with a built-in asset.
 * find checks the name first, then fromFolder compares the file's time and size with the cached
 * copy and reads it again only if either differs. Answers share the bytes through a shared_ptr, so
 * replacing a cache entry does not disturb an answer still being written. The mutex guards the
 * cache alone; the built-ins do not change after construction.
 */
#include "http/StaticFiles.hpp"

#include <fstream>
#include <sstream>

namespace zorvane::server {
namespace {

// The match is case-sensitive: "a.PNG" is sent as application/octet-stream.
std::string contentTypeOf(const std::filesystem::path& path)
{
    const auto ext = path.extension().string();
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    if (ext == ".webp") return "image/webp";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

} // namespace

bool isSafeStaticName(const std::string& relative)
{
    if (relative.empty() || relative.size() > 200)
        return false;
    // True at the start and after each slash, which is how "/a", "a//b" and "a/" are all refused.
    bool segmentStart = true;
    for (char c : relative) {
        if (c == '/') {
            if (segmentStart)
                return false;  // empty segment
            segmentStart = true;
            continue;
        }
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        // A dot is refused only as the first character of a segment: "../x" and ".x" fail, "a..b"
        // passes.
        if (!plain || (segmentStart && c == '.'))
            return false;
        segmentStart = false;
    }
    return !segmentStart;
}

StaticFiles::StaticFiles(std::filesystem::path folder, std::map<std::string, Asset> builtins)
    : folder_(std::move(folder))
{
    for (auto& [name, asset] : builtins)
        builtins_[name] = Loaded{asset.contentType, std::make_shared<const std::string>(std::move(asset.bytes))};
}

std::optional<HttpResponse> StaticFiles::find(const std::string& relative) const
{
    if (!isSafeStaticName(relative))
        return std::nullopt;
    // The folder wins over a built-in of the same name. A file that is too large or unreadable
    // also falls through to the built-in.
    if (auto file = fromFolder(relative))
        return file;
    const auto builtin = builtins_.find(relative);
    if (builtin == builtins_.end())
        return std::nullopt;
    HttpResponse response;
    response.contentType = builtin->second.contentType;
    response.sharedBody = builtin->second.bytes;
    return response;
}

std::optional<HttpResponse> StaticFiles::fromFolder(const std::string& relative) const
{
    std::error_code error;
    const auto path = folder_ / relative;
    if (!std::filesystem::is_regular_file(path, error) || error)
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes)
        return std::nullopt;
    // Time and size are taken before the bytes are read, so a file changed after this point no
    // longer matches its entry and is loaded again next time.
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    auto answer = [](const Loaded& loaded) {
        HttpResponse response;
        response.contentType = loaded.contentType;
        response.sharedBody = loaded.bytes;
        return response;
    };
    {
        std::lock_guard lock(cacheMutex_);
        const auto cached = cache_.find(relative);
        if (cached != cache_.end() && cached->second.modified == modified && cached->second.size == size)
            return answer(cached->second);
    }
    // Read without the lock, so a slow disk does not hold up cached answers. Two threads may load
    // the same file; the later one's entry stays.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Loaded loaded{contentTypeOf(path), std::make_shared<const std::string>(std::move(bytes).str()), modified, size};
    std::lock_guard lock(cacheMutex_);
    cache_[relative] = loaded;
    return answer(loaded);
}

} // namespace zorvane::server
