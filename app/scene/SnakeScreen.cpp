/*
 * Builds the snake game as one object tree and connects its parts by pointer. The values are
 * checked first; then the controller, game and sounds go on one object, followed by the in-play
 * panel, the hidden tile template, the board and the two cards whose buttons call the game. Once
 * those exist, the game's pointers to them are filled in and the script commands are added. The
 * tile size is worked out in one place, which both the check and the board's width use, so a board
 * that passes the check also fits the screen's width.
 */
#include "app/scene/SnakeScreen.h"
#include "app/scene/GameSounds.h"
#include "app/scene/SceneKit.h"
#include "app/snake/SnakePictures.h"

#include "app/snake/Board.h"
#include "app/snake/Controller.h"
#include "app/snake/Game.h"
#include "app/snake/GameOverPanel.h"
#include "app/snake/GamePanel.h"
#include "app/snake/MenuPanel.h"
#include "app/snake/SoundManager.h"
#include "app/snake/Tile.h"
#include "engine/Canvas.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

// Pictures: SnakePictures.h. Sounds (AudioSource clips, GameSounds.h): "snake/apple",
// "snake/bonus", "snake/gameover".

namespace {

using engine::Color;
using engine::GameObject;

constexpr float kWidth = engine::Canvas::kWidth;
constexpr float kHeight = engine::Canvas::kHeight;
// The board fills this area below the in-play panel.
constexpr float kBoardTop = kHeight / 2 - 260;
// Upper limits for the board with its margins included; the real board is usually smaller, since
// tiles are square and rounded down.
constexpr float kBoardMaxWidth = 1006;
constexpr float kBoardMaxHeight = 1506;

constexpr Color kBoardColor = Color::rgb(74, 117, 44);

// Whole units, so that the tiles meet without seams.
float tileSizeFor(const SnakeScreenValues& values)
{
    // The tighter direction decides. With 17 columns, 20 rows and margins of 3, the width allows
    // 1000 / 17 = 58.8 and the height 1500 / 20 = 75, so a tile is 58. The counts must not be 0,
    // which the check of the values sees to before it calls this.
    return std::floor(std::min((kBoardMaxWidth - 2 * values.margins) / static_cast<float>(values.columns),
        (kBoardMaxHeight - 2 * values.margins) / static_cast<float>(values.rows)));
}

using kit::Box;

// The menu and the game over: a card over the middle of the board.
GameObject& card(GameObject& parent, const std::string& name, float height)
{
    return kit::card(parent, name, { 0, -40, 840, height });
}

void button(GameObject& parent, const std::string& name, std::string caption, float y, std::function<void()> onClick,
    kit::ButtonKind kind = kit::ButtonKind::Primary)
{
    kit::button(parent, name, std::move(caption), { 0, y, 560, 150 }, std::move(onClick), kind);
}

// The board keeps a pointer to this object, so the template has to exist for as long as the board
// makes copies of it.
GameObject& buildTileTemplate(GameObject& root, const SnakeScreenValues& values)
{
    GameObject& object = root.createChild("SnakeTileTemplate");
    object.layout.pivot = { 0.5f, 0.5f };
    object.addComponent<engine::Image>();
    useSnakePictures(object.addComponent<Tile>(), values.bonusPictures);
    // Only its copies on the board are seen.
    object.setActive(false);
    return object;
}

Board& buildBoard(GameObject& root, GameObject& tileTemplate, const SnakeScreenValues& values)
{
    // The width comes from the rounded tile, not from the area's limit: 17 tiles of 58 and margins
    // of 3 give 992.
    const float width = 2 * values.margins + tileSizeFor(values) * static_cast<float>(values.columns);

    GameObject& object = root.createChild("SnakeBoard");
    // Pivot at the top-left corner; the board fits its height to the rows.
    object.layout.pivot = { 0, 1 };
    // The pivot is the left edge, so half the width to the left centres the board: 992 wide, it
    // starts at -496.
    object.layout.position = { -width / 2, kBoardTop };
    // The height is only a starting value, equal to the width.
    object.layout.size = { width, width };
    object.addComponent<engine::Panel>().color = kBoardColor;
    auto& board = object.addComponent<Board>();
    board.TileTemplate = &tileTemplate;
    board.Columns = values.columns;
    board.Rows = values.rows;
    board.Margins = values.margins;
    return board;
}

GamePanel& buildGamePanel(GameObject& root)
{
    // Centred at 830 and 260 high, the panel ends at 700, exactly where the board begins. The bar
    // inside it is 300 high and raised by 20, so it shares that lower edge and runs 40 past the
    // top of the screen.
    GameObject& object = kit::node(root, "SnakeGamePanel", { 0, kHeight / 2 - 130, kWidth, 260 });
    kit::image(object, "SnakeGamePanelBar", style::kHeaderPicture, { 0, 20, kWidth, 300 });
    kit::label(object, "ScoreCaption", "SCORE", { -270, 50, 400, 70 }, style::kCaptionSize, style::kMutedText);
    kit::label(object, "Score", "0", { -270, -30, 400, 100 }, 80, style::kText).bold = true;
    kit::label(object, "HighScoreCaption", "BEST", { 270, 50, 400, 70 }, style::kCaptionSize, style::kMutedText);
    kit::label(object, "High Score", "0", { 270, -30, 400, 100 }, 80, style::kGold).bold = true;
    return object.addComponent<GamePanel>();
}

// The button holds a reference to the game, so the game has to be created before this card and
// outlive it.
MenuPanel& buildMenu(GameObject& root, Game& game)
{
    GameObject& object = card(root, "SnakeMenuPanel", 760);
    kit::label(object, "Title", "Snake", { 0, 260, 760, 140 }, 96, style::kDarkText).bold = true;
    // The designed text is the prefix of the best score.
    kit::label(object, "High Score", "High Score: ", { 0, 120, 760, 90 }, 52, style::kGoldDark);
    kit::label(object, "Help", "Arrow keys, or tap the left or right half to turn", { 0, 20, 760, 80 }, 32, style::kDarkText);
    button(object, "SnakePlayButton", "Play", -200, [&game] { game.StartGame(); });
    return object.addComponent<MenuPanel>();
}

GameOverPanel& buildGameOver(GameObject& root, Game& game)
{
    GameObject& object = card(root, "SnakeGameOverPanel", 760);
    kit::label(object, "Title", "Game Over", { 0, 260, 760, 140 }, 88, style::kDarkText).bold = true;
    // The designed text is the prefix of the final score.
    kit::label(object, "Score", "Score: ", { 0, 120, 760, 90 }, 60, style::kGoldDark);
    // Two buttons 150 high at -60 and -240 cover 15 to -135 and -165 to -315, which leaves 30
    // between them and keeps both inside the card's lower edge at -380. Play Again goes straight
    // to StartGame without passing through the menu.
    button(object, "SnakePlayAgainButton", "Play Again", -60, [&game] { game.StartGame(); });
    button(object, "SnakeMenuButton", "Menu", -240, [&game] { game.ShowMenu(); }, kit::ButtonKind::Secondary);
    return object.addComponent<GameOverPanel>();
}

// Registers the same calls that the cards' buttons make, plus ShowGameOver, which has no button on
// either card.
void registerCommands(engine::Scene& scene, Game& game)
{
    auto& commands = scene.commands();
    commands.addOperation("Game", "StartGame", [&game] { game.StartGame(); });
    commands.addOperation("Game", "ShowMenu", [&game] { game.ShowMenu(); });
    commands.addOperation("Game", "ShowGameOver", [&game] { game.ShowGameOver(); });
}

} // namespace

