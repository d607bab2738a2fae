/*
 * Keeps each share request in a list instead of sending it, and answers with an outcome set
 * through public fields.
 */
#pragma once

#include "platform/share/Share.h"

#include <string>
#include <vector>

namespace platform {

// Records what would have been shared.
class FakeShare final : public Share {
public:
    struct Shared {
        std::string subject;
        std::string text;
        std::string chooserTitle;
    };
    Outcome shareText(const std::string& subject, const std::string& text, const std::string& chooserTitle) override
    {
        shared.push_back({ subject, text, chooserTitle });
        // With works false the note is withheld, so the outcome carries an empty text.
        return { works, works ? note : std::string() };
    }

    std::vector<Shared> shared;
    bool works = true;
    std::string note = "Share text copied: paste it to a friend";
};

} // namespace platform
