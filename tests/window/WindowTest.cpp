#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/draw/Pictures.h"
#include "platform/sdl/Fonts.h"
#include "platform/sdl/SceneRenderer.h"
#include "platform/sdl/SdlHost.h"
#include "platform/sdl/Sounds.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

namespace draw = engine::draw;
namespace sdf = engine::draw::sdf;

// The pictures these tests draw, painted here: the window knows none.
// "test/segments": ten 36-degree segments in ten colours, segment i centred at
// the counter-clockwise angle 72 - 36 i from the picture's x axis (where a
// wheel turned by 18 + 36 i shows it at the top).
constexpr int kSegmentPicture = 256;
draw::Rgba segmentColour(int i)
{
    return draw::Rgba::bytes(25 * i, 255 - 20 * i, (i % 2) * 200 + 20);
}
float segmentCentre(int i)
{
    return 72.f - 36.f * static_cast<float>(i);
}

void registerTestPictures(draw::PictureRegistry& pictures)
{
    pictures.add("test/segments", [](draw::TextMasks&) {
        draw::Bitmap bitmap(kSegmentPicture, kSegmentPicture);
        const float c = kSegmentPicture / 2.f;
        bitmap.shade([&](float x, float y) { return sdf::circle(x, y, c, c, c - 1); },
            [&](float x, float y) {
                float degrees = std::atan2(-(y - c), x - c) * 180.f / 3.14159265f;
                int i = static_cast<int>(std::lround((72.f - degrees) / 36.f));
                return segmentColour(((i % 10) + 10) % 10);
            });
        return draw::Painting { std::move(bitmap), 0 };
    });
    pictures.add("test/cover", [](draw::TextMasks&) {
        draw::Bitmap bitmap(400, 250);
        bitmap.fill([](float, float) { return -1.f; }, draw::Rgba::bytes(160, 160, 170));
        return draw::Painting { std::move(bitmap), 0 };
    });
    // A ring of ten colours, opaque outside and half see-through inside,
    // with nothing in its middle: a ring of lights.
    pictures.add("test/ring", [](draw::TextMasks&) {
        draw::Bitmap bitmap(kSegmentPicture, kSegmentPicture);
        const float c = kSegmentPicture / 2.f;
        bitmap.shade([&](float x, float y) { return std::abs(sdf::circle(x, y, c, c, 100)) - 26; },
            [&](float x, float y) {
                const float degrees = std::atan2(-(y - c), x - c) * 180.f / 3.14159265f;
                const int i = static_cast<int>(std::lround((72.f - degrees) / 36.f));
                const draw::Rgba colour = segmentColour(((i % 10) + 10) % 10);
                return sdf::circle(x, y, c, c, 96) < 0 ? colour.withAlpha(0.5f) : colour;
            });
        return draw::Painting { std::move(bitmap), 0 };
    });
    // White only in its top half, like a snake head's eyes.
    pictures.add("test/eyes", [](draw::TextMasks&) {
        draw::Bitmap bitmap(64, 64);
        bitmap.fill([](float, float) { return -1.f; }, draw::Rgba::bytes(40, 80, 200));
        bitmap.fill([](float x, float y) { return sdf::circle(x, y, 32, 16, 10); }, draw::Rgba::bytes(255, 255, 255));
        return draw::Painting { std::move(bitmap), 0 };
    });
    // A button picture with rounded corners, stretched by nine slices.
    pictures.add("test/button", [](draw::TextMasks&) {
        draw::Bitmap bitmap(96, 96);
        bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 48, 48, 47, 47, 30); }, draw::Rgba::bytes(250, 200, 40));
        return draw::Painting { std::move(bitmap), 32 };
    });
}

// Every test draws into an offscreen window: no X server needed, and the
// same pictures as under Xvfb.
struct Window : ::testing::Test {
    engine::Scene scene;
    std::unique_ptr<platform::SdlHost> host;
    std::filesystem::path dir;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        std::string error;
        host = platform::SdlHost::open({}, error);
        ASSERT_TRUE(host) << error;
        dir = std::filesystem::temp_directory_path()
            / ("zorvane-window-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        registerTestPictures(scene.pictures());
    }
    void TearDown() override
    {
        host.reset();
        std::filesystem::remove_all(dir);
    }

