#pragma once

namespace engine {
class Scene;
}

// What the app's loop runs in: a window, or nothing at all. The loop calls
// pollEvents before each frame (a window feeds its events into the scene's
// input there) and present after it (a window draws the frame).
class AppHost {
public:
    virtual ~AppHost() = default;

    // False when the user closed the app (the window's close button, say).
    virtual bool pollEvents(engine::Scene& scene) = 0;
    virtual void present(engine::Scene& scene) = 0;
};

// No window: the same scene and logic, nothing drawn, no events.
class HeadlessHost final : public AppHost {
public:
    bool pollEvents(engine::Scene&) override { return true; }
    void present(engine::Scene&) override { }
};
