#include "support/TestSupport.hpp"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// The database's disk fills, or its files stop taking writes, while the
// server runs: nothing acknowledged may be lost, nothing unsaved may be
// answered 2xx, and the server serves again once the disk does. These need a
// small filesystem of their own, so they run as root and are skipped
// otherwise.

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::form;
using testing::HttpClient;
using testing::runServerCommand;
using testing::ServerProcess;
using testing::TempDir;

const std::string kBase = "/zorvane2/NewDesign/";

// A system command (mount, mkfs, chattr) with its output discarded; its exit code, or -1.
int runCommand(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::int64_t freeBytes(const std::filesystem::path& path)
{
    struct statvfs room {};
    if (::statvfs(path.c_str(), &room) != 0)
        return 0;
    return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
}

std::uintmax_t sizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// A filesystem mounted on a folder for one test and unmounted after it.
class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path mountPoint) : mountPoint_(std::move(mountPoint))
    {
        std::filesystem::create_directories(mountPoint_);
    }
    ~SmallDisk()
    {
        if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0)
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when mounted, else why not.
    std::string mountTmpfs(std::size_t bytes)
    {
        if (::geteuid() != 0)
            return "needs root to mount a small filesystem";
        const auto options = fmt::format("size={},mode=0700", bytes);
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return fmt::format("cannot mount a tmpfs here: {}", std::strerror(errno));
        mounted_ = true;
        return {};
    }

    // An ext4 image on a loop device: unlike tmpfs it honours the immutable
    // attribute for files that are already open.
    std::string mountExt4(const std::filesystem::path& image, std::size_t bytes)
    {
        if (::geteuid() != 0)
            return "needs root to mount a loop filesystem";
        {
            std::ofstream create(image);
        }
        std::filesystem::resize_file(image, bytes);
        if (runCommand({"mkfs.ext4", "-q", "-F", image.string()}) != 0)
            return "mkfs.ext4 is not available";
        if (runCommand({"mount", "-o", "loop", image.string(), mountPoint_.string()}) != 0)
            return "cannot mount a loop device here";
        mounted_ = true;
        return {};
    }

    const std::filesystem::path& path() const { return mountPoint_; }

private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

// Clients that each sync one coin at a time for their own player, keeping
// what was acknowledged, until the server has refused every attempt for a
// while or they have made enough.
struct SyncLoad {
    explicit SyncLoad(std::vector<std::string> players) : players(std::move(players)), acknowledged(this->players.size(), 0) {}

    // The syncs acknowledged in this run.
    std::int64_t run(unsigned short port, int refusalsToStop, int attemptsEach)
    {
        std::atomic<std::int64_t> answered{0};
        std::vector<std::thread> clients;
        for (std::size_t c = 0; c < players.size(); ++c) {
            clients.emplace_back([&, c] {
                auto client = std::make_unique<HttpClient>(port);
                int refusedInARow = 0;
                for (int n = 0; n < attemptsEach && refusedInARow < refusalsToStop; ++n) {
                    const auto answer =
                        client->post(kBase + "SyncCoin.php", form({{"Email", players[c]}, {"CoinA", "1"}}));
                    if (answer.status == 200) {
                        refusedInARow = 0;
                        ++acknowledged[c];
                        ++answered;
                        if (answer.body != std::to_string(acknowledged[c]))
                            wrong = true;
                        continue;
                    }
                    ++refusedInARow;
                    if (answer.status < 500 || answer.body.find("Failed") != std::string::npos) {
                        std::lock_guard lock(mutex);
                        badRefusal = true;
                        badRefusalText = fmt::format("{} {}", answer.status, answer.body);
                    }
                    if (!client->connected())
                        client = std::make_unique<HttpClient>(port);
                }
                if (refusedInARow >= refusalsToStop)
                    ++stoppedByRefusals;
            });
        }
        for (auto& client : clients)
            client.join();
        return answered.load();
    }

    std::vector<std::string> players;
    std::vector<std::int64_t> acknowledged;
    std::atomic<bool> wrong{false};
    std::atomic<bool> badRefusal{false};
    std::mutex mutex;
    std::string badRefusalText;
    std::atomic<int> stoppedByRefusals{0};
};

std::vector<std::string> playersNamed(const std::string& prefix, int count)
{
    std::vector<std::string> players;
    for (int i = 0; i < count; ++i)
        players.push_back(prefix + std::to_string(i));
    return players;
}

void createPlayers(unsigned short port, const std::vector<std::string>& players)
{
    HttpClient client(port);
    for (const auto& player : players)
        ASSERT_EQ(client.post(kBase + "CreateProfile.php", form({{"Email", player}})).body, "Created");
}

// Far more syncs than a day's earnings: the fraud limits are off here.
std::vector<std::string> serverOptions(const TempDir& dir)
{
    std::ofstream(dir.file("server.toml")) << "io_threads = 2\n[limits]\nenabled = false\n";
    return {"--config", dir.file("server.toml")};
}

