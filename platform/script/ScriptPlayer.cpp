/*
 * Reads a script of timed commands and plays it against a scene. loadText parses the whole text
 * beforehand, turning each command line into a Line whose command is a variant, and one bad line
 * rejects the script. step then runs the lines whose time has come, in file order from next_ on,
 * and run carries out one of them, returning a problem text or nothing. Parse and run problems
 * both end in error_, with the source name and line number in front.
 */
#include "platform/script/ScriptPlayer.h"

#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Reads one script line from left to right. It refers to the text without owning it, so the string
// must outlive the cursor; the parser also moves pos itself when it reads quoted texts.
struct Cursor {
    const std::string& text;
    std::size_t pos = 0;

    void skipBlanks()
    {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    }
    // Gives an empty string at the end of the line, which is how the parser notices a missing
    // word. pos is left on the blank after the word, where rest() expects it.
    std::string word()
    {
        skipBlanks();
        std::size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
            ++pos;
        return text.substr(start, pos - start);
    }
    // Everything after the one blank that ends the previous word.
    std::string rest()
    {
        // Just one blank is dropped, so further ones belong to the value: with two blanks before
        // hi, the result is " hi".
        if (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        std::string tail = text.substr(std::min(pos, text.size()));
        pos = text.size();
        return tail;
    }
    // Also moves past blanks, so after a false result text[pos] is the first character of the next
    // word. The loop over quoted texts relies on this.
    bool atEnd()
    {
        skipBlanks();
        return pos >= text.size();
    }
};

// The whole word must be a number that fits T: "12x" stops at the x and gives nothing, and so does
// a value out of range. std::from_chars takes no leading plus, so "+5" gives nothing too.
template <class T>
std::optional<T> number(const std::string& word)
{
    T value {};
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (word.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<engine::Key> keyNamed(const std::string& name)
{
    static const std::pair<const char*, engine::Key> keys[] = {
        { "up", engine::Key::Up },
        { "down", engine::Key::Down },
        { "left", engine::Key::Left },
        { "right", engine::Key::Right },
        { "escape", engine::Key::Escape },
        { "return", engine::Key::Return },
        { "backspace", engine::Key::Backspace },
    };
    for (auto& [keyName, key] : keys) {
        if (name == keyName)
            return key;
    }
    return std::nullopt;
}

// "Class.member" -> both halves, neither empty.
bool splitMember(const std::string& word, std::string& className, std::string& member)
{
    // Splits at the first dot, so "A.b.c" gives "A" and "b.c", while ".b" and "A." are refused.
    std::size_t dot = word.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == word.size())
        return false;
    className = word.substr(0, dot);
    member = word.substr(dot + 1);
    return true;
}

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

} // namespace

// Gives the parsed line or a message saying what is wrong. The message has no position in it, as
// loadText puts the source name and line number in front.
std::variant<ScriptPlayer::Line, std::string> parseScriptLine(const std::string& text, int number_)
{
    using Line = ScriptPlayer::Line;
    Cursor in { text };
    if (in.word() != "at")
        return std::string("expected \"at SECONDS COMMAND\"");
    std::string secondsWord = in.word();
    auto seconds = number<double>(secondsWord);
    // std::from_chars also reads "inf" and "nan". A nan would pass the test for negative times and
    // then never compare as due, so it would hold up the lines after it.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return "the time " + quoted(secondsWord) + " is not a number of seconds";

    Line line;
    line.number = number_;
    line.at = *seconds;
    std::string verb = in.word();

    if (verb == "call") {
        // The form alone is checked here. Whether the class and operation exist, and whether they
        // take texts or an integer, is asked of the scene in run, when the line is due.
        ScriptPlayer::Call call;
        std::string target = in.word();
        if (!splitMember(target, call.className, call.member))
            return "call needs Class.operation, not " + quoted(target);
        if (!in.atEnd() && in.text[in.pos] == '"') {
            while (!in.atEnd()) {
                if (in.text[in.pos] != '"')
                    return std::string("call's texts each need double quotes");
                // The next quote closes the text, with no escapes, so a text may hold blanks but
                // not a double quote: "a" "b c" gives a and b c.
                const std::size_t close = in.text.find('"', in.pos + 1);
                if (close == std::string::npos)
                    return std::string("a text of call has no closing quote");
                call.texts.push_back(in.text.substr(in.pos + 1, close - in.pos - 1));
                // Blanks between two texts are optional, since the loop's atEnd() skips whatever
                // there are.
                in.pos = close + 1;
            }
        } else if (!in.atEnd()) {
            std::string argument = in.word();
            call.argument = number<int>(argument);
            // A word that is no integer leaves the argument empty, which would look like a call
            // without one; it is refused here instead.
            if (!call.argument)
                return "the argument " + quoted(argument) + " is not an integer";
        }
        if (!in.atEnd())
            return std::string("call takes at most one integer");
        line.command = call;
    } else if (verb == "set") {
        ScriptPlayer::SetText set;
        std::string target = in.word();
        if (!splitMember(target, set.className, set.member))
            return "set needs Class.field, not " + quoted(target);
        // May be empty: a set with nothing after the field clears it. Trailing blanks are kept as
        // part of the text.
        set.text = in.rest();
        line.command = set;
    } else if (verb == "toggle") {
        ScriptPlayer::SetToggle toggle;
        std::string target = in.word();
        if (!splitMember(target, toggle.className, toggle.member))
            return "toggle needs Class.field, not " + quoted(target);
        std::string state = in.word();
        if (state != "on" && state != "off")
            return "toggle needs on or off, not " + quoted(state);
        if (!in.atEnd())
            return std::string("toggle takes nothing after on or off");
        toggle.on = state == "on";
        line.command = toggle;
    } else if (verb == "key") {
        std::string name = in.word();
        auto key = keyNamed(name);
        if (!key)
            return "unknown key " + quoted(name) + " (up, down, left, right, escape, return, backspace)";
        std::string action = in.word();
        ScriptPlayer::KeyAction::Kind kind;
        if (action == "press")
            kind = ScriptPlayer::KeyAction::Kind::Press;
        else if (action == "down")
            kind = ScriptPlayer::KeyAction::Kind::Down;
        else if (action == "up")
            kind = ScriptPlayer::KeyAction::Kind::Up;
        else
            return "key needs press, down or up, not " + quoted(action);
        // Leftover words are refused, not ignored, so a mistyped line fails on loading and not
        // halfway through a run.
        if (!in.atEnd())
            return std::string("key takes nothing after its action");
        line.command = ScriptPlayer::KeyAction { *key, kind };
    } else if (verb == "pointer") {
        std::string xWord = in.word();
        std::string yWord = in.word();
        auto x = number<float>(xWord);
        auto y = number<float>(yWord);
        if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y))
            return "pointer needs X Y in window pixels, not " + quoted(xWord) + " " + quoted(yWord);
        std::string action = in.word();
        if (action != "down" && action != "up" && action != "move")
            return "pointer needs down, up or move, not " + quoted(action);
        if (!in.atEnd())
            return std::string("pointer takes nothing after down, up or move");
        // Two flags carry three actions: down sets the first, move sets the second, and up leaves
        // both false.
        line.command = ScriptPlayer::PointerAction { *x, *y, action == "down", action == "move" };
    } else if (verb == "wheel") {
        std::string word = in.word();
        auto notches = number<float>(word);
        if (!notches || !std::isfinite(*notches) || !in.atEnd())
            return "wheel needs a number of notches, not " + quoted(word);
        line.command = ScriptPlayer::Wheel { *notches };
    } else if (verb == "show" || verb == "hide") {
        // Takes the rest of the line, so an object name may contain blanks; blanks at the end
        // count as part of the name.
        std::string name = in.rest();
        if (name.empty())
            return verb + " needs an object name";
        line.command = ScriptPlayer::Visibility { name, verb == "show" };
    } else if (verb == "screenshot") {
        std::string path = in.rest();
        if (path.empty())
            return std::string("screenshot needs a file name");
        line.command = ScriptPlayer::Screenshot { path };
    } else if (verb == "quit") {
        if (!in.atEnd())
            return std::string("quit takes nothing");
        line.command = ScriptPlayer::Quit {};
    } else if (verb.empty()) {
        return std::string("a command must follow the time");
    } else {
        return "unknown command " + quoted(verb);
    }
    return line;
}

