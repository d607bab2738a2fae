/*
 * Puts the share text on SDL's clipboard and reports success or SDL's error; the subject and
 * chooser title go unused.
 */
#include "platform/sdl/ClipboardShare.h"

#include <SDL.h>

namespace platform {

Share::Outcome ClipboardShare::shareText(const std::string&, const std::string& text, const std::string&)
{
    if (SDL_SetClipboardText(text.c_str()) != 0)
        return { false, std::string("Could not copy the share text: ") + SDL_GetError() };
    return { true, kCopiedNote };
}

} // namespace platform