    GameObject& panel(const std::string& name, Vec2 at, Vec2 size, Color colour, GameObject* parent = nullptr)
    {
        GameObject& object = scene.createObject(name, parent);
        object.layout.position = at;
        object.layout.size = size;
        object.addComponent<engine::Panel>().color = colour;
        return object;
    }

    void frame()
    {
        ASSERT_TRUE(host->pollEvents(scene));
        scene.frame(1.0 / 60);
        host->present(scene);
    }

    struct Shot {
        SDL_Surface* surface = nullptr;
        ~Shot() { SDL_FreeSurface(surface); }
        SDL_Color at(Vec2 pixel) const
        {
            auto* bytes = static_cast<const Uint8*>(surface->pixels);
            int x = static_cast<int>(pixel.x), y = static_cast<int>(pixel.y);
            const Uint8* p = bytes + y * surface->pitch + x * 4;
            return { p[0], p[1], p[2], p[3] };
        }
    };
    // Saves what the window shows and reads the file back.
    std::unique_ptr<Shot> shoot(const std::string& name = "shot.png")
    {
        auto path = (dir / name).string();
        auto problem = host->screenshot(scene, path);
        EXPECT_FALSE(problem) << *problem;
        SDL_Surface* loaded = IMG_Load(path.c_str());
        EXPECT_TRUE(loaded) << IMG_GetError();
        auto shot = std::make_unique<Shot>();
        if (loaded) {
            shot->surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
        return shot;
    }
    Vec2 pixel(Vec2 canvas) const
    {
        return engine::ui::Letterbox::fit(host->width(), host->height()).canvasToWindow(canvas);
    }
};

::testing::AssertionResult near(SDL_Color actual, SDL_Color expected, int tolerance = 12)
{
    int worst = std::max({ std::abs(actual.r - expected.r), std::abs(actual.g - expected.g), std::abs(actual.b - expected.b) });
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
                                         << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
                                         << int(expected.b) << ")";
}

TEST_F(Window, DrawsASceneIntoAScreenshotOfTheWindowsSize)
{
    panel("Background", { 0, 0 }, { 1080, 1920 }, Color::rgb(30, 60, 120));
    panel("Card", { -200, 400 }, { 300, 300 }, Color::rgb(220, 40, 40));
    auto& title = scene.createObject("Title");
    title.layout.position = { 0, 800 };
    title.layout.size = { 1000, 120 };
    auto& label = title.addComponent<engine::Label>();
    label.text = "Zorvane";
    label.fontSize = 90;
    label.color = Color::white();
    auto& wheel = scene.createObject("Wheel");
    wheel.layout.size = { 700, 700 };
    wheel.layout.position = { 0, -300 };
    wheel.addComponent<engine::Image>().picture = "test/segments";
    auto& spin = scene.createObject("SpinButton");
    spin.layout.position = { 0, -800 };
    spin.layout.size = { 400, 140 };
    spin.addComponent<engine::Button>();
    frame();

    auto shot = shoot();
    ASSERT_TRUE(shot->surface);
    EXPECT_EQ(shot->surface->w, host->width());
    EXPECT_EQ(shot->surface->h, host->height());
    EXPECT_EQ(host->width(), 540);
    EXPECT_EQ(host->height(), 960);
    // The panels sit where the canvas puts them; the wheel and text add colours.
    EXPECT_TRUE(near(shot->at(pixel({ -200, 400 })), { 220, 40, 40, 255 }));
    EXPECT_TRUE(near(shot->at(pixel({ 400, 300 })), { 30, 60, 120, 255 }));
    std::set<Uint32> colours;
    for (int y = 0; y < shot->surface->h; y += 7) {
        for (int x = 0; x < shot->surface->w; x += 7) {
            SDL_Color c = shot->at({ static_cast<float>(x), static_cast<float>(y) });
            colours.insert((Uint32(c.r) << 16) | (Uint32(c.g) << 8) | c.b);
        }
    }
    EXPECT_GT(colours.size(), 20u);
}

TEST_F(Window, AResizedWindowShowsTheWholeCanvasBetweenBars)
{
    panel("Background", { 0, 0 }, { 1080, 1920 }, Color::rgb(30, 60, 120));
    panel("TopLeft", { -490, 910 }, { 100, 100 }, Color::rgb(250, 200, 0));
    host->resize(800, 960);
    frame();
    auto shot = shoot();
    ASSERT_EQ(shot->surface->w, 800);
    EXPECT_EQ(scene.input().screenWidth(), 800); // the screen width is the window's
    EXPECT_TRUE(near(shot->at({ 140 + 25, 25 }), { 250, 200, 0, 255 }));  // canvas corner, past the 130-pixel bar
    EXPECT_FALSE(near(shot->at({ 60, 480 }), { 30, 60, 120, 255 }, 40)); // the bar
}

// A picture turned counter-clockwise by the layout's z rotation: turned by
// 18 + 36 i, the segment at the top is segment i (as the wheels need).
TEST_F(Window, ATurnedPictureShowsTheSegmentItWasTurnedTo)
{
    auto& wheel = scene.createObject("Wheel");
    wheel.layout.size = { 800, 800 };
    wheel.addComponent<engine::Image>().picture = "test/segments";
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        wheel.layout.rotationZ = 18.f + 36.f * static_cast<float>(i);
        frame();
        auto shot = shoot();
        draw::Rgba expected = segmentColour(i);
        // Straight above the centre, 0.8 of the radius out.
        EXPECT_TRUE(near(shot->at(pixel({ 0, 400 * 0.8f })),
            { static_cast<Uint8>(expected.r * 255), static_cast<Uint8>(expected.g * 255), static_cast<Uint8>(expected.b * 255), 255 },
            20));
    }
    EXPECT_EQ(segmentCentre(0), 72.f);
}

