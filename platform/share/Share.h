#pragma once

#include <string>

namespace platform {

// Hands a text to the player for sending to a friend. A phone opens its share
// sheet (subject, text, the chooser's title); this desktop has none.
class Share {
public:
    virtual ~Share() = default;

    struct Outcome {
        bool handedOver = false;
        // What the screen tells the player about it, or empty.
        std::string note;
    };
    virtual Outcome shareText(const std::string& subject, const std::string& text, const std::string& chooserTitle) = 0;
};

} // namespace platform
