#pragma once

#include "ServerApplication.hpp"
#include "core/DayClock.hpp"
#include "core/Settings.hpp"
#include "http/HttpTypes.hpp"
#include "tests/platform/TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorvane::server::testing {

enum class StoreKind { sqlite, postgres };
// Runs a parameterised suite on both stores; names the instances "sqlite" and "postgres".
#define ZORVANE_ON_BOTH_STORES(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Stores, suite,                                                             \
                             ::testing::Values(::zorvane::server::testing::StoreKind::sqlite,           \
                                               ::zorvane::server::testing::StoreKind::postgres),        \
                             [](const auto& store) { return ::zorvane::server::testing::storeName(store.param); })
std::string storeName(StoreKind kind);

// The URL of the test cluster's maintenance database: the first line of the
// file that ZORVANE_TEST_POSTGRES_STATE names (the CTest fixture writes it).
// Throws when there is none, so a missing cluster fails the test.
std::string testClusterUrl();
// The same cluster, another database.
std::string withDatabase(const std::string& clusterUrl, const std::string& database);
// tests/server/postgres_cluster.sh in the source tree.
std::string clusterScript();

// The tree's temporary folder, naming the files in it the way the server's
// command lines take them.
class TempDir : public testing_support::TempDir {
public:
    std::string file(const std::string& name) const { return (path() / name).string(); }
};

// An empty database of either store, removed at the end: a SQLite file in a
// temporary folder, or a database of its own on the test cluster.
class TestDatabase {
public:
    explicit TestDatabase(StoreKind kind, const std::string& clusterUrl = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    StoreKind kind() const { return kind_; }
    const std::string& url() const { return url_; }
    // SQLite only: the file.
    const std::string& path() const { return path_; }
    // The first column of the first row, as an integer; -1 when there is no row.
    std::int64_t scalar(const std::string& sql) const;
    // Runs a statement that changes the database behind the server's back.
    void execute(const std::string& sql) const;

private:
    StoreKind kind_;
    TempDir dir_;
    std::string path_;
    std::string url_;
    std::string clusterUrl_;
    std::string name_;
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start) : now_(start) {}
    TimePoint now() const override { return now_.load(); }
    void set(TimePoint moment) { now_.store(moment); }
    void advance(std::chrono::seconds by) { now_.store(now_.load() + by); }

private:
    std::atomic<TimePoint> now_;
};

// 2024-03-10T12:00:00Z plus the given days and hours.
TimePoint utcNoon(int plusDays = 0, int plusHours = 0);

// Percent-encodes every byte outside A-Z a-z 0-9 - _ . ~, so a test can send
// any text as one field.
std::string encode(const std::string& text);
std::string form(const std::vector<std::pair<std::string, std::string>>& fields);

// The router and store in this process, without sockets.
class InProcessServer {
public:
    explicit InProcessServer(Settings settings = testSettings(), StoreKind kind = StoreKind::sqlite);
    explicit InProcessServer(StoreKind kind) : InProcessServer(testSettings(), kind) {}
    ~InProcessServer();

    static Settings testSettings();

    HttpResponse send(const std::string& method, const std::string& path, const std::string& body = {},
                      const std::string& peer = "127.0.0.1", const std::string& forwardedFor = {});
    // POST to "/zorvane2/NewDesign/<file>".
    HttpResponse post(const std::string& file, const std::string& body);
    HttpResponse get(const std::string& file);

    // Registers a device and returns its identifier.
    std::string newPlayer(const std::string& identifier);

    // Balance, ledger sum and row counts straight from the database.
    std::int64_t scalar(const std::string& sql) const { return database_.scalar(sql); }
    // Changes the database behind the server's back.
    void execute(const std::string& sql) const { database_.execute(sql); }

    FakeClock& clock() { return *clock_; }
    const std::string& databasePath() const { return database_.path(); }
    const std::string& databaseUrl() const { return database_.url(); }
    ServerApplication& app() { return *app_; }

private:
    TempDir dir_;
    TestDatabase database_;
    std::shared_ptr<FakeClock> clock_;
    std::unique_ptr<ServerApplication> app_;
};

struct Answer {
    int status = 0;  // 0: no answer (connection failed or closed)
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
};

// A blocking HTTP/1.1 client on one keep-alive connection, with a bounded wait
// for every answer.
class HttpClient {
public:
    explicit HttpClient(unsigned short port, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Answer post(const std::string& path, const std::string& body);
    Answer get(const std::string& path);
    Answer request(const std::string& method, const std::string& path, const std::string& body,
                   const std::vector<std::pair<std::string, std::string>>& headers = {});

    // Low level, for malformed requests. An answer to HEAD has no body
    // whatever its Content-Length says.
    bool sendRaw(const std::string& bytes);
    Answer readAnswer(bool toHead = false);
    // True when the server closes the connection within the bound.
    bool closedByServer(std::chrono::milliseconds bound);
    bool connected() const { return fd_ >= 0; }

private:
    bool connect();
    int fd_ = -1;
    unsigned short port_;
    std::chrono::milliseconds timeout_;
    std::string pending_;
};

// The real zorvane-server program, started on 127.0.0.1:0 and stopped by its PID.
class ServerProcess {
public:
    // `database` is a URL (sqlite:..., postgresql://...) or a SQLite file's path.
    // openFileLimit: the descriptor limit the program starts with (0: this process's).
    ServerProcess(const std::string& database, const std::vector<std::string>& extraArguments = {},
                  const std::string& stderrPath = {}, unsigned openFileLimit = 0);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return port_ != 0; }
    unsigned short port() const { return port_; }
    const std::string& listeningLine() const { return line_; }
    pid_t pid() const { return pid_; }

    // SIGTERM, then wait (bounded); the exit status, or -1.
    int stop();
    // SIGKILL and reap.
    void kill9();

private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    unsigned short port_ = 0;
    std::string line_;
};

std::string serverBinary();

// Resident memory of a process in bytes, from /proc; 0 when unknown.
std::size_t residentBytes(pid_t pid);

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs the zorvane-server program with these arguments, bounded in time;
// `input` goes to its standard input.
CommandResult runServerCommand(const std::vector<std::string>& arguments, const std::string& input = {});
// Runs a program (no shell), bounded in time.
CommandResult runProgram(const std::vector<std::string>& arguments);

// A PostgreSQL cluster of the test's own (tests/server/postgres_cluster.sh),
// so stopping or pausing it touches no other test. Throws when it cannot start.
class OwnCluster {
public:
    OwnCluster();
    ~OwnCluster();
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;

    const std::string& url() const { return url_; }
    const std::string& state() const { return state_; }
    // Stops the server, keeping its data; starts it again on the same data.
    void halt() const;
    void resume() const;

private:
    TempDir dir_;
    std::string state_;
    std::string url_;
};

} // namespace zorvane::server::testing
