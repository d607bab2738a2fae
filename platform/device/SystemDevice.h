#pragma once

#include "platform/device/Device.h"

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The desktop the app runs on.
//
// The data directory is made private (0700) when the device is made; the
// identifier lives in "device-id" (0600) inside it, made once, atomically,
// and read on every later start. A file there that holds no identifier is an
// error, never silently replaced: the identifier is the player's only
// credential. Construction throws std::runtime_error with a readable text
// when the directory or the identifier cannot be set up.
class SystemDevice final : public Device {
public:
    // opener: the program that opens an address in the browser; it gets the
    // address as its one argument (tests point it at a recorder).
    explicit SystemDevice(std::filesystem::path dataDirectory, std::string opener = "xdg-open");
    ~SystemDevice() override;
    SystemDevice(const SystemDevice&) = delete;
    SystemDevice& operator=(const SystemDevice&) = delete;

    std::string uniqueIdentifier() override { return identifier_; }
    LocalTime localTime() override;
    // http and https only, started without a shell; true when the opener
    // could be started.
    bool openUrl(const std::string& url) override;
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }

    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

private:
    void reapOpeners();

    std::filesystem::path dataDirectory_;
    std::string opener_;
    std::string identifier_;
    std::vector<pid_t> openers_;
    std::atomic<bool> quit_ { false };
};

} // namespace platform
