/*
 * Checks that a script of timed text lines can drive a scene the way a person at the controls
 * would. A Fixture holds a scene with a few commands registered by hand, and its run() alternates
 * player.step() with scene.frame(), so a line takes effect in the frame whose starting time has
 * reached it. Errors come at two separate moments: malformed text makes loading fail before a line
 * has run, while a name or argument the scene does not accept is found only when its line falls
 * due, and stops the script there. The player keeps the error text, prefixed with the script's
 * name and line number.
 */
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "engine/ui/EventSystem.h"
#include "platform/script/ScriptPlayer.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using platform::ScriptPlayer;
using ::testing::HasSubstr;

namespace {

// Records the keys it sees go down, frame by frame.
struct KeyProbe : engine::Component {
    // Keys are appended in frame order, so a test can compare the whole history at once. Two keys
    // going down in the same frame would appear in the order of the list in update().
    std::vector<engine::Key> downs;
    void update() override
    {
        for (auto key : { engine::Key::Up, engine::Key::Escape, engine::Key::Return })
            if (input().keyDown(key))
                downs.push_back(key);
    }
};

// A tiny scene with commands registered by hand, as the scene builders do.
struct Fixture {
    // Must stay above panel and keys: members are initialised in declaration order, and both
    // references are bound to objects that this scene creates.
    engine::Scene scene;
    int spins = 0;
    std::vector<int> answers;
    engine::InputField phone;
    engine::Toggle agree;
    engine::GameObject& panel = scene.createObject("WinPanel");
    KeyProbe& keys = scene.createObject("Keys").addComponent<KeyProbe>();
    ScriptPlayer player;

    Fixture()
    {
        // The lambdas capture this, and the registry receives the addresses of phone and agree, so
        // a Fixture has to stay where it was built. Commands in a copied or moved one would still
        // refer to the original.
        scene.commands().addOperation("SpinWheel", "SpinWheelNow", [this] { ++spins; });
        scene.commands().addOperation("CalculatorScreen", "Answer", [this](int value) { answers.push_back(value); });
        scene.commands().addInputField("Withdraw", "phoneNumber", &phone);
        scene.commands().addToggle("Withdraw", "paytm", &agree);
        // Hidden at the start, so that a show command has a visible effect to test.
        panel.setActive(false);
        // A step on a scene that has not loaded runs no lines, so without this call the first step
        // of run() would be wasted.
        scene.load();
    }

