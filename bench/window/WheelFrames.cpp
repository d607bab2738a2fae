// The lucky wheel's frames as the window shows them, at fixed angles, for
// comparing two builds of the renderer pixel for pixel:
//   window_frames DIR WIDTHxHEIGHT [prompt]
//       plays one spin (fast, then slowing, then at rest) under the turning
//       ring of lights, with the push prompt over it when asked, and writes
//       what the window shows at a few frames to DIR/frame-N.png, and the
//       last frame drawn afresh to DIR/fresh.png
//   window_frames compare A.png B.png
//       prints how many pixels differ and by how much at most; exit 1 when
//       any does
#include "app/activities/WheelPictures.h"
#include "app/scene/Style.h"
#include "app/scene/WheelStage.h"
#include "engine/Canvas.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "platform/push/PermissionCard.h"
#include "platform/sdl/SdlHost.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

using engine::Color;
using engine::GameObject;

GameObject& node(engine::Scene& scene, const std::string& name, float x, float y, float w, float h,
    GameObject* parent = nullptr)
{
    GameObject& object = scene.createObject(name, parent);
    object.layout.position = { x, y };
    object.layout.size = { w, h };
    return object;
}

int compare(const char* a, const char* b)
{
    SDL_Surface* loadedA = IMG_Load(a);
    SDL_Surface* loadedB = IMG_Load(b);
    if (!loadedA || !loadedB) {
        std::fprintf(stderr, "cannot read %s\n", loadedA ? b : a);
        return 2;
    }
    SDL_Surface* first = SDL_ConvertSurfaceFormat(loadedA, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_Surface* second = SDL_ConvertSurfaceFormat(loadedB, SDL_PIXELFORMAT_RGBA32, 0);
    if (first->w != second->w || first->h != second->h) {
        std::printf("%s: sizes differ\n", b);
        return 1;
    }
    long differing = 0;
    int worst = 0;
    for (int y = 0; y < first->h; ++y) {
        const auto* rowA = static_cast<const Uint8*>(first->pixels) + y * first->pitch;
        const auto* rowB = static_cast<const Uint8*>(second->pixels) + y * second->pitch;
        for (int x = 0; x < first->w * 4; x += 4) {
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(rowA[x + c] - rowB[x + c]));
            differing += most > 0;
            worst = std::max(worst, most);
        }
    }
    std::printf("%s: %ld pixels differ, by %d at most\n", b, differing, worst);
    SDL_FreeSurface(first);
    SDL_FreeSurface(second);
    SDL_FreeSurface(loadedA);
    SDL_FreeSurface(loadedB);
    return differing ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "compare")
        return compare(argv[2], argv[3]);
    int width = 0, height = 0;
    if ((argc != 3 && argc != 4) || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: window_frames DIR WIDTHxHEIGHT [prompt] | window_frames compare A.png B.png\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const bool prompt = argc == 4 && std::string(argv[3]) == "prompt";
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    platform::WindowOptions options;
    options.width = width;
    options.height = height;
    auto host = platform::SdlHost::open(options, error);
    if (!host) {
        std::fprintf(stderr, "no window: %s\n", error.c_str());
        return 2;
    }

    engine::Scene scene;
    style::registerStylePictures(scene.pictures());
    registerWheelPictures(scene.pictures());
    GameObject& screen = node(scene, "Screen", 0, 0, engine::Canvas::kWidth, engine::Canvas::kHeight);
    auto& background = screen.addComponent<engine::Panel>();
    background.picture = style::kBackgroundPicture;
    GameObject& ring = node(scene, "Ring", 0, kWheelY, 980, 980, &screen);
    auto& lights = ring.addComponent<engine::Image>();
    lights.picture = "wheel/lights";
    lights.symmetryDegrees = kLightsSymmetry;
    GameObject& face = node(scene, "Face", 0, kWheelY, 860, 860, &screen);
    face.addComponent<engine::Image>().picture = "wheel/lucky";
    for (int i = 0; i < 8; ++i) {
        const float finalAngle = 45.f * static_cast<float>(i);
        const float radians = (90.f - finalAngle) * 3.14159265f / 180.f;
        GameObject& segment = node(scene, "Segment" + std::to_string(i), 300 * std::cos(radians),
            300 * std::sin(radians), 160, 80, &face);
        segment.layout.rotationZ = -finalAngle;
        auto& label = segment.addComponent<engine::Label>();
        label.text = "?";
        label.fontSize = 52;
        label.bold = true;
        label.color = Color::rgb(28, 30, 48);
    }
    node(scene, "Pointer", 0, kWheelY + 470, 90, 120, &screen).addComponent<engine::Image>().picture = "wheel/pointer";
    if (prompt)
        platform::showPermissionCard(scene, {});

    // A spin: fast turns, then slowing below a few degrees a frame, then at
    // rest; the ring of lights steps through its phases all along.
    const std::set<int> kept { 4, 11, 19, 27, 33, 39 };
    float angle = 0, step = 29.3f;
    for (int frame = 0; frame < 40; ++frame) {
        host->pollEvents(scene);
        ring.layout.rotationZ = 7.5f * static_cast<float>(frame / 2);
        face.layout.rotationZ = angle;
        scene.frame(1.0 / 60);
        host->present(scene);
        if (kept.count(frame)) {
            const auto path = dir / ("frame-" + std::to_string(frame) + ".png");
            if (auto problem = host->saveShown(path.string())) {
                std::fprintf(stderr, "%s\n", problem->c_str());
                return 1;
            }
        }
        if (frame < 32)
            angle += step;
        step = std::max(0.7f, step * 0.88f);
    }
    if (auto problem = host->screenshot(scene, (dir / "fresh.png").string())) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    return 0;
}