TEST_F(Window, ErasersUncoverTheScratchCardUntilTheyAreGone)
{
    panel("Card", { 0, 0 }, { 800, 500 }, Color::rgb(200, 30, 160));
    auto& cover = scene.createObject("Cover");
    cover.layout.size = { 800, 500 };
    cover.addComponent<engine::MaskedImage>().picture = "test/cover";
    auto& eraserTemplate = scene.createObject("EraserTemplate");
    eraserTemplate.layout.size = { 80, 80 };
    eraserTemplate.addComponent<engine::Cutter>();
    eraserTemplate.setActive(false);
    frame();

    const Vec2 spot = pixel({ 200, 100 });
    auto covered = shoot();
    EXPECT_FALSE(near(covered->at(spot), { 200, 30, 160, 255 }, 40));

    // Copies of the template, as the scratch screen places them, at the top level.
    std::vector<GameObject*> erasers;
    for (float x : { 180.f, 200.f, 220.f }) {
        GameObject& eraser = scene.clone(eraserTemplate, nullptr);
        eraser.layout.position = { x, 100 };
        eraser.setActive(true);
        erasers.push_back(&eraser);
    }
    frame();
    auto rubbed = shoot();
    EXPECT_TRUE(near(rubbed->at(spot), { 200, 30, 160, 255 }));
    EXPECT_FALSE(near(rubbed->at(pixel({ -200, -100 })), { 200, 30, 160, 255 }, 40)); // not rubbed there

    // A new card destroys the erasers: the cover is whole again.
    for (GameObject* eraser : erasers)
        scene.destroy(*eraser);
    frame();
    frame();
    auto renewed = shoot();
    EXPECT_FALSE(near(renewed->at(spot), { 200, 30, 160, 255 }, 40));

    // A fast swipe: one cutter far from where the one before it stood rubs
    // the whole way between them, not a lone hole at each end.
    GameObject& first = scene.clone(eraserTemplate, nullptr);
    first.layout.position = { -300, -150 };
    first.setActive(true);
    GameObject& second = scene.clone(eraserTemplate, nullptr);
    second.layout.position = { 300, 150 };
    second.getComponent<engine::Cutter>()->from = first.layout.position;
    second.setActive(true);
    frame();
    auto swiped = shoot();
    for (float t : { 0.25f, 0.5f, 0.75f })
        EXPECT_TRUE(near(swiped->at(pixel({ -300 + 600 * t, -150 + 300 * t })), { 200, 30, 160, 255 })) << t;
    EXPECT_FALSE(near(swiped->at(pixel({ -300, 150 })), { 200, 30, 160, 255 }, 40)); // off the path
}

