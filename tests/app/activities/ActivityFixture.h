#pragma once

#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/scene/ActivityScreens.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"
#include "platform/http/FakeHttpClient.h"
#include "tests/app/FakeServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A small scene with the player state, the backend client on a fake HTTP
// client, and the activity screens as the app builds them. Nothing answers a
// request until a test does.
class ActivityFixture : public ::testing::Test, public app_test::FakeServices {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    ActivityFixture()
    {
        registerPlayer("test-device");
        scene.random().seed(20240601);
        web = &scene.createObject("Web").addComponent<Web>();
        gm = &scene.createObject("GameManager").addComponent<GameManager>();
        canvas = &scene.createObject("Canvas");
        buildActivityScreens(scene, *canvas, screens);
    }

    // Loads the scene and opens one screen, as its home button does. The
    // coin syncs of the start and of the opening (the screen reads the
    // balance) are answered with the balance the test set.
    void open(const char* homeButton)
    {
        scene.load();
        click(*screens.home, homeButton);
        scene.frame(kFrame);
        settleCoinSyncs();
    }

    // Coin syncs leave one at a time: answers the one under way, and each
    // that waited behind it, with the balance as it stands (the server
    // agrees with the test).
    void settleCoinSyncs()
    {
        for (;;) {
            const auto syncs = sent("SyncCoin.php");
            auto next = std::find_if(syncs.begin(), syncs.end(), [this](std::size_t index) { return !http.request(index).finished; });
            if (next == syncs.end())
                return;
            http.answer(*next, std::to_string(static_cast<long>(gm->MyGameCoin)));
            scene.frame(kFrame);
        }
    }

    // Clicks the button of that name under the object.
    void click(const engine::GameObject& under, const std::string& name)
    {
        engine::GameObject* object = under.findChild(name);
        ASSERT_NE(object, nullptr) << name;
        object->getComponent<engine::Button>()->click();
    }

    // Requests to that endpoint file, oldest first.
    std::vector<std::size_t> sent(const std::string& file) const { return http.find("/" + file); }
    std::size_t sentCount(const std::string& file) const { return sent(file).size(); }
    std::string lastBody(const std::string& file)
    {
        auto found = sent(file);
        return found.empty() ? std::string("(none)") : http.request(found.back()).body;
    }
    // Answers every unanswered request to that file.
    void answerAll(const std::string& file, const std::string& body)
    {
        for (std::size_t index : sent(file)) {
            if (!http.request(index).finished)
                http.answer(index, body);
        }
    }
    void failAll(const std::string& file)
    {
        for (std::size_t index : sent(file)) {
            if (!http.request(index).finished)
                http.fail(index);
        }
    }

    bool shown(const engine::GameObject* object) const { return object && object->activeInHierarchy(); }

    // A finger held on a canvas point for that many frames, then lifted, in
    // a 540 x 960 window (the canvas at half size). Reaches widgets only in a
    // scene with an event system installed.
    void press(float canvasX, float canvasY, int frames = 1)
    {
        scene.input().setScreenSize(540, 960);
        const float x = (canvasX + 540) / 2;
        const float y = (960 - canvasY) / 2;
        scene.input().pointerEvent(x, y, true);
        for (int i = 0; i < frames; ++i)
            scene.frame(kFrame);
        scene.input().pointerEvent(x, y, false);
        scene.frame(kFrame);
    }

    Web* web = nullptr;
    GameManager* gm = nullptr;
    engine::GameObject* canvas = nullptr;
    ActivityScreens screens;
};