// Replaces any script loaded before and starts from its first line, with the former error and quit
// request forgotten. A text with nothing but blank lines and comments loads successfully with no
// lines.
bool ScriptPlayer::loadText(const std::string& text, const std::string& sourceName)
{
    lines_.clear();
    next_ = 0;
    error_.reset();
    quit_ = false;
    source_ = sourceName;

    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Counts blank and comment lines too, so the number in a message matches the line in the
        // file.
        ++number;
        // std::getline leaves the carriage return of a CRLF line ending, which would otherwise
        // become part of the last word.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::size_t first = raw.find_first_not_of(" \t");
        // A # starts a comment only as the first character that is not blank; further along it
        // belongs to the command, as in a text for set.
        if (first == std::string::npos || raw[first] == '#')
            continue;
        auto parsed = parseScriptLine(raw.substr(first), number);
        if (auto* message = std::get_if<std::string>(&parsed)) {
            // Drops the good lines before the bad one as well, so no part of a rejected script is
            // played.
            lines_.clear();
            fail(source_ + ":" + std::to_string(number) + ": " + *message);
            return false;
        }
        lines_.push_back(std::get<Line>(std::move(parsed)));
    }
    return true;
}

bool ScriptPlayer::loadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // The script loaded before is dropped even though there is nothing to replace it, so a
        // failed load does not leave old lines to play.
        lines_.clear();
        next_ = 0;
        fail("cannot read the script " + quoted(path));
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return loadText(text.str(), path);
}