TEST_F(Window, PressedButtonsAndUnknownPicturesAndRotatedTiles)
{
    auto& buttonObject = panel("Button", { -300, 0 }, { 300, 200 }, Color::white());
    auto& button = buttonObject.addComponent<engine::Button>();
    auto& unknown = scene.createObject("Mystery");
    unknown.layout.position = { 300, 0 };
    unknown.layout.size = { 200, 200 };
    auto& image = unknown.addComponent<engine::Image>();
    image.picture = "no/such/picture";
    image.tint = Color::rgb(0, 200, 0);
    frame();
    auto released = shoot();
    button.pressed = true;
    frame();
    auto pressed = shoot();
    SDL_Color up = released->at(pixel({ -300, 0 })), down = pressed->at(pixel({ -300, 0 }));
    EXPECT_TRUE(near(up, { 255, 255, 255, 255 }));
    EXPECT_LT(down.r, up.r - 30); // drawn darker while held
    // and a little lower: just under its top edge (canvas y 100) it has
    // sunk away from.
    const Vec2 underTop = pixel({ -300, 98 });
    EXPECT_TRUE(near(released->at(underTop), { 255, 255, 255, 255 }));
    EXPECT_FALSE(near(pressed->at(underTop), down, 10));
    EXPECT_TRUE(near(pressed->at(pixel({ 300, 0 })), { 0, 200, 0, 255 })); // a plain tinted rectangle

    // A snake head turned a quarter counter-clockwise looks left: its eyes
    // (white) move from the top half to the left half.
    auto& tile = scene.createObject("Tile");
    tile.layout.position = { 0, -500 };
    tile.layout.size = { 320, 320 };
    tile.addComponent<engine::Image>().picture = "test/eyes";
    auto whiteIn = [&](Shot& shot, Vec2 from, Vec2 to) {
        int count = 0;
        for (float y = from.y; y < to.y; y += 2)
            for (float x = from.x; x < to.x; x += 2) {
                SDL_Color c = shot.at(pixel({ x, y }));
                count += c.r > 240 && c.g > 240 && c.b > 240;
            }
        return count;
    };
    frame();
    auto upright = shoot();
    EXPECT_GT(whiteIn(*upright, { -160, -500 }, { 160, -340 }), 10);   // top half
    EXPECT_EQ(whiteIn(*upright, { -160, -660 }, { 160, -500 }), 0);    // bottom half
    tile.layout.rotationZ = 90;
    frame();
    auto turned = shoot();
    EXPECT_GT(whiteIn(*turned, { -160, -660 }, { 0, -340 }), 10);      // left half
    EXPECT_EQ(whiteIn(*turned, { 0, -660 }, { 160, -340 }), 0);        // right half
}

// A downloaded banner wider than its box's shape is shown whole and centred,
// never stretched: the round coin on it stays round.
TEST_F(Window, ADownloadedPictureKeepsItsShapeInsideItsBox)
{
    auto texture = std::make_shared<engine::Texture>();
    texture->width = 720;
    texture->height = 180;
    texture->rgba.assign(720u * 180u * 4u, 0);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 720; ++x)
            if ((x - 360) * (x - 360) + (y - 90) * (y - 90) <= 88 * 88) {
                std::uint8_t* p = &texture->rgba[(static_cast<std::size_t>(y) * 720u + static_cast<std::size_t>(x)) * 4u];
                p[0] = 220, p[3] = 255;
            }
    GameObject& banner = scene.createObject("Banner");
    banner.layout.size = { 980, 300 }; // 3.27 : 1, the picture 4 : 1
    banner.addComponent<engine::RawImage>().texture = texture;
    frame();
    auto shot = shoot();
    ASSERT_TRUE(shot->surface);
    auto red = [&](int x, int y) {
        SDL_Color c = shot->at({ static_cast<float>(x), static_cast<float>(y) });
        return c.r > 150 && c.g < 80;
    };
    // The canvas centre is the window's (270, 480); the canvas is at half size.
    int across = 0, down = 0;
    for (int x = 150; x < 390; ++x)
        across += red(x, 480) ? 1 : 0;
    for (int y = 360; y < 600; ++y)
        down += red(270, y) ? 1 : 0;
    // 176 picture pixels at 490 / 720 of a window pixel each, both ways.
    EXPECT_NEAR(across, 120, 3);
    EXPECT_NEAR(down, across, 2);
}

