#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zorvane::server {

// One operator-controlled value per content endpoint. Values may name the
// server's own files by a path starting with "/" ("/static/banner1.png"); such
// pieces are answered absolute, under the public base URL, so a default set-up
// works on whatever address the server listens.
struct ContentKey {
    const char* key;
    const char* file;          // the endpoint that answers it
    const char* defaultValue;
    char separator;            // how the value is split into addresses; 0: the whole value is one
    bool holdsAddresses;       // false: plain text, answered as stored
};

std::span<const ContentKey> contentKeys();
const ContentKey* findContentKey(std::string_view key);

std::string expandAddresses(const ContentKey& key, const std::string& value, std::string_view publicBaseUrl);

} // namespace zorvane::server
