#pragma once

#include <string>

namespace platform {

struct LocalTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;  // 0..23
};

// The device the app runs on.
class Device {
public:
    virtual ~Device() = default;

    // A random 128-bit value made once and kept in its own file (mode 0600) in
    // the data directory; the same on every start.
    virtual std::string uniqueIdentifier() = 0;
    virtual LocalTime localTime() = 0;
    // Opens an http or https address in the system browser; false for any
    // other address or when the browser cannot be started.
    virtual bool openUrl(const std::string& url) = 0;
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;
};

} // namespace platform