TEST_F(Window, AnUnchangedFrameIsNotDrawnAgain)
{
    auto& object = scene.createObject("Label");
    object.layout.size = { 600, 100 };
    auto& label = object.addComponent<engine::Label>();
    label.text = "10 Chances Left";
    frame();
    auto drawn = host->framesDrawn();
    frame();
    frame();
    EXPECT_EQ(host->framesDrawn(), drawn);
    label.text = "9 Chances Left"; // a controller rewriting a label is a change
    frame();
    EXPECT_EQ(host->framesDrawn(), drawn + 1);
    label.text = "9 Chances Left";
    frame();
    EXPECT_EQ(host->framesDrawn(), drawn + 1);
}

// What a frame drawn only in its changed area shows (a turning ring copied
// back from an earlier drawing of the same phase, a cover rubbed where the
// finger went) is what drawing the whole frame afresh shows.
TEST_F(Window, PartlyDrawnFramesShowWhatAFreshDrawingShows)
{
    panel("Background", { 0, 0 }, { 1080, 1920 }, Color::rgb(30, 60, 120));
    auto& ring = scene.createObject("Ring");
    ring.layout.position = { 0, 300 };
    ring.layout.size = { 700, 700 };
    auto& ringImage = ring.addComponent<engine::Image>();
    ringImage.picture = "test/segments";
    // Said to come back to its phases (as a ring of lights does), so each
    // phase is kept; a full turn is the only symmetry these segments have.
    ringImage.symmetryDegrees = 360;
    auto& caption = scene.createObject("Caption");
    caption.layout.position = { 0, 150 };
    caption.layout.size = { 700, 100 };
    auto& text = caption.addComponent<engine::Label>();
    text.text = "Closes in 5 s";
    text.fontSize = 60;
    panel("Dim", { 0, 500 }, { 1080, 300 }, Color::rgb(0, 0, 0, 120));

    auto& card = panel("Card", { 0, -550 }, { 800, 500 }, Color::rgb(200, 30, 160));
    auto& cover = scene.createObject("Cover", &card);
    cover.layout.size = { 800, 500 };
    cover.addComponent<engine::MaskedImage>().picture = "test/cover";

    // Differing pixels between what is shown and a fresh drawing.
    auto mismatches = [&] {
        auto shownPath = (dir / "shown.png").string();
        auto problem = host->saveShown(shownPath);
        EXPECT_FALSE(problem) << *problem;
        Shot shown;
        SDL_Surface* loaded = IMG_Load(shownPath.c_str());
        if (!loaded)
            return -1;
        shown.surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        // Drawn afresh: the next frame is drawn whole again.
        auto fresh = shoot();
        int differing = 0;
        for (int y = 0; y < host->height(); ++y)
            for (int x = 0; x < host->width(); ++x) {
                const Vec2 at { static_cast<float>(x), static_cast<float>(y) };
                differing += !near(shown.at(at), fresh->at(at), 2);
            }
        return differing;
    };

    // The ring turns through five phases, over and over; each check looks at
    // a frame drawn only where the ring changed, after one drawn whole.
    const float phases[] = { 0, 6, 12, 18, 24 };
    int step = 0;
    auto turn = [&] { ring.layout.rotationZ = phases[step++ % 5]; };
    for (int i = 0; i < 10; ++i) {
        turn();
        frame();
    }
    const auto copiedBefore = host->framesCopied();
    for (int check = 0; check < 6; ++check) {
        SCOPED_TRACE("ring check " + std::to_string(check));
        turn();
        frame();
        turn();
        if (check == 3)
            text.text = "Closes in 4 s"; // a phase seen before, with a new caption
        frame();
        EXPECT_EQ(mismatches(), 0);
    }
    EXPECT_GT(host->framesCopied(), copiedBefore); // the checks saw copied areas

    // A finger rubbing the cover: each frame changes only under its stroke.
    std::vector<GameObject*> erasers;
    Vec2 at { -300, -650 };
    for (int check = 0; check < 4; ++check) {
        SCOPED_TRACE("rub check " + std::to_string(check));
        frame();
        GameObject& eraser = scene.createObject("Eraser" + std::to_string(check));
        eraser.layout.size = { 80, 80 };
        eraser.addComponent<engine::Cutter>().from = at;
        at = { at.x + 170, at.y + 60 };
        eraser.layout.position = at;
        frame();
        EXPECT_EQ(mismatches(), 0);
    }
}

