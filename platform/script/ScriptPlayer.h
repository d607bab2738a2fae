#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {
class Scene;
enum class Key;
} // namespace engine

namespace platform {

// Plays an automation script against a scene, as a player would drive it:
//
//   at SECONDS COMMAND
//
// SECONDS is the time since start on the scene's clock. Commands:
//   call Class.operation [INT]      a registered operation (engine::Commands)
//   call Class.operation "TEXT"...  one that takes texts, each in double
//                                   quotes (a text holds no double quote)
//   set Class.field TEXT            an input field's text: the rest of the line
//   toggle Class.field on|off
//   key NAME press|down|up          up down left right escape return backspace
//   pointer X Y down|up|move        window pixels from the top left
//   wheel NOTCHES                   the mouse wheel where the pointer is;
//                                   positive rolls away from the player
//   show NAME / hide NAME           the first object of that name in scene order
//   screenshot FILE.png             when a window draws the scene
//   quit
// Blank lines and lines starting with # are skipped. Lines run in file order,
// each once its time has come.
class ScriptPlayer {
public:
    // Writes the picture on screen to a file; an error text when it cannot.
    using Screenshotter = std::function<std::optional<std::string>(const std::string& path)>;

    struct Call {
        std::string className, member;
        std::optional<int> argument;
        std::vector<std::string> texts;
    };
    struct SetText {
        std::string className, member, text;
    };
    struct SetToggle {
        std::string className, member;
        bool on = false;
    };
    struct KeyAction {
        enum class Kind { Press, Down, Up };
        engine::Key key;
        Kind kind;
    };
    struct PointerAction {
        float x = 0, y = 0;
        bool down = false;
        bool move = false; // moves the pointer, held or not
    };
    struct Wheel {
        float notches = 0;
    };
    struct Visibility {
        std::string objectName;
        bool show = false;
    };
    struct Screenshot {
        std::string path;
    };
    struct Quit { };
    using Command = std::variant<Call, SetText, SetToggle, KeyAction, PointerAction, Wheel, Visibility, Screenshot, Quit>;

    struct Line {
        int number = 0; // in the file, from 1
        double at = 0;
        Command command;
    };

    // A script that does nothing; load one with loadText or loadFile.
    ScriptPlayer() = default;

    // Parses the whole script first, so a malformed line is reported before
    // anything runs. On failure the player holds no lines and error() says
    // which line is wrong.
    bool loadText(const std::string& text, const std::string& sourceName = "script");
    bool loadFile(const std::string& path);

    // Called once per frame, before the frame: runs every line whose time
    // has come. Nothing runs before the scene has loaded.
    void step(engine::Scene& scene);

    // Without one, screenshot lines are skipped with a log line (headless).
    void setScreenshotter(Screenshotter screenshotter) { screenshotter_ = std::move(screenshotter); }

    bool finished() const { return next_ >= lines_.size() || error_.has_value(); }
    const std::optional<std::string>& error() const { return error_; }
    bool quitRequested() const { return quit_; }
    const std::vector<Line>& lines() const { return lines_; }

private:
    std::optional<std::string> run(engine::Scene& scene, const Line& line);
    void fail(std::string message);

    std::vector<Line> lines_;
    std::size_t next_ = 0;
    std::string source_ = "script";
    std::optional<std::string> error_;
    Screenshotter screenshotter_;
    bool quit_ = false;
};

// Reads one non-blank, non-comment script line; an error text when it is
// malformed.
std::variant<ScriptPlayer::Line, std::string> parseScriptLine(const std::string& text, int number);

} // namespace platform