// After a clean stop and a restart on the same file: every balance is exactly
// what was acknowledged (each client waited for each answer, so nothing was
// in flight), and the ledger adds up.
void expectExactlyTheAcknowledged(const std::string& databasePath, const SyncLoad& load)
{
    TempDir dir;
    ServerProcess restarted(databasePath, serverOptions(dir));
    ASSERT_TRUE(restarted.started());
    HttpClient check(restarted.port());
    for (std::size_t c = 0; c < load.players.size(); ++c) {
        const auto profile = check.post(kBase + "FetchProfile.php", form({{"Email", load.players[c]}})).body;
        EXPECT_EQ(profile.substr(0, profile.find('|')), std::to_string(load.acknowledged[c])) << load.players[c];
    }
    EXPECT_EQ(restarted.stop(), 0);
    const auto ledger = runServerCommand({"admin", "check", "--database", "sqlite:" + databasePath});
    EXPECT_EQ(ledger.exitCode, 0) << ledger.out << ledger.err;
}

TEST(DiskFaults, DiskFillsUnderSqlite)
{
    TempDir dir;
    SmallDisk disk(dir.path() / "disk");
    if (const auto why = disk.mountTmpfs(8 * 1024 * 1024); !why.empty())
        GTEST_SKIP() << why;
    const auto databasePath = (disk.path() / "zorvane.db").string();
    SyncLoad load(playersNamed("device-full-disk-", 4));
    {
        ServerProcess server(databasePath, serverOptions(dir), dir.file("stderr.log"));
        ASSERT_TRUE(server.started());
        createPlayers(server.port(), load.players);

        // Leave the database a little room only.
        const auto filler = disk.path() / "filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(64 * 1024, 'f');
            const auto keep = 1024 * 1024;
            for (auto left = freeBytes(disk.path()) - keep; left > 0; left -= static_cast<std::int64_t>(block.size()))
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }

        const auto beforeFull = load.run(server.port(), 20, 200'000);
        ASSERT_EQ(load.stoppedByRefusals.load(), 4) << "the disk never filled";
        EXPECT_FALSE(load.wrong.load()) << "each answer is the player's running total";
        EXPECT_FALSE(load.badRefusal.load()) << "a refusal for want of room is 5xx without \"Failed\": "
                                             << load.badRefusalText;
        {
            HttpClient client(server.port());
            EXPECT_EQ(client.get("/healthz").status, 503) << "writes fail, so the server is not healthy";
        }
        const auto wal = sizeOf(databasePath + "-wal");
        const auto data = sizeOf(databasePath);
        std::cout << fmt::format("full after {} syncs: database {} KB, write-ahead log {} KB\n", beforeFull,
                                 data / 1024, wal / 1024);
        EXPECT_LT(wal, data / 4) << "the room went to the log instead of data";

        // Free a quarter of a megabyte: it goes to new syncs, and the server
        // serves again without a restart.
        std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 256 * 1024);
        load.stoppedByRefusals = 0;
        const auto bought = load.run(server.port(), 20, 200'000);
        std::cout << fmt::format("syncs acknowledged after freeing 256 KB: {}\n", bought) << std::flush;
        EXPECT_GT(bought, 2000);
        EXPECT_FALSE(load.wrong.load());
        EXPECT_FALSE(load.badRefusal.load()) << load.badRefusalText;

        // The load ended on a full disk again; with room, the health check's
        // own small write succeeds and it says so.
        std::filesystem::remove(filler);
        HttpClient client(server.port());
        int health = 0;
        for (int i = 0; i < 50 && health != 200; ++i) {
            health = client.get("/healthz").status;
            if (health != 200)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(health, 200);
        EXPECT_EQ(server.stop(), 0);
    }
    expectExactlyTheAcknowledged(databasePath, load);
}

// The database's files stop taking writes (immutable, as a read-only disk
// would refuse them) while the server runs, and later take them again.
TEST(DiskFaults, DatabaseFileBecomesReadOnly)
{
    TempDir dir;
    SmallDisk disk(dir.path() / "disk");
    if (const auto why = disk.mountExt4(dir.path() / "disk.img", 32 * 1024 * 1024); !why.empty())
        GTEST_SKIP() << why;
    const auto databasePath = (disk.path() / "zorvane.db").string();
    const std::vector<std::string> files = {databasePath, databasePath + "-wal"};
    struct Writable {
        const std::vector<std::string>& files;
        ~Writable()
        {
            for (const auto& file : files)
                runCommand({"chattr", "-i", file});
        }
    } restoreOnExit{files};

    SyncLoad load(playersNamed("device-read-only-", 2));
    {
        ServerProcess server(databasePath, serverOptions(dir), dir.file("stderr.log"));
        ASSERT_TRUE(server.started());
        createPlayers(server.port(), load.players);
        ASSERT_EQ(load.run(server.port(), 1, 50), 100);

        for (const auto& file : files)
            if (runCommand({"chattr", "+i", file}) != 0)
                GTEST_SKIP() << "chattr is not available";
        EXPECT_EQ(load.run(server.port(), 20, 20), 0) << "a write to an immutable file was acknowledged";
        EXPECT_EQ(load.stoppedByRefusals.load(), 2);
        EXPECT_FALSE(load.badRefusal.load()) << load.badRefusalText;

        for (const auto& file : files)
            ASSERT_EQ(runCommand({"chattr", "-i", file}), 0);
        load.stoppedByRefusals = 0;
        EXPECT_EQ(load.run(server.port(), 1000, 50), 100) << "served again once the files take writes";
        EXPECT_FALSE(load.wrong.load());
        EXPECT_EQ(server.stop(), 0);
    }
    expectExactlyTheAcknowledged(databasePath, load);
}

} // namespace
} // namespace zorvane::server