// A see-through ring turned through its phases, drawn from its kept copies,
// looks as SDL itself draws those copies, also where a mask cuts it and where
// only the changed area is drawn.
TEST_F(Window, TurnedCopiesLookAsSdlDrawsThem)
{
    std::string error;
    auto reference = platform::SdlHost::open({ 540, 960, "reference" }, error);
    ASSERT_TRUE(reference) << error;
    reference->sceneRenderer().setWriteWindow(false);
    engine::Scene referenceScene;
    registerTestPictures(referenceScene.pictures());
    auto build = [](engine::Scene& into) {
        GameObject& background = into.createObject("Background");
        background.layout.size = { 1080, 1920 };
        background.addComponent<engine::Panel>().color = Color::rgb(30, 60, 120);
        GameObject& mask = into.createObject("Mask");
        mask.layout.position = { -100, 0 };
        mask.layout.size = { 700, 1000 };
        mask.addComponent<engine::RectMask>();
        GameObject& ring = into.createObject("Ring", &mask);
        ring.layout.position = { 100, 0 };
        ring.layout.size = { 800, 800 };
        auto& image = ring.addComponent<engine::Image>();
        image.picture = "test/ring";
        image.symmetryDegrees = 360; // each phase is kept
        GameObject& free = into.createObject("FreeRing");
        free.layout.position = { 0, -700 };
        free.layout.size = { 400, 400 };
        auto& freeImage = free.addComponent<engine::Image>();
        freeImage.picture = "test/ring";
        freeImage.symmetryDegrees = 360;
        return std::pair { &ring, &free };
    };
    const auto [ring, free] = build(scene);
    const auto [referenceRing, referenceFree] = build(referenceScene);
    auto shown = [&](platform::SdlHost& from) {
        auto shot = std::make_unique<Shot>();
        const auto path = (dir / "shown.png").string();
        EXPECT_FALSE(from.saveShown(path));
        if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
            shot->surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
        return shot;
    };
    // The first sight of each angle is turned afresh; from the second on
    // both draw the kept copies.
    const float angles[] = { 10, 55, 10, 55, 10 };
    for (std::size_t i = 0; i < std::size(angles); ++i) {
        ring->layout.rotationZ = referenceRing->layout.rotationZ = angles[i];
        free->layout.rotationZ = referenceFree->layout.rotationZ = -angles[i];
        frame();
        ASSERT_TRUE(reference->pollEvents(referenceScene));
        referenceScene.frame(1.0 / 60);
        reference->present(referenceScene);
        if (i < 2)
            continue;
        SCOPED_TRACE("frame " + std::to_string(i));
        auto ours = shown(*host);
        auto theirs = shown(*reference);
        ASSERT_TRUE(ours->surface && theirs->surface);
        int differing = 0;
        for (int y = 0; y < host->height(); ++y)
            for (int x = 0; x < host->width(); ++x) {
                const Vec2 at { static_cast<float>(x), static_cast<float>(y) };
                differing += !near(ours->at(at), theirs->at(at), 0);
            }
        EXPECT_EQ(differing, 0);
    }
}

