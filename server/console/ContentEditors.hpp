#pragma once

#include "core/Result.hpp"
#include "http/Form.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

struct ContentKey;

// How the console shows and edits one content value.
enum class EditorKind {
    line,      // one line of text
    text,      // text that may hold line breaks
    list,      // entries joined by a separator, edited one per line
    fields,    // a fixed number of named pieces joined by '|'
    pairs,     // picture and link pairs joined by '|'
    toggle,    // "1" on, anything else off
};

struct ContentEditor {
    const char* key;
    const char* label;
    const char* help;
    EditorKind kind;
    char separator = 0;                   // list, fields and pairs
    std::vector<const char*> fieldNames;  // fields
    bool addresses = false;               // each piece must be an http(s) address or a path of this server
    bool picture = false;                 // show a preview
};

// One per content key, in the order the page shows them.
std::span<const ContentEditor> contentEditors();
const ContentEditor* findContentEditor(std::string_view key);

// At most this many picture/link pairs on the banner form.
inline constexpr int kMaxBannerPairs = 14;

// The value a submitted editor form stands for, checked: no piece may hold its
// separator, addresses must be http(s) or a path of this server, a picture
// needs its link.
Result<std::string> valueFromForm(const ContentEditor& editor, const Form& form);
// The same checks for a whole value sent as it is stored (the JSON API).
Result<std::string> checkValue(const ContentEditor& editor, const std::string& value);

std::vector<std::string> splitOn(const std::string& value, char separator);
bool isAcceptableAddress(std::string_view piece);

} // namespace zorvane::server