// The bonus list is taken by value and moved in, so a caller that passes a named list keeps its
// own.
void useSnakePictures(Tile& tile, std::vector<std::string> bonusPictures)
{
    tile.Empty = "snake/empty";
    tile.Apple = "snake/apple";
    tile.SnakesHead = "snake/head";
    tile.SnakesBody = "snake/body";
    tile.SnakesTail = "snake/tail";
    tile.SnakesBulge = "snake/bulge";
    tile.SnakesL = "snake/corner";
    tile.SnakesLBulged = "snake/cornerBulge";
    tile.Bonuses = std::move(bonusPictures);
}

// Gives ten names, "snake/bonus0" to "snake/bonus9"; a picture's place in the list matches its
// number.
std::vector<std::string> defaultSnakeBonusPictures()
{
    std::vector<std::string> pictures;
    for (int i = 0; i < 10; ++i)
        pictures.push_back("snake/bonus" + std::to_string(i));
    return pictures;
}

// Returns the first problem found, or nothing when the values can be used. The order matters: the
// tile size divides by the counts, so they are checked before it is worked out.
std::optional<std::string> checkSnakeScreenValues(const SnakeScreenValues& values)
{
    // Negating the comparison also catches NaN, for which every ordering test is false; infinity
    // needs the second test.
    if (!(values.gameSpeed > 0) || !std::isfinite(values.gameSpeed))
        return "snake screen: GameSpeed must be above 0, is " + std::to_string(values.gameSpeed);
    if (values.columns < 6 || values.rows < 14)
        return "snake screen: the board must be at least 6 x 14, is " + std::to_string(values.columns) + " x "
            + std::to_string(values.rows);
    // Refuses tiles that round down to nothing: 1100 columns without margins give 1006 / 1100 =
    // 0.91, which becomes 0. Margins of 503 use up the whole width and are refused as well.
    if (!(values.margins >= 0) || !(tileSizeFor(values) >= 1))
        return "snake screen: the board's tiles do not fit on the screen (" + std::to_string(values.columns) + " x "
            + std::to_string(values.rows) + ", Margins " + std::to_string(values.margins) + ")";
    if (values.bonusPictures.empty())
        return std::string("snake screen: at least one bonus picture is needed");
    for (const auto& picture : values.bonusPictures) {
        if (picture.empty())
            return std::string("snake screen: a bonus picture has no name");
    }
    return std::nullopt;
}