// A wheel spinning under a dim layer and an opaque card is turned only where
// it shows around the card; what shows there is what the same spin shows
// with no card, where the whole wheel is turned. The card's edges fall on odd
// window columns and rows, so the parts start inside a fast spin's pairs of
// pixels and rows.
TEST_F(Window, ASpinningWheelAroundACardShowsWhatItShowsWithNoCard)
{
    std::string error;
    auto plain = platform::SdlHost::open({ 1080, 1920, "plain" }, error);
    ASSERT_TRUE(plain) << error;
    host->resize(1080, 1920);
    engine::Scene plainScene;
    registerTestPictures(plainScene.pictures());
    struct Stage {
        GameObject* wheel;
    };
    auto build = [&](engine::Scene& into, bool card) {
        auto make = [&](const std::string& name, Vec2 at, Vec2 size, Color colour) {
            GameObject& object = into.createObject(name);
            object.layout.position = at;
            object.layout.size = size;
            object.addComponent<engine::Panel>().color = colour;
        };
        make("Background", { 0, 0 }, { 1080, 1920 }, Color::rgb(30, 60, 120));
        GameObject& wheel = into.createObject("Wheel");
        wheel.layout.size = { 861, 861 };
        wheel.addComponent<engine::Image>().picture = "test/segments";
        make("Dim", { 0, 0 }, { 1080, 1920 }, Color::rgb(0, 0, 0, 110));
        if (card)
            make("Card", { 13.5f, -6.5f }, { 641, 421 }, Color::rgb(250, 250, 252));
        return Stage { &wheel };
    };
    const Stage carded = build(scene, true);
    const Stage bare = build(plainScene, false);
    auto both = [&](float angle) {
        carded.wheel->layout.rotationZ = angle;
        bare.wheel->layout.rotationZ = angle;
        frame();
        ASSERT_TRUE(plain->pollEvents(plainScene));
        plainScene.frame(1.0 / 60);
        plain->present(plainScene);
    };
    // The card's window pixels, one more on each side for its rounded edges.
    const engine::ui::Letterbox box = engine::ui::Letterbox::fit(1080, 1920);
    const Vec2 topLeft = box.canvasToWindow({ 13.5f - 320.5f, -6.5f + 210.5f });
    const SDL_Rect cardPixels { static_cast<int>(topLeft.x) - 1, static_cast<int>(topLeft.y) - 1, 641 + 2, 421 + 2 };
    auto loadShown = [&](platform::SdlHost& from, const std::string& name) {
        auto shot = std::make_unique<Shot>();
        const auto path = (dir / name).string();
        EXPECT_FALSE(from.saveShown(path));
        if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
            shot->surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
        return shot;
    };

    both(0);
    both(0);
    // Fast turns (two pixels by two from one sample), then slow ones.
    float angle = 0;
    for (float step : { 23.f, 17.f, 11.f, 7.f, 2.f, 1.f }) {
        SCOPED_TRACE("step " + std::to_string(step));
        angle += step;
        both(angle);
        const SDL_Rect drawn = host->sceneRenderer().lastDrawnArea();
        EXPECT_LT(static_cast<long>(drawn.w) * drawn.h, 861L * 861L / 2); // drawn around the card, in parts
        auto shown = loadShown(*host, "carded.png");
        auto whole = loadShown(*plain, "bare.png");
        ASSERT_TRUE(shown->surface && whole->surface);
        int differing = 0;
        for (int y = 0; y < 1920; ++y)
            for (int x = 0; x < 1080; ++x) {
                const SDL_Point at { x, y };
                if (SDL_PointInRect(&at, &cardPixels))
                    continue;
                const Vec2 p { static_cast<float>(x), static_cast<float>(y) };
                differing += !near(shown->at(p), whole->at(p), 0);
            }
        EXPECT_EQ(differing, 0);
    }
}

// Real window events reach the scene: a mouse click presses a button through
// the event system, keys reach Input, focus reaches the focus hooks.
struct FocusProbe : engine::Component {
    std::vector<bool> seen;
    void onApplicationFocus(bool focus) override { seen.push_back(focus); }
};

