#pragma once

#include "platform/share/Share.h"

namespace platform {

// The desktop's stand-in for a share sheet: the text goes on the clipboard,
// and the screen says so. Needs SDL's video subsystem (the window) to be up.
class ClipboardShare final : public Share {
public:
    static constexpr const char* kCopiedNote = "Share text copied: paste it to a friend";

    Outcome shareText(const std::string& subject, const std::string& text, const std::string& chooserTitle) override;
};

} // namespace platform
