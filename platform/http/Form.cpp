/*
 * Joins name and value pairs into one form body, in the given order, keeping empty values and
 * repeated names.
 */
#include "platform/http/HttpClient.h"

namespace platform {

std::string encodeForm(const std::vector<FormField>& fields)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto append = [](std::string& out, const std::string& text) {
        // Bytes are read as unsigned so that the shift below gives an index from 0 to 15. Each
        // UTF-8 byte is escaped by itself: 0xC3 0xA9 becomes "%C3%A9".
        for (unsigned char c : text) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
                || c == '_' || c == '*') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            }
        }
    };
    std::string body;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            body += '&';
        append(body, fields[i].name);
        body += '=';
        append(body, fields[i].value);
    }
    return body;
}

} // namespace platform