// A ring turning under an opaque card (an ad over a wheel) is drawn again
// only where it shows around the card, and what shows is what a fresh
// drawing shows.
TEST_F(Window, ChangesUnderAnOpaqueCardAreDrawnOnlyAroundIt)
{
    panel("Background", { 0, 0 }, { 1080, 1920 }, Color::rgb(30, 60, 120));
    auto& ring = scene.createObject("Ring");
    ring.layout.size = { 900, 900 };
    auto& ringImage = ring.addComponent<engine::Image>();
    ringImage.picture = "test/segments";
    // Said to come back to its phases (as a ring of lights does), so each
    // phase is kept; a full turn is the only symmetry these segments have.
    ringImage.symmetryDegrees = 360;
    panel("Dim", { 0, 0 }, { 1080, 1920 }, Color::rgb(0, 0, 0, 150));
    panel("Card", { 0, 0 }, { 760, 1200 }, Color::rgb(250, 250, 250));
    // Two angles, each seen before: both drawn from kept copies, as a fresh
    // drawing of them is.
    for (float angle : { 3.f, 40.f, 3.f, 40.f }) {
        ring.layout.rotationZ = angle;
        frame();
    }
    const SDL_Rect drawn = host->sceneRenderer().lastDrawnArea();
    // The ring is 450 window pixels across, the card 380 of them.
    EXPECT_GT(drawn.w, 0);
    EXPECT_LE(drawn.w, 40);

    auto shownPath = (dir / "shown.png").string();
    ASSERT_FALSE(host->saveShown(shownPath));
    Shot shown;
    SDL_Surface* loaded = IMG_Load(shownPath.c_str());
    ASSERT_TRUE(loaded);
    shown.surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    auto fresh = shoot();
    int differing = 0;
    for (int y = 0; y < host->height(); ++y)
        for (int x = 0; x < host->width(); ++x) {
            const Vec2 at { static_cast<float>(x), static_cast<float>(y) };
            differing += !near(shown.at(at), fresh->at(at), 2);
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(Window, WindowEventsBecomeInput)
{
    engine::ui::EventSystem::install(scene);
    int clicks = 0;
    auto& buttonObject = panel("Button", { 0, -600 }, { 300, 150 }, Color::white());
    buttonObject.addComponent<engine::Button>().addListener([&] { ++clicks; });
    auto& probe = scene.createObject("Probe").addComponent<FocusProbe>();
    frame();

    auto mouse = [&](Uint32 type, Vec2 at) {
        SDL_Event event {};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(host->window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = static_cast<int>(at.x);
        event.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&event);
    };
    mouse(SDL_MOUSEBUTTONDOWN, { 270, 780 });
    frame();
    EXPECT_TRUE(buttonObject.getComponent<engine::Button>()->pressed);
    mouse(SDL_MOUSEBUTTONUP, { 270, 780 });
    frame();
    EXPECT_EQ(clicks, 1);

    SDL_Event key {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    ASSERT_TRUE(host->pollEvents(scene));
    scene.frame(1.0 / 60);
    EXPECT_TRUE(scene.input().keyDown(engine::Key::Escape));

    SDL_Event focus {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = SDL_GetWindowID(host->window());
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&focus);
    frame();
    EXPECT_EQ(probe.seen, (std::vector<bool> { true, false, true }));

    SDL_Event quit {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(host->pollEvents(scene));
}

TEST(Sounds, PlaysThatAudioSourcesAskForAreSounded)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::Scene scene;
    // The player plays what the scene was given, under the name given.
    scene.sounds().add("snake/apple", engine::SoundRegistry::Samples(2000, 8000));
    auto& object = scene.createObject("Sound");
    auto& apple = object.addComponent<engine::AudioSource>();
    apple.clip = "snake/apple";
    auto& unknown = object.addComponent<engine::AudioSource>();
    unknown.clip = "no such sound";
    scene.load();

    platform::sdl::AudioPlayer player;
    ASSERT_TRUE(player.open()) << player.error();
    apple.play();
    apple.play();
    unknown.play();
    player.update(scene);
    EXPECT_EQ(player.soundsStarted(), 1); // two requests in one frame sound once
    EXPECT_EQ(apple.takeRequests(), 0);
    player.update(scene);
    EXPECT_EQ(player.soundsStarted(), 1);

    // Sources that join later are heard, on a new object or an old one; one
    // whose object has left is not touched again (under the sanitizer a
    // stale one would be read after it was freed).
    auto& later = scene.createObject("Later");
    auto& chime = later.addComponent<engine::AudioSource>();
    chime.clip = "snake/apple";
    chime.play();
    player.update(scene);
    EXPECT_EQ(player.soundsStarted(), 2);
    auto& added = object.addComponent<engine::AudioSource>();
    added.clip = "snake/apple";
    added.play();
    player.update(scene);
    EXPECT_EQ(player.soundsStarted(), 3);
    scene.destroy(later);
    scene.frame(1.0 / 60);
    apple.play();
    player.update(scene);
    EXPECT_EQ(player.soundsStarted(), 4);
}

} // namespace
