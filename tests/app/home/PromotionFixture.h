#pragma once

// A headless scene with the backend client and the player state on the fake
// HTTP client, a fake device and the virtual clock; the screen under test is
// added before load().

#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"
#include "platform/device/FakeDevice.h"
#include "platform/http/FakeHttpClient.h"
#include "platform/image/FakeTextureDecoder.h"
#include "tests/app/FakeServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace promotion_test {

inline constexpr double kFrame = 1.0 / 60.0;

class PromotionScene : public app_test::FakeServices {
public:
    // Without the backend client and the player state, for a test that
    // builds the app's whole scene.
    explicit PromotionScene(bool withClient = true)
    {
        registerPlayer();
        if (!withClient)
            return;
        web = &scene.createObject("Web").addComponent<Web>();
        gm = &scene.createObject("GameManager").addComponent<GameManager>();
    }


    std::vector<std::size_t> requestsTo(const std::string& file) const { return http.find("/" + file); }
    std::size_t last(const std::string& file) const
    {
        auto found = requestsTo(file);
        if (found.empty())
            throw std::logic_error("no request to " + file);
        return found.back();
    }
    void answer(const std::string& file, const std::string& body, long status = 200)
    {
        http.answer(last(file), body, status);
        frame();
    }
    // Downloads, in the order they were asked for.
    std::vector<std::size_t> downloads()
    {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < http.count(); ++i) {
            if (http.request(i).method == "DOWNLOAD")
                found.push_back(i);
        }
        return found;
    }


    Web* web = nullptr;
    GameManager* gm = nullptr;
};

// The start of a PNG whose header claims the given size; no pixels follow.
inline std::string pngHeaderClaiming(std::uint32_t width, std::uint32_t height)
{
    auto be32 = [](std::uint32_t v) {
        return std::string { static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v) };
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height)
        + std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
}

// A PNG of that size as far as the decoder reads it: the test decoder makes
// its pixels from the header.
inline std::string pngBytes(int width, int height)
{
    return pngHeaderClaiming(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)) + std::string(64, '\0');
}

} // namespace promotion_test
