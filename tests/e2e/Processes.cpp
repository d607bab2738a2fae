/*
 * Starts child processes for the tests, collects what they print through files and makes sure that
 * they end. Both the long-lived server and the one-shot program runs go through spawn, which sends
 * output to files, and waitFor, which polls for the end and reaps the child. The server's
 * constructor reads its output file again and again until the listening address appears, so a
 * caller must check that the address is not empty before using it. A process that outlasts its
 * limit is killed and then waited for once more.
 */
#include "tests/e2e/Processes.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; spawn copies the parent's settings from it.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::filesystem::path& binary, const std::vector<std::string>& args,
    const std::vector<std::string>& extraEnvironment, const std::filesystem::path& out, const std::filesystem::path& err)
{
    std::vector<std::string> argvText { binary.string() };
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argvText, so that vector must not change from here until posix_spawn
    // has returned. The same holds for envText below.
    for (auto& arg : argvText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    for (char** entry = environ; *entry; ++entry)
        envText.emplace_back(*entry);
    envText.insert(envText.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Truncating matters because runProgram uses the same file names for each run in a folder.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The error comes back as the result, not through errno. The binary is taken as a path, with
    // no search in PATH.
    const int result = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("cannot start " + binary.string());
    return pid;
}

// The exit status, or nothing when the process is still running after the
// limit.
std::optional<int> waitFor(pid_t pid, double limitSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(limitSeconds);
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A child ended by a signal reports 128 plus its number, as shells do: SIGTERM (15) gives
        // 143.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // There is no such child to wait for. The -1 is still a value, so callers take the process
        // as ended.
        if (done < 0)
            return -1;
        // Tested after the poll, so a limit of 0 still looks once.
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as empty text, which lets the constructor below poll
    // before any output exists.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The PID and clock reading in the file names keep servers that share a folder apart. After 15 s
// without an address the constructor returns with an empty URL, and the child is left for stop()
// to end.
ServerProcess::ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& database,
    const std::filesystem::path& folder, std::vector<std::string> environment)
    : stdout_(folder / ("server-" + std::to_string(::getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count()) + ".out"))
    , stderr_(stdout_.string() + ".err")
{
    // A database URL as it is, a file as a SQLite database.
    const std::string store = database.string().starts_with("postgresql:") ? database.string() : "sqlite:" + database.string();
    // Port 0 lets the system choose a free port, so the real one is known only from the server's
    // output.
    pid_ = spawn(binary, { "serve", "--listen", "127.0.0.1:0", "--database", store }, environment, stdout_, stderr_);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        const std::string text = readFile(stdout_);
        const auto at = text.find("listening on ");
        // Waiting for the line's end keeps a half-written address from being taken.
        const auto end = at == std::string::npos ? std::string::npos : text.find('\n', at);
        if (end != std::string::npos) {
            // 13 is the length of "listening on ".
            url_ = text.substr(at + 13, end - at - 13);
            return;
        }
        // The child ended early and is now reaped; its PID may be reused, so stop() must not
        // signal it.
        if (waitFor(pid_, 0)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ServerProcess::~ServerProcess()
{
    stop();
}

std::string ServerProcess::output() const
{
    return readFile(stdout_) + readFile(stderr_);
}

void ServerProcess::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    if (!waitFor(pid_, 10)) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise stay a zombie.
        waitFor(pid_, 5);
    }
    pid_ = -1;
}

// The output files have fixed names, so runs that share a folder must follow one another.
ProgramRun runProgram(const std::filesystem::path& binary, const std::vector<std::string>& args,
    const std::filesystem::path& folder, double limitSeconds)
{
    const auto out = folder / "program.out";
    const auto err = folder / "program.err";
    const pid_t pid = spawn(binary, args, {}, out, err);
    ProgramRun run;
    // Tests whether there is a status, not its value: an exit status of 0 enters this branch too.
    if (auto status = waitFor(pid, limitSeconds)) {
        run.exitStatus = *status;
    } else {
        ::kill(pid, SIGKILL);
        waitFor(pid, 5);
    }
    run.output = readFile(out) + readFile(err);
    return run;
}

} // namespace e2e