void ScriptPlayer::fail(std::string message)
{
    error_ = std::move(message);
}

void ScriptPlayer::step(engine::Scene& scene)
{
    // Lines that fall due before the scene is loaded are not lost; they run in the first step
    // after it.
    if (!scene.loaded())
        return;
    const double now = scene.clock().time();
    // One step runs each line that is due: at time 3, lines for 1, 2 and 3 run and one for 3.5
    // waits. Only the next line is looked at, so a line for 2 written after one for 5 runs at 5.
    // After a quit, the lines behind it are left alone even if due.
    while (!finished() && !quit_ && lines_[next_].at <= now) {
        const Line& line = lines_[next_];
        if (auto problem = run(scene, line)) {
            // Leaves before next_ moves on, so it still points at the line that failed.
            fail(source_ + ":" + std::to_string(line.number) + ": " + *problem);
            return;
        }
        ++next_;
    }
}

// Carries out one command and returns what went wrong, or nothing on success. The text is without
// a position, which step adds.
std::optional<std::string> ScriptPlayer::run(engine::Scene& scene, const Line& line)
{
    engine::Commands& commands = scene.commands();
    auto unknownClass = [](const std::string& className) {
        return "unknown class " + quoted(className) + " (no registered singleton)";
    };

    // Has one overload for each kind of command; std::visit does not compile if a kind has none. A
    // local struct cannot capture variables, so what it needs is passed in as references. Being
    // local to a member function, it may use the player's private members.
    struct Runner {
        ScriptPlayer& player;
        engine::Scene& scene;
        engine::Commands& commands;
        decltype(unknownClass)& unknownClassText;

        std::optional<std::string> operator()(const Call& call)
        {
            if (!commands.hasClass(call.className))
                return unknownClassText(call.className);
            const std::string name = quoted(call.className + "." + call.member);
            // Text operations are looked up first, so a name registered as one is not tried as an
            // integer operation.
            if (const auto* textOperation = commands.textOperation(call.className, call.member)) {
                const std::size_t count = commands.textCount(call.className, call.member);
                // The count must match exactly, and an integer is refused: an operation with two
                // texts called with one text reports that it needs 2 texts in quotes.
                if (call.argument || call.texts.size() != count)
                    return name + " needs " + std::to_string(count) + (count == 1 ? " text" : " texts") + " in quotes";
                (*textOperation)(call.texts);
                return std::nullopt;
            }
            const auto* operation = commands.operation(call.className, call.member);
            if (!operation)
                return "unknown operation " + name;
            if (!call.texts.empty())
                return name + " takes no text";
            bool takesInt = commands.takesInt(call.className, call.member);
            // An integer is either required or forbidden, never optional, so both mismatches are
            // reported before the operation is called.
            if (takesInt && !call.argument)
                return quoted(call.className + "." + call.member) + " needs an integer";
            if (!takesInt && call.argument)
                return quoted(call.className + "." + call.member) + " takes no argument";
            (*operation)(call.argument);
            return std::nullopt;
        }
        std::optional<std::string> operator()(const SetText& set)
        {
            if (!commands.hasClass(set.className))
                return unknownClassText(set.className);
            engine::InputField* field = commands.inputField(set.className, set.member);
            if (!field)
                return "unknown input field " + quoted(set.className + "." + set.member);
            field->text = set.text;
            return std::nullopt;
        }
        std::optional<std::string> operator()(const SetToggle& set)
        {
            if (!commands.hasClass(set.className))
                return unknownClassText(set.className);
            engine::Toggle* toggle = commands.toggle(set.className, set.member);
            if (!toggle)
                return "unknown toggle " + quoted(set.className + "." + set.member);
            toggle->set(set.on);
            return std::nullopt;
        }
        std::optional<std::string> operator()(const KeyAction& action)
        {
            engine::Input& input = scene.input();
            // The two tests overlap for a press, which sends the key down and then up within one
            // step; Down and Up each send one event.
            if (action.kind != KeyAction::Kind::Up)
                input.keyEvent(action.key, true);
            if (action.kind != KeyAction::Kind::Down)
                input.keyEvent(action.key, false);
            return std::nullopt;
        }
        std::optional<std::string> operator()(const PointerAction& action)
        {
            if (action.move)
                scene.input().pointerMove(action.x, action.y);
            else
                scene.input().pointerEvent(action.x, action.y, action.down);
            return std::nullopt;
        }
        std::optional<std::string> operator()(const Wheel& wheel)
        {
            scene.input().wheelEvent(wheel.notches);
            return std::nullopt;
        }
        std::optional<std::string> operator()(const Visibility& visibility)
        {
            engine::GameObject* object = scene.find(visibility.objectName);
            if (!object)
                return "unknown object " + quoted(visibility.objectName);
            object->setActive(visibility.show);
            return std::nullopt;
        }
        std::optional<std::string> operator()(const Screenshot& shot)
        {
            if (!player.screenshotter_) {
                // Having no window is logged, not treated as a problem, so the same script can go
                // on without one.
                scene.log().info("script: screenshot " + shot.path + " skipped: no window");
                return std::nullopt;
            }
            // The screenshotter gives a text when it fails and nothing on success; a failure stops
            // the script like any other problem.
            if (auto problem = player.screenshotter_(shot.path))
                return "screenshot " + quoted(shot.path) + " failed: " + *problem;
            return std::nullopt;
        }
        std::optional<std::string> operator()(const Quit&)
        {
            // step tests this flag before taking another line.
            player.quit_ = true;
            return std::nullopt;
        }
    };
    // The runner refers to locals of this function, which is sound because the visit is over
    // before they go.
    return std::visit(Runner { *this, scene, commands, unknownClass }, line.command);
}

} // namespace platform
