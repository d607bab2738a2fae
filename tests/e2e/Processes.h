#pragma once

// Child processes for the end-to-end tests: a real zorvane-server on
// loopback and runs of the zorvane program. Each is stopped by its own PID.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// `zorvane-server serve --listen 127.0.0.1:0 --database sqlite:PATH` (or a
// postgresql:// URL given as the path), with extra environment settings
// (ZORVANE_TIME_ZONE=..., say).
class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& database,
        const std::filesystem::path& folder, std::vector<std::string> environment = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "http://127.0.0.1:PORT", or empty when the server never said it listens.
    const std::string& url() const { return url_; }
    std::string output() const;
    // SIGTERM, then SIGKILL if it has not ended within 10 s.
    void stop();

private:
    pid_t pid_ = -1;
    std::filesystem::path stdout_;
    std::filesystem::path stderr_;
    std::string url_;
};

struct ProgramRun {
    int exitStatus = -1; // -1: did not end by itself in time and was killed
    std::string output;  // standard output and error
};

// Runs a program to its end, at most `limitSeconds` (then it is killed).
ProgramRun runProgram(const std::filesystem::path& binary, const std::vector<std::string>& args,
    const std::filesystem::path& folder, double limitSeconds);

std::string readFile(const std::filesystem::path& path);

} // namespace e2e