// Both preconditions are tested before anything is created or registered, so a call that throws
// here leaves the scene as it was. Bad values give std::invalid_argument with the check's message,
// a loaded scene std::logic_error.
SnakeScreen buildSnakeScreen(engine::Scene& scene, GameObject& parent, const SnakeScreenValues& values)
{
    if (auto problem = checkSnakeScreenValues(values))
        throw std::invalid_argument(*problem);
    if (scene.loaded())
        throw std::logic_error("build the snake screen before the scene is loaded");

    SnakeScreen out;
    style::registerStylePictures(scene.pictures());
    registerGameSounds(scene.sounds());
    registerSnakePictures(scene.pictures());
    GameObject& root = kit::node(parent, "SnakeScreen", { 0, 0, kWidth, kHeight });
    kit::screenBackground(root);
    out.root = &root;

    // Controller first: input of a frame steers that frame's step.
    GameObject& gameObject = root.createChild("SnakeGame");
    out.controller = &gameObject.addComponent<Controller>();
    out.game = &gameObject.addComponent<Game>();
    out.soundManager = &gameObject.addComponent<SoundManager>();
    out.soundManager->AppleClip = values.appleClip;
    out.soundManager->BonusClip = values.bonusClip;
    out.soundManager->GameOverClip = values.gameOverClip;

    // The order follows what each part needs: the board takes the template, and the cards take the
    // game. The cards come last so that they lie over the board.
    out.gamePanel = &buildGamePanel(root);
    out.tileTemplate = &buildTileTemplate(root, values);
    out.board = &buildBoard(root, *out.tileTemplate, values);
    out.menu = &buildMenu(root, *out.game);
    out.gameOver = &buildGameOver(root, *out.game);

    // The game is created before the parts it works with, because the cards' buttons refer to it;
    // its pointers to those parts can therefore be set only now.
    Game& game = *out.game;
    game.GameSpeed = values.gameSpeed;
    game.Board = out.board;
    game.Menu = out.menu;
    game.GamePanel = out.gamePanel;
    game.GameOver = out.gameOver;

    registerCommands(scene, game);
    return out;
}

// Builds with the default values and returns just the root, for callers that need none of the
// inner parts. It throws in the same cases as the full form.
GameObject& buildSnakeScreen(engine::Scene& scene, GameObject& parent)
{
    return *buildSnakeScreen(scene, parent, SnakeScreenValues {}).root;
}