    bool load(const std::string& text)
    {
        return player.loadText(text, "test.script");
    }
    // Frames of 0.1 s, the player stepping before each as the main loop does.
    void run(double seconds)
    {
        // The small allowance keeps rounding in the summed clock from adding a frame. If time
        // stood a hair under the target after the last intended frame, the loop would otherwise go
        // round once more.
        const double end = scene.clock().time() + seconds - 1e-9;
        // The number of frames is the duration rounded up to tenths: from time 0, run(0.25) steps
        // at 0, 0.1 and 0.2 and leaves the clock at 0.3. The quit request is looked at only
        // between passes, so the frame after a quitting step still runs.
        while (scene.clock().time() < end && !player.quitRequested()) {
            player.step(scene);
            scene.frame(0.1);
        }
    }
};

TEST(ScriptPlayer, RunsEachLineWhenTheClockReachesItsTime)
{
    Fixture f;
    ASSERT_TRUE(f.load("# a comment\n"
                       "\n"
                       "at 0 call SpinWheel.SpinWheelNow\r\n"
                       "   # an indented comment\n"
                       "at 1.0 call CalculatorScreen.Answer -12\n"
                       "at 1.0 set Withdraw.phoneNumber +91 98765  43210 \n"
                       "at 2.5 toggle Withdraw.paytm on\n"
                       "at 2.5 show WinPanel\n"))
        << *f.player.error();
    // The two comments and the blank line are not kept, which leaves five commands. The third line
    // ends in CR LF to show that the CR does not become part of the operation's name.
    EXPECT_EQ(f.player.lines().size(), 5u);

    f.run(0.1);
    EXPECT_EQ(f.spins, 1);
    EXPECT_TRUE(f.answers.empty());
    f.run(0.9);
    EXPECT_TRUE(f.answers.empty()); // the clock stands at 0.9 before this frame
    // Two frames, starting at about 1.0 and 1.1, so the lines due at 1.0 have run even if the
    // summed clock falls slightly short of 1.0 in the first of them.
    f.run(0.2);
    EXPECT_EQ(f.answers, std::vector<int> { -12 });
    EXPECT_EQ(f.phone.text, "+91 98765  43210 "); // the rest of the line, as it stands
    EXPECT_FALSE(f.agree.isOn);
    EXPECT_FALSE(f.player.finished());
    // Steps from 1.2 to 2.6, which takes in both lines due at 2.5 and so uses up the script.
    f.run(1.5);
    EXPECT_TRUE(f.agree.isOn);
    EXPECT_TRUE(f.panel.activeSelf());
    EXPECT_TRUE(f.player.finished());
    EXPECT_FALSE(f.player.error());
    EXPECT_EQ(f.spins, 1);
}

TEST(ScriptPlayer, NothingRunsBeforeTheSceneHasLoaded)
{
    engine::Scene scene;
    int spins = 0;
    scene.commands().addOperation("SpinWheel", "SpinWheelNow", [&] { ++spins; });
    ScriptPlayer player;
    ASSERT_TRUE(player.loadText("at 0 call SpinWheel.SpinWheelNow\n"));
    player.step(scene);
    EXPECT_EQ(spins, 0);
    // The early step must not consume the line at 0. It stays due, and the first step after this
    // frame runs it.
    scene.frame(0.1);
    player.step(scene);
    EXPECT_EQ(spins, 1);
}

TEST(ScriptPlayer, KeysAndThePointerReachInputAsAPlayersWould)
{
    Fixture f;
    engine::ui::EventSystem::install(f.scene);
    f.scene.input().setScreenSize(540, 960);
    auto& spin = f.scene.createObject("Spin");
    // The window's centre is (270, 480), and the offset of -600 moves the button 300 pixels down
    // from there, to y = 780: half the layout figure, with window y growing downwards.
    spin.layout.position = { 0, -600 }; // window pixel (270, 780)
    spin.layout.size = { 300, 150 };
    int clicks = 0;
    spin.addComponent<engine::Button>().addListener([&] { ++clicks; });
    ASSERT_TRUE(f.load("at 0.1 key up press\n"
                       "at 0.3 key escape down\n"
                       "at 0.5 key escape up\n"
                       "at 0.5 pointer 270 780 down\n"
                       "at 0.7 pointer 270.5 781 up\n"
                       "at 0.9 pointer 10 10 down\n"
                       "at 0.9 pointer 10 10 up\n"))
        << *f.player.error();
    // The last step of this run is at 0.5, so the button is looked at between the pointer going
    // down at 0.5 and coming up at 0.7. Escape has been released in that same step.
    f.run(0.6);
    EXPECT_EQ(f.keys.downs, (std::vector<engine::Key> { engine::Key::Up, engine::Key::Escape }));
    EXPECT_TRUE(spin.getComponent<engine::Button>()->pressed);
    EXPECT_FALSE(f.scene.input().key(engine::Key::Escape));
    // The release at (270.5, 781) is slightly off the point of the press and still counts as a
    // click. It also shows that pointer coordinates may be fractions.
    f.run(0.5);
    EXPECT_EQ(clicks, 1); // the tap at (10, 10) lands beside the button
    EXPECT_TRUE(f.player.finished());
}

TEST(ScriptPlayer, PointerMovesAndTheWheelReachInput)
{
    Fixture f;
    ASSERT_TRUE(f.load("at 0.1 pointer 100 200 down\n"
                       "at 0.2 pointer 100 150 move\n"
                       "at 0.2 wheel -2.5\n"))
        << *f.player.error();
    // Three steps, at 0, 0.1 and 0.2, so input is read just as the frame with the last two lines
    // left it.
    f.run(0.25);
    EXPECT_TRUE(f.scene.input().pointerHeld());
    EXPECT_EQ(f.scene.input().pointerPosition().y, 150);
    EXPECT_EQ(f.scene.input().wheel(), -2.5f);
}

TEST(ScriptPlayer, TextOperationsTakeTheirTextsInQuotes)
{
    Fixture f;
    std::vector<std::vector<std::string>> got;
    // The 2 is the number of quoted texts a call must bring. It is checked when the line runs, not
    // when the script loads.
    f.scene.commands().addTextOperation("EarnMorePanel", "getDataAfterFetch", 2,
        [&](const std::vector<std::string>& texts) { got.push_back(texts); });
    ASSERT_TRUE(f.load("at 0 call EarnMorePanel.getDataAfterFetch \"1\" \"https://a.test/x?y=1 2\"\n"
                       "at 0 call EarnMorePanel.getDataAfterFetch \"\" \"|\"\n"))
        << *f.player.error();
    f.run(0.1);
    // Spaces, an empty text and a bar all arrive unchanged, and the quotes themselves are removed.
    EXPECT_EQ(got, (std::vector<std::vector<std::string>> { { "1", "https://a.test/x?y=1 2" }, { "", "|" } }));

    // One text too few, an unquoted integer, and a text for an operation that takes none. All
    // three are well formed, so load() succeeds and the error appears in the first step.
    for (const char* line : { "at 0 call EarnMorePanel.getDataAfterFetch \"1\"",
             "at 0 call EarnMorePanel.getDataAfterFetch 1", "at 0 call SpinWheel.SpinWheelNow \"x\"" }) {
        SCOPED_TRACE(line);
        Fixture g;
        g.scene.commands().addTextOperation("EarnMorePanel", "getDataAfterFetch", 2, [](const auto&) { });
        ASSERT_TRUE(g.load(line)) << *g.player.error();
        g.run(0.1);
        ASSERT_TRUE(g.player.error());
        EXPECT_THAT(*g.player.error(), HasSubstr(std::string(line).find("Spin") != std::string::npos
                ? "\"SpinWheel.SpinWheelNow\" takes no text"
                : "\"EarnMorePanel.getDataAfterFetch\" needs 2 texts in quotes"));
    }
}

TEST(ScriptPlayer, QuitAsksTheLoopToEnd)
{
    Fixture f;
    ASSERT_TRUE(f.load("at 0.2 quit\nat 0.2 call SpinWheel.SpinWheelNow\n"));
    f.run(5);
    EXPECT_TRUE(f.player.quitRequested());
    EXPECT_EQ(f.spins, 0);
    // The step at 0.2 asks to quit, then run() completes that frame, which brings the clock to 0.3
    // instead of 5. The second line due at 0.2 is not reached.
    EXPECT_NEAR(f.scene.clock().time(), 0.3, 1e-9);
}

TEST(ScriptPlayer, ScreenshotsGoToTheWindowOrAreSkippedHeadless)
{
    Fixture f;
    ASSERT_TRUE(f.load("at 0 screenshot shots/home screen.png\nat 0 call SpinWheel.SpinWheelNow\n"));
    f.run(0.1);
    // The file name is the rest of the line, spaces included. Having no screenshotter is logged
    // rather than treated as an error, so the next line still runs.
    EXPECT_TRUE(f.scene.log().contains("script: screenshot shots/home screen.png skipped: no window"));
    EXPECT_EQ(f.spins, 1);

    Fixture windowed;
    std::vector<std::string> taken;
    // The callback returns nothing on success and a message on failure. Failing on the second call
    // shows that the first success let the script go on and that the message ends up in the
    // player's error.
    windowed.player.setScreenshotter([&](const std::string& path) -> std::optional<std::string> {
        taken.push_back(path);
        if (taken.size() == 2)
            return std::string("disk full");
        return std::nullopt;
    });
    ASSERT_TRUE(windowed.player.loadText("at 0 screenshot a.png\nat 0.1 screenshot b.png\nat 0.2 call SpinWheel.SpinWheelNow\n",
        "shots.script"));
    windowed.run(1);
    EXPECT_EQ(taken, (std::vector<std::string> { "a.png", "b.png" }));
    ASSERT_TRUE(windowed.player.error());
    EXPECT_EQ(*windowed.player.error(), "shots.script:2: screenshot \"b.png\" failed: disk full");
    // The run lasts well past 0.2, so the count stays at 0 because the failed screenshot ended the
    // script, not because time ran out.
    EXPECT_EQ(windowed.spins, 0);
}

TEST(ScriptPlayer, AnUnknownNameStopsTheScriptNamingIt)
{
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        { "at 0 call Shop.Buy", "test.script:2: unknown class \"Shop\"" },
        { "at 0 call SpinWheel.Spin", "test.script:2: unknown operation \"SpinWheel.Spin\"" },
        { "at 0 call SpinWheel.SpinWheelNow 3", "test.script:2: \"SpinWheel.SpinWheelNow\" takes no argument" },
        { "at 0 call CalculatorScreen.Answer", "test.script:2: \"CalculatorScreen.Answer\" needs an integer" },
        { "at 0 set Withdraw.amount 5", "test.script:2: unknown input field \"Withdraw.amount\"" },
        { "at 0 set Wallet.amount 5", "test.script:2: unknown class \"Wallet\"" },
        { "at 0 toggle Withdraw.gpay on", "test.script:2: unknown toggle \"Withdraw.gpay\"" },
        { "at 0 show NoSuchPanel", "test.script:2: unknown object \"NoSuchPanel\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Fixture f;
        ASSERT_TRUE(f.load("at 0 call SpinWheel.SpinWheelNow\n" + c.line + "\nat 0 call SpinWheel.SpinWheelNow\n"));
        f.run(1);
        ASSERT_TRUE(f.player.error());
        // Only the start of each message needs to be listed in the table, since this looks for a
        // part of the error.
        EXPECT_THAT(*f.player.error(), HasSubstr(c.message));
        EXPECT_TRUE(f.player.finished());
        EXPECT_EQ(f.spins, 1); // the lines after it never run
    }
}

TEST(ScriptPlayer, AMalformedLineIsReportedWithItsNumberBeforeAnythingRuns)
{
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        { "call SpinWheel.SpinWheelNow", "expected \"at SECONDS COMMAND\"" },
        { "at soon call SpinWheel.SpinWheelNow", "the time \"soon\" is not a number of seconds" },
        { "at -1 quit", "the time \"-1\" is not a number of seconds" },
        { "at 1", "a command must follow the time" },
        { "at 1 jump", "unknown command \"jump\"" },
        { "at 1 call SpinWheel", "call needs Class.operation, not \"SpinWheel\"" },
        { "at 1 call .Spin", "call needs Class.operation" },
        { "at 1 call CalculatorScreen.Answer twelve", "the argument \"twelve\" is not an integer" },
        { "at 1 call CalculatorScreen.Answer 1 2", "call takes at most one integer" },
        { "at 1 set phoneNumber 5", "set needs Class.field" },
        { "at 1 toggle Withdraw.paytm yes", "toggle needs on or off, not \"yes\"" },
        { "at 1 key space press", "unknown key \"space\"" },
        { "at 1 key up tap", "key needs press, down or up, not \"tap\"" },
        { "at 1 pointer 10 down", "pointer needs X Y in window pixels" },
        { "at 1 pointer 10 20 click", "pointer needs down, up or move, not \"click\"" },
        { "at 1 call A.b \"open", "a text of call has no closing quote" },
        { "at 1 call A.b \"x\" y", "call's texts each need double quotes" },
        { "at 1 wheel lots", "wheel needs a number of notches, not \"lots\"" },
        { "at 1 show", "show needs an object name" },
        { "at 1 screenshot", "screenshot needs a file name" },
        { "at 1 quit now", "quit takes nothing" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Fixture f;
        // The bad line is the third, after a good command and a comment, so the expected number 3
        // shows that comment lines are counted too.
        EXPECT_FALSE(f.load("at 0 call SpinWheel.SpinWheelNow\n# fine so far\n" + c.line + "\n"));
        ASSERT_TRUE(f.player.error());
        EXPECT_THAT(*f.player.error(), HasSubstr("test.script:3: " + c.message));
        f.run(1);
        // The good first line was due at 0, yet it must not run: a script that fails to load is
        // refused as a whole.
        EXPECT_EQ(f.spins, 0);
    }
}

TEST(ScriptPlayer, LoadsFromAFileAndSaysWhenItCannot)
{
    // The process id keeps test runs going on at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("zorvane-script-" + std::to_string(::getpid()) + ".txt");
    {
        // The inner scope closes the stream, which flushes the text to disk before the player
        // reads it.
        std::ofstream out(path);
        out << "at 0 call SpinWheel.SpinWheelNow\nat 0 bogus\n";
    }
    Fixture f;
    EXPECT_FALSE(f.player.loadFile(path.string()));
    EXPECT_EQ(*f.player.error(), path.string() + ":2: unknown command \"bogus\"");
    std::filesystem::remove(path);
    // The file is gone now, so this failure has to replace the error left by the previous load.
    EXPECT_FALSE(f.player.loadFile(path.string()));
    EXPECT_THAT(*f.player.error(), HasSubstr("cannot read the script"));
}

} // namespace
