#pragma once

// The app in this process against a real server. Frames advance the scene's
// clock by 20 ms each while only a little real time passes, so timed tasks
// (and the simulated ads, which close themselves) run fast and the network
// gets the real time it needs.

#include "tests/e2e/InProcessApp.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace e2e {

class LiveApp : public InProcessApp {
public:
    using InProcessApp::InProcessApp;

    bool runUntil(const std::function<bool()>& done, double limitSeconds = 20)
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(limitSeconds)) {
            scene.frame(0.02);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Until no request has been under way for 50 frames in a row.
    bool settle()
    {
        int quiet = 0;
        return runUntil([&] {
            quiet = requestsInFlight() == 0 ? quiet + 1 : 0;
            return quiet >= 50;
        });
    }
    void call(const char* className, const char* operation, std::optional<int> argument = std::nullopt)
    {
        const engine::Commands::Operation* op = scene.commands().operation(className, operation);
        ASSERT_NE(op, nullptr) << className << "." << operation;
        (*op)(argument);
    }
    // Runs frames for that many seconds of the scene's clock.
    void play(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.02) {
            scene.frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool logged(const std::function<bool(const std::string&)>& match)
    {
        for (const auto& entry : scene.log().entries()) {
            if (match(entry.text))
                return true;
        }
        return false;
    }
    // Opens the withdrawal screen and asks for that many coins to that phone,
    // typed as a player types them.
    void askForWithdrawal(const std::string& coins, const std::string& phone)
    {
        call("ActivityScreens", "OpenWithdraw");
        scene.frame(0.02);
        engine::Commands& commands = scene.commands();
        commands.inputField("Withdraw", "withdrawCoins")->type(coins);
        commands.inputField("Withdraw", "Email")->type("player@example.com");
        commands.inputField("Withdraw", "Mobile")->type(phone);
        call("Withdraw", "MakeReadyWithdraw");
    }
    bool shown(const char* name) const
    {
        engine::GameObject* object = scene.find(name);
        return object && object->activeInHierarchy();
    }
};

} // namespace e2e
