/*
 * Checks certificate verification in the curl client against a real TLS server, the openssl
 * command run as a child process. A fresh self-signed certificate is refused under the system's
 * trust, accepted by a client that is given it as CA bundle, and refused again for a host name it
 * does not carry. The helpers start and wait for child processes, and pump a client until its
 * answer is in. If no server comes up, the test is skipped.
 */
#include "tests/platform/TempDir.h"

#include "platform/http/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program. The children get this process's environment
// through it.
extern char** environ;

namespace {

using platform::CurlHttpClient;
using platform::HttpResponse;

// Starts a program with its output going to a file; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& output)
{
    // posix_spawnp wants pointers to writable text, so the arguments are copied. The copies are
    // not resized once their addresses are taken, and they outlive the call.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the opening of stdout: stderr then shares that file and its offset, so neither
    // stream overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // Looks the program up in PATH and returns the error number directly, without using errno.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// True only for a child that started, ended by itself and returned 0. One killed by a signal
// counts as failed.
bool runToEnd(const std::vector<std::string>& args, const std::filesystem::path& output)
{
    const pid_t pid = spawn(args, output);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A log that does not exist yet reads as empty, so the caller can simply poll it.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// openssl's own test server on 127.0.0.1 with a fresh self-signed
// certificate for the name "localhost"; stopped by its PID.
class TlsServer {
public:
    // Returns early when the certificate cannot be made and lets the wait run out when no port
    // shows up. In both cases port_ stays 0 and running() is false.
    TlsServer()
    {
        cert_ = dir_.path() / "cert.pem";
        const auto key = dir_.path() / "key.pem";
        if (!runToEnd({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                          "-keyout", key.string(), "-out", cert_.string(), "-days", "2", "-subj", "/CN=localhost",
                          "-addext", "subjectAltName=DNS:localhost" },
                dir_.path() / "req.log"))
            return;
        const auto log = dir_.path() / "server.log";
        // Port 0 lets the system pick a free one, so parallel runs do not collide. The server
        // prints the number it got, and the loop below reads it from the log.
        pid_ = spawn({ "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert_.string(), "-key", key.string(), "-www" },
            log);
        const std::string accept = "ACCEPT 127.0.0.1:";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            const std::string text = readFile(log);
            const std::size_t at = text.find(accept);
            // Waits for the line break after the number as well: a half-written "43" could be the
            // beginning of 43210.
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                port_ = std::atoi(text.c_str() + at + accept.size());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~TlsServer()
    {
        // Also stops a server that never reported its port. The wait reaps the child, and it is
        // gone before dir_ removes the certificate and the logs.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and reap the same PID a second time.
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    bool running() const { return port_ > 0; }
    std::string url(const std::string& host) const { return "https://" + host + ":" + std::to_string(port_) + "/"; }
    std::string certificate() const { return cert_.string(); }

private:
    testing_support::TempDir dir_;
    std::filesystem::path cert_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Drives one request to its end by pumping the client here. After five seconds without a result it
// returns a connection error of its own, so the caller fails with a readable text and does not
// hang.
HttpResponse fetch(CurlHttpClient& client, const std::string& url)
{
    auto pending = client.get(url);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pending.done() && std::chrono::steady_clock::now() < deadline) {
        client.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pending.done() ? pending.value() : HttpResponse { true, "test: no result in time", 0, "" };
}

TEST(CurlHttpClientTls, CertificatesAreChecked)
{
    TlsServer server;
    if (!server.running())
        GTEST_SKIP() << "the openssl command is not available";

    CurlHttpClient systemTrust;
    const HttpResponse untrusted = fetch(systemTrust, server.url("localhost"));
    EXPECT_TRUE(untrusted.connectionError);
    // The word shows that the certificate was the reason; a server that is down would give a
    // connection error too.
    EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;
    // The blocking call does not go through pump(), so its certificate check is tested separately.
    const HttpResponse untrustedBlocking = systemTrust.getBlocking(server.url("localhost"), 3.0);
    EXPECT_TRUE(untrustedBlocking.connectionError);
    EXPECT_NE(untrustedBlocking.error.find("certificate"), std::string::npos) << untrustedBlocking.error;

    platform::CurlHttpOptions options;
    // A self-signed certificate is its own issuer, so the same file can serve as the CA bundle.
    options.caBundle = server.certificate();
    CurlHttpClient trusting(options);
    const HttpResponse trusted = fetch(trusting, server.url("localhost"));
    EXPECT_FALSE(trusted.connectionError) << trusted.error;
    EXPECT_EQ(trusted.status, 200);

    // A trusted certificate for another name is refused too.
    const HttpResponse wrongName = fetch(trusting, server.url("127.0.0.1"));
    EXPECT_TRUE(wrongName.connectionError);
    EXPECT_NE(wrongName.error.find("127.0.0.1"), std::string::npos) << wrongName.error;
}

} // namespace
