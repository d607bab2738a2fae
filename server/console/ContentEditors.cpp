/*
 * Describes the editable content entries in one fixed table and turns a submitted form, or an
 * already joined string, into the single string stored for an entry. An entry with several pieces
 * is stored joined by its separator character, so no piece may contain that character. The form
 * path normalises line breaks, joins the pieces and finishes in checkValue, so both paths obey the
 * same rules. Refusals come back as Failure::invalid with a message that names the problem.
 */
#include "console/ContentEditors.hpp"

#include "core/Text.hpp"
#include "store/ContentKeys.hpp"

#include <fmt/format.h>

namespace zorvane::server {
namespace {

// A separator of 0 means the value is one undivided piece; checkValue and valueFromForm both test
// it that way.
ContentEditor editor(const char* key, const char* label, const char* help, EditorKind kind, char separator = 0,
                     std::vector<const char*> fieldNames = {}, bool addresses = false, bool picture = false)
{
    return ContentEditor{key, label, help, kind, separator, std::move(fieldNames), addresses, picture};
}

// The table is const and lives as long as the program, so the span and pointers handed out below
// stay valid. For a fields entry the number of names fixes both the form inputs read (f0, f1, f2
// for three names) and the number of pieces a stored value must have.
const std::vector<ContentEditor> kEditors = {
    editor("top_text", "Top text", "The line at the top of the home screen. Line breaks are kept.", EditorKind::text),
    editor("notices", "Notices", "One notice per line; the app shows them in turn.", EditorKind::list, ','),
    editor("banners", "Banners", "Each banner is a picture and the link it opens.", EditorKind::pairs, '|', {}, true,
           true),
    editor("top_banner_image", "Top banner picture", "The picture above the earning features.", EditorKind::line, 0,
           {}, true, true),
    editor("home_banner_link", "Home banner link", "What the home screen's banner opens.", EditorKind::line, 0, {},
           true),
    editor("home_links", "Home links", "One address per line; the home screen's link buttons open them by position.",
           EditorKind::list, ',', {}, true),
    editor("daily_links", "Daily task links", "One address per line; task k opens line k.", EditorKind::list, ',', {},
           true),
    editor("share_text", "Share text", "What the share button sends.", EditorKind::text),
    editor("privacy_link", "Privacy policy link", "Opened from the settings screen.", EditorKind::line, 0, {}, true),
    editor("reward_mode", "Reward mode", "On: the earning features are shown and video ads follow coin syncs.",
           EditorKind::toggle),
    editor("quiz_banner", "Quiz-site banner", "On: the quiz-site banner is shown.", EditorKind::toggle),
    editor("ad_units", "Ad unit ids", "The ad units the app loads.", EditorKind::fields, '|',
           {"Banner", "Interstitial", "Rewarded video"}),
};

// Turns CRLF and a lone CR into one LF each: "a\r\nb\rc" becomes "a\nb\nc". It has to run before
// checkValue, which refuses any carriage return.
std::string normaliseLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Result<std::string> refuse(std::string message) { return Result<std::string>::fail(Failure::invalid, std::move(message)); }

// A field missing from the form reads the same as an empty one.
std::string field(const Form& form, const std::string& name)
{
    const auto value = form.get(name);
    return value ? normaliseLineBreaks(*value) : std::string();
}

} // namespace

std::span<const ContentEditor> contentEditors() { return kEditors; }

// Null when no editor has this key, so callers must test the result.
const ContentEditor* findContentEditor(std::string_view key)
{
    for (const auto& editor : kEditors)
        if (key == editor.key)
            return &editor;
    return nullptr;
}

// Keeps empty pieces, and always returns at least one: "a,,b" gives "a", "", "b", and an empty
// value gives one empty piece. The last piece relies on substr clamping a length that runs past
// the end.
std::vector<std::string> splitOn(const std::string& value, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = value.find(separator, start);
        pieces.push_back(value.substr(start, end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// An empty piece passes, which lets a link be cleared or a list position stay blank. The cast to
// unsigned char matters: where char is signed, the bytes of non-ASCII UTF-8 would otherwise be
// negative and count as blanks.
bool isAcceptableAddress(std::string_view piece)
{
    if (piece.empty())
        return true;
    // Nothing that could end an attribute or a string where the address is
    // written (the app's own screens and this console), nor any blank.
    for (const char c : piece)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '<' ||
            c == '>' || c == '`')
            return false;
    if (piece.starts_with("https://") || piece.starts_with("http://"))
        return piece.size() > 8;
    // A path starting with "//" is refused because browsers take what follows as another host.
    return piece.starts_with('/') && !piece.starts_with("//");
}

// Returns the value unchanged or the first problem found. The order matters: the empty pairs value
// must be let through before the pieces are counted and examined.
Result<std::string> checkValue(const ContentEditor& editor, const std::string& value)
{
    if (!isValidUtf8(value))
        return refuse("the value is not UTF-8 text");
    if (value.find('\r') != std::string::npos)
        return refuse("the value holds a carriage return");
    if (hasControlCharacters(value, true))
        return refuse("the value holds a control character");
    const bool multiline = editor.kind == EditorKind::text;
    if (!multiline && value.find('\n') != std::string::npos)
        return refuse(fmt::format("{} takes no line breaks", editor.label));
    if (editor.kind == EditorKind::toggle && value != "1" && value != "0")
        return refuse(fmt::format("{} is 1 (on) or 0 (off)", editor.label));
    const auto pieces = editor.separator ? splitOn(value, editor.separator) : std::vector<std::string>{value};
    if (editor.kind == EditorKind::fields && pieces.size() != editor.fieldNames.size())
        return refuse(fmt::format("{} has {} pieces separated by '{}'", editor.label, editor.fieldNames.size(),
                                  editor.separator));
    // No banners at all is valid. Without this return the value would split into one empty piece
    // and fail the even count below.
    if (editor.kind == EditorKind::pairs && value.empty())
        return Result<std::string>::success(value);
    if (editor.kind == EditorKind::pairs && pieces.size() % 2 != 0)
        return refuse("every banner picture needs its link");
    // Pieces alternate picture, link, so index 3 belongs to banner 3 / 2 + 1 = 2.
    if (editor.kind == EditorKind::pairs)
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i].empty())
                return refuse(fmt::format("banner {} needs both a picture and a link", i / 2 + 1));
    if (editor.addresses)
        for (const auto& piece : pieces)
            if (!isAcceptableAddress(piece))
                return refuse(fmt::format("\"{}\" is not an http or https address, nor a path of this server", piece));
    return Result<std::string>::success(value);
}

Result<std::string> valueFromForm(const ContentEditor& editor, const Form& form)
{
    std::string value;
    // Returns the problem, or nothing when the piece is fine. This must be tested before joining:
    // a comma inside a list entry would afterwards look like two valid entries.
    auto noSeparator = [&](const std::string& piece, const char* what) -> std::optional<std::string> {
        if (editor.separator && piece.find(editor.separator) != std::string::npos)
            return fmt::format("{} may not hold '{}': it separates the pieces", what, editor.separator);
        if (piece.find('\n') != std::string::npos)
            return fmt::format("{} takes no line breaks", what);
        return std::nullopt;
    };
    switch (editor.kind) {
    case EditorKind::line:
    case EditorKind::text:
        value = field(form, "value");
        break;
    case EditorKind::toggle:
        // Anything but exactly "1", including a missing field, is stored as 0.
        value.push_back(form.get("value") == std::optional<std::string_view>("1") ? '1' : '0');
        break;
    case EditorKind::list: {
        auto lines = splitOn(field(form, "value"), '\n');
        // Only trailing blank lines are dropped. Blank lines in between stay, because entries are
        // used by position: "a", "", "b", "" is stored as "a,,b".
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (auto problem = noSeparator(lines[i], "an entry"))
                return refuse(*problem);
            // Tests the index, not whether value is empty, so a blank first line still keeps its
            // place: "", "b" becomes ",b".
            if (i)
                value.push_back(editor.separator);
            value += lines[i];
        }
        break;
    }
    // Empty fields are kept, so three blank inputs give "||", which still counts as three pieces.
    case EditorKind::fields:
        for (std::size_t i = 0; i < editor.fieldNames.size(); ++i) {
            const auto piece = field(form, fmt::format("f{}", i));
            if (auto problem = noSeparator(piece, editor.fieldNames[i]))
                return refuse(*problem);
            if (i)
                value.push_back(editor.separator);
            value += piece;
        }
        break;
    case EditorKind::pairs:
        for (int i = 1; i <= kMaxBannerPairs; ++i) {
            const auto image = field(form, fmt::format("image{}", i));
            const auto link = field(form, fmt::format("link{}", i));
            // A wholly blank row is skipped and later rows close up: rows 1 and 3 filled are
            // stored as banners 1 and 2. The message below numbers the row as it stands in the
            // form.
            if (image.empty() && link.empty())
                continue;
            if (image.empty() || link.empty())
                return refuse(fmt::format("banner {} needs both a picture and a link", i));
            for (const auto* piece : {&image, &link})
                if (auto problem = noSeparator(*piece, "a banner address"))
                    return refuse(*problem);
            // Testing for an empty value is enough here, since an added pair is never blank.
            if (!value.empty())
                value.push_back('|');
            value += image;
            value.push_back('|');
            value += link;
        }
        break;
    }
    return checkValue(editor, value);
}

} // namespace zorvane::server
