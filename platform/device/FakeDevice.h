/*
 * A device whose answers are held in public fields: a caller sets the identifier and time
 * beforehand and reads back which addresses were opened.
 */
#pragma once

#include "platform/device/Device.h"

#include <string>
#include <vector>

namespace platform {

class FakeDevice final : public Device {
public:
    std::string uniqueIdentifier() override { return identifier; }
    LocalTime localTime() override { return time; }
    bool openUrl(const std::string& url) override
    {
        opened.push_back(url);
        return true;
    }
    // Only sets the flag, so the program runs on after the call.
    void quit() override { quitCalled = true; }
    bool quitRequested() const override { return quitCalled; }

    std::string identifier = "0123456789abcdef0123456789abcdef";
    LocalTime time { 2026, 12, 23, 12 };
    std::vector<std::string> opened;
    bool quitCalled = false;
};

} // namespace platform
