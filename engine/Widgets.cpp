/*
 * Changes the state of the widget models and tells their listeners. Taps and toggles run copies of
 * the handler lists, typed text is filtered one UTF-8 character at a time before it is appended,
 * and sound plays are only counted until takeRequests() collects them.
 */
#include "engine/Widgets.h"

#include "engine/GameObject.h"

#include <cctype>

namespace engine {

void Button::click()
{
    if (!interactable || !isActiveAndEnabled())
        return;
    // A handler may add handlers (or hide this button): run a copy.
    auto handlers = onClick;
    for (auto& handler : handlers)
        handler();
}

namespace {

// Judges one byte against the text typed so far: as an Integer, "-" passes only while the text is
// empty, so "-5" can be typed and "5-" cannot.
bool accepts(InputField::Content content, const std::string& text, unsigned char c)
{
    switch (content) {
    case InputField::Content::Standard:
        return true;
    case InputField::Content::Integer:
        return std::isdigit(c) || (c == '-' && text.empty());
    case InputField::Content::Decimal:
        return std::isdigit(c) || (c == '-' && text.empty()) || (c == '.' && text.find('.') == std::string::npos);
    case InputField::Content::Phone:
        return std::isdigit(c) || c == '+' || c == ' ' || c == '-';
    }
    return true;
}

// Skips continuation bytes (10xxxxxx), so a two-byte "é" counts once.
std::size_t codePoints(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

} // namespace

void InputField::type(const std::string& utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        std::string ch = utf8.substr(i, len);
        i += len;
        if (lead < 0x20 || lead == 0x7F)
            continue;
        // Ends the loop, since the text never shrinks here and nothing later could fit.
        if (characterLimit != 0 && codePoints(text) >= characterLimit)
            break;
        if (len == 1 && !accepts(content, text, lead))
            continue;
        if (len > 1 && content != Content::Standard)
            continue;
        text += ch;
    }
}

void InputField::backspace()
{
    // Continuation bytes go first and the loop ends once a lead or ASCII byte is removed, so "é"
    // disappears whole.
    while (!text.empty()) {
        auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}

void Toggle::set(bool on)
{
    if (isOn == on)
        return;
    // Stored before the handlers run, so a handler that sets the same value again returns at once
    // instead of recursing.
    isOn = on;
    auto handlers = onValueChanged;
    for (auto& handler : handlers)
        handler(on);
}

void AudioSource::play()
{
    playing_ = true;
    ++plays_;
    ++requests_;
}

void AudioSource::stop()
{
    playing_ = false;
}

int AudioSource::takeRequests()
{
    int n = requests_;
    requests_ = 0;
    return n;
}

void AudioSource::start()
{
    if (playOnStart)
        play();
}

} // namespace engine
