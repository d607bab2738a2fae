/*
 * Drives the server under test in two ways: in process, by handing requests straight to its
 * router, and as a spawned child reached over a loopback socket. A test database is either a
 * SQLite file in a temporary folder or a newly created PostgreSQL database that is dropped on
 * destruction. ServerProcess learns the child's port from its first line of output, and HttpClient
 * connects to a given port and keeps surplus bytes between answers. Waits for answers and for
 * child exits are bounded, so a hung server shows up as a failed result instead of stalling the
 * run.
 */
#include "support/TestSupport.hpp"

#include "store/SqliteDatabase.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pqxx/pqxx>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment as an argument; passing this one gives children the test's own
// variables.
extern char** environ;

namespace zorvane::server::testing {

// Counting from noon leaves room on both sides: plusHours from -12 to 11 stays on the same date,
// and 12 reaches midnight of the next.
TimePoint utcNoon(int plusDays, int plusHours)
{
    using namespace std::chrono;
    const sys_days day = year{2024} / March / 10;
    return day + days(plusDays) + hours(12 + plusHours);
}

std::string encode(const std::string& text)
{
    std::string out;
    // The unsigned type matters: a negative char would be undefined for isalnum and would not
    // format as two hex digits. A space becomes %20, not a plus sign.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string form(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    // Names and values are encoded separately, so an & or = inside them cannot split a field:
    // Email with a@b, then Day with 10, gives Email=a%40b&Day=10.
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body += '&';
        body += encode(name) + "=" + encode(value);
    }
    return body;
}

// ---------------------------------------------------------------- in process

Settings InProcessServer::testSettings()
{
    Settings settings;
    settings.logRequests = false;
    settings.publicUrl = "http://zorvane.test:8080";
    return settings;
}

InProcessServer::InProcessServer(Settings settings, StoreKind kind)
    : database_(kind), clock_(std::make_shared<FakeClock>(utcNoon()))
{
    // Replaces whatever database the caller's settings named, so each instance works on its own
    // store.
    settings.database = database_.url();
    // Only the default folder is redirected into the temporary one; a test that chose its own
    // folder keeps it.
    if (settings.staticDir == Settings{}.staticDir)
        settings.staticDir = dir_.file("static");
    auto opened = ServerApplication::open(settings, clock_);
    if (!opened)
        throw std::runtime_error("cannot open the server: " + opened.message());
    app_ = std::move(opened.value());
}

InProcessServer::~InProcessServer() = default;

HttpResponse InProcessServer::send(const std::string& method, const std::string& path, const std::string& body,
                                   const std::string& peer, const std::string& forwardedFor)
{
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.body = body;
    request.peerAddress = peer;
    request.forwardedFor = forwardedFor;
    if (method == "POST")
        request.contentType = "application/x-www-form-urlencoded";
    // The callback shares ownership of both objects, because it may still run after this method
    // has timed out and returned.
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    app_->router().dispatch(std::move(request), [promise, answered](HttpResponse response) {
        // Setting a promise twice would throw inside the server's callback, so the counter lets
        // the first answer through and reports later ones as test failures.
        if (answered->fetch_add(1) == 0)
            promise->set_value(std::move(response));
        else
            ADD_FAILURE() << "a request was answered twice";
    });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer to " << method << " " << path;
        // Status 0 is no HTTP status, so a caller's check of the status fails as well.
        return textResponse(0, "");
    }
    auto response = future.get();
    // Folds a shared body into the plain one, so that tests need to look only at body.
    if (response.sharedBody) {
        response.body = *response.sharedBody;
        response.sharedBody.reset();
    }
    return response;
}

HttpResponse InProcessServer::post(const std::string& file, const std::string& body)
{
    return send("POST", "/zorvane2/NewDesign/" + file, body);
}

HttpResponse InProcessServer::get(const std::string& file) { return send("GET", "/zorvane2/NewDesign/" + file); }

std::string InProcessServer::newPlayer(const std::string& identifier)
{
    const auto created = post("CreateProfile.php", form({{"Email", identifier}, {"Day", "10"}}));
    // The expectations record a failure but do not stop the caller, which gets the identifier back
    // even when creation failed.
    EXPECT_EQ(created.status, 200);
    EXPECT_EQ(created.body, "Created");
    return identifier;
}

// ---------------------------------------------------------------- databases

std::string storeName(StoreKind kind) { return kind == StoreKind::sqlite ? "sqlite" : "postgres"; }

// The environment variable names a state file whose first line is the cluster's URL. An unset
// variable and an unreadable or empty file each throw with their own hint.
std::string testClusterUrl()
{
    const char* state = std::getenv("ZORVANE_TEST_POSTGRES_STATE");
    if (!state || !*state)
        throw std::runtime_error("ZORVANE_TEST_POSTGRES_STATE is not set: run the tests through ctest, whose "
                                 "postgres fixture starts the test cluster");
    std::ifstream file(state);
    std::string url;
    if (!std::getline(file, url) || url.empty())
        throw std::runtime_error(std::string("no test cluster: ") + state +
                                 " is missing (did the postgres_cluster_start test fail?)");
    return url;
}

std::string withDatabase(const std::string& clusterUrl, const std::string& database)
{
    const std::string marker = ":///postgres?";
    const auto at = clusterUrl.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error("unexpected test cluster URL " + clusterUrl);
    return clusterUrl.substr(0, at) + ":///" + database + "?" + clusterUrl.substr(at + marker.size());
}

std::string clusterScript()
{
    const char* source = std::getenv("ZORVANE_SOURCE_DIR");
    return (std::filesystem::path(source ? source : ".") / "tests" / "server" / "postgres_cluster.sh").string();
}

// For SQLite only the path is settled here, and name_ stays empty, which tells the destructor that
// there is no database to drop.
TestDatabase::TestDatabase(StoreKind kind, const std::string& clusterUrl) : kind_(kind)
{
    if (kind == StoreKind::sqlite) {
        path_ = dir_.file("zorvane.db");
        url_ = "sqlite:" + path_;
        return;
    }
    clusterUrl_ = clusterUrl.empty() ? testClusterUrl() : clusterUrl;
    // Two random 32-bit values make the name, so test processes sharing a cluster do not collide.
    std::random_device device;
    name_ = fmt::format("zorvane_test_{:08x}{:08x}", device(), device());
    pqxx::connection admin(clusterUrl_);
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the nontransaction; the
    // same holds for the DROP below.
    pqxx::nontransaction t(admin);
    // template0 is never connected to, so tests running at once can all copy it.
    t.exec("CREATE DATABASE " + name_ + " TEMPLATE template0");
    url_ = withDatabase(clusterUrl_, name_);
}

TestDatabase::~TestDatabase()
{
    if (name_.empty())
        return;
    try {
        pqxx::connection admin(clusterUrl_);
        pqxx::nontransaction t(admin);
        // FORCE ends sessions that are still connected; without it one forgotten connection would
        // make the drop fail.
        t.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster may be gone with the test that stopped it; it is thrown away as a whole.
    }
}

// Returns the first column of the first row, or -1 when there is no row or the value is NULL, so a
// stored -1 looks the same as nothing. The connection is new for each call and therefore sees only
// committed data.
std::int64_t TestDatabase::scalar(const std::string& sql) const
{
    if (kind_ == StoreKind::sqlite) {
        SqliteDatabase db(path_, SqliteDatabase::Mode::readOnly);
        auto q = db.query(sql.c_str());
        return q.step() && !q.isNull(0) ? q.integer(0) : -1;
    }
    pqxx::connection connection(url_);
    pqxx::nontransaction t(connection);
    const auto r = t.exec(sql);
    return r.empty() || r[0][0].is_null() ? -1 : r[0][0].as<std::int64_t>();
}

void TestDatabase::execute(const std::string& sql) const
{
    if (kind_ == StoreKind::sqlite) {
        SqliteDatabase db(path_, SqliteDatabase::Mode::readWrite);
        db.exec(sql.c_str());
        return;
    }
    pqxx::connection connection(url_);
    pqxx::nontransaction t(connection);
    // Outside a transaction block the statement takes effect at once, with no commit to call.
    t.exec(sql);
}

// ---------------------------------------------------------------- HTTP client

HttpClient::HttpClient(unsigned short port, std::chrono::milliseconds timeout) : port_(port), timeout_(timeout)
{
    // A failed connection is not reported here: fd_ stays negative and sendRaw tries again.
    connect();
}

HttpClient::~HttpClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool HttpClient::connect()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        // A negative fd_ is how the other methods recognise that there is no connection.
        fd_ = -1;
        return false;
    }
    // Without this option, small writes could be held back until earlier ones are acknowledged,
    // which would distort timings.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool HttpClient::sendRaw(const std::string& bytes)
{
    if (fd_ < 0 && !connect())
        return false;
    // send may take only part of the bytes, so the loop resumes after those already accepted.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL a connection closed by the server gives an error here instead of a
        // SIGPIPE that would kill the test process.
        const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Reads more bytes into `buffer`; false on close, error or when the bound has passed.
bool readMore(int fd, std::string& buffer, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // The remaining time is computed anew on each pass, so interrupted calls do not extend the
        // deadline. Less than a whole millisecond rounds to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[16384];
        const auto n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

} // namespace

// Reads one answer and leaves any bytes after it in pending_ for the next call. The status is
// filled in only once the whole body has arrived, so a timeout or an early close returns an Answer
// whose status was never set, though its headers may be.
Answer HttpClient::readAnswer(bool toHead)
{
    Answer answer;
    if (fd_ < 0)
        return answer;
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    std::size_t headerEnd;
    // The buffer is searched before the socket is read, because an earlier read may already have
    // brought in this answer.
    while ((headerEnd = pending_.find("\r\n\r\n")) == std::string::npos)
        if (!readMore(fd_, pending_, deadline))
            return answer;
    std::istringstream head(pending_.substr(0, headerEnd));
    std::string line;
    std::getline(head, line);
    // "HTTP/1.1 200" is 12 characters long, with the status in the three from index 9.
    if (line.size() < 12)
        return answer;
    const int status = std::atoi(line.substr(9, 3).c_str());
    std::size_t length = 0;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive, so they are stored in lower case and must be looked
        // up that way. A repeated header keeps its last value.
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        if (name == "content-length")
            length = static_cast<std::size_t>(std::stoul(value));
        answer.headers[name] = value;
    }
    const std::size_t bodyStart = headerEnd + 4;
    // An answer to HEAD may announce the length of a body that is not sent; waiting for it would
    // last until the deadline.
    if (toHead)
        length = 0;
    while (pending_.size() < bodyStart + length)
        if (!readMore(fd_, pending_, deadline))
            return answer;
    answer.status = status;
    answer.body = pending_.substr(bodyStart, length);
    // With headerEnd at 40 and a length of 7, the body starts at 44 and 51 bytes go; what follows
    // belongs to the next answer.
    pending_.erase(0, bodyStart + length);
    // The server will not use this connection again, so it is dropped along with leftover bytes,
    // and the next sendRaw opens a new one.
    if (answer.headers["connection"] == "close") {
        ::close(fd_);
        fd_ = -1;
        pending_.clear();
    }
    return answer;
}

Answer HttpClient::request(const std::string& method, const std::string& path, const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& headers)
{
    std::string message = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", method, path, port_);
    for (const auto& [name, value] : headers)
        message += name + ": " + value + "\r\n";
    // Even an empty POST states its length, as 0, so the server knows where the request ends.
    if (method == "POST")
        message += fmt::format("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {}\r\n", body.size());
    message += "\r\n" + body;
    if (!sendRaw(message))
        return {};
    return readAnswer();
}

Answer HttpClient::post(const std::string& path, const std::string& body) { return request("POST", path, body); }
Answer HttpClient::get(const std::string& path) { return request("GET", path, {}); }

// Discards whatever still arrives until the server's end closes, which recv reports as 0 or an
// error. A client without a connection counts as closed.
bool HttpClient::closedByServer(std::chrono::milliseconds bound)
{
    if (fd_ < 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string ignored;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        // Slices of 50 ms let the loop look at the bound again; a timeout and an interrupted poll
        // are both simply retried.
        const int ready = ::poll(&p, 1, 50);
        if (ready <= 0)
            continue;
        char chunk[4096];
        const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- processes

std::string serverBinary()
{
    const char* bin = std::getenv("ZORVANE_BIN_DIR");
    return (std::filesystem::path(bin ? bin : ".") / "zorvane-server").string();
}

namespace {

// A negative descriptor leaves the child with the test's own stream. The result is the child's
// pid, or -1 if it could not be started.
pid_t spawnProgram(const std::string& binary, const std::vector<std::string>& arguments, int stdoutFd, int stderrFd,
                   const std::string& stdinPath = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    // The duplicate does not inherit close-on-exec, so the child keeps just this copy while the
    // original closes at exec.
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    std::vector<char*> argv;
    // The spawn call wants char* but does not write through it; the strings belong to the caller
    // and outlive the call.
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes the binary as a path and does not search PATH.
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

pid_t spawn(const std::vector<std::string>& arguments, int stdoutFd, int stderrFd,
            const std::string& stdinPath = "/dev/null")
{
    return spawnProgram(serverBinary(), arguments, stdoutFd, stderrFd, stdinPath);
}

// waitpid with a bound; the exit status or -1 (still running or killed by a signal).
int waitBounded(pid_t pid, std::chrono::milliseconds bound, bool* exited = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // The flag separates the two meanings of -1: set, the child is gone, killed by a
            // signal; unset, it is still running and the caller must deal with it.
            if (exited)
                *exited = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // An error means there is no such child to wait for, so it counts as exited and the caller
        // does not signal that pid.
        if (done < 0) {
            if (exited)
                *exited = true;
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        ::usleep(5000);
    }
}

// A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

ServerProcess::ServerProcess(const std::string& database, const std::vector<std::string>& extraArguments,
                             const std::string& stderrPath, unsigned openFileLimit)
{
    int pipeFds[2];
    // With close-on-exec the child holds the pipe only as its standard output, so the read end
    // sees end-of-file once that closes.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    int errFd = -1;
    if (!stderrPath.empty())
        errFd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Port 0 lets the kernel pick a free port, which the child then prints. A database with
    // neither known prefix is taken as the path of a SQLite file.
    std::vector<std::string> arguments = {"serve", "--listen", "127.0.0.1:0", "--database",
                                          database.starts_with("sqlite:") || database.starts_with("postgres")
                                              ? database
                                              : "sqlite:" + database};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // The child inherits the limit in force when it is spawned.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    // Only the soft limit is lowered, and never above the hard one, so this process may raise it
    // again. The limit is process-wide and is put back right after the spawn.
    if (openFileLimit > 0) {
        rlimit lowered = own;
        lowered.rlim_cur = std::min<rlim_t>(openFileLimit, own.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    pid_ = spawn(arguments, pipeFds[1], errFd);
    if (openFileLimit > 0)
        ::setrlimit(RLIMIT_NOFILE, &own);
    ::close(pipeFds[1]);
    if (errFd >= 0)
        ::close(errFd);
    // The write end is closed in this process by now; left open, it would hide the end-of-file of
    // a child that dies before printing anything.
    stdoutFd_ = pipeFds[0];
    if (pid_ < 0)
        return;

    // Wait, bounded, for the one line that says it accepts connections.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output.find('\n') == std::string::npos) {
        if (!readMore(stdoutFd_, output, deadline))
            break;
    }
    // Without a newline find gives npos and the whole output is kept, so line_ shows what a failed
    // start printed.
    line_ = output.substr(0, output.find('\n'));
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line_.starts_with(prefix))
        port_ = static_cast<unsigned short>(std::stoi(line_.substr(prefix.size())));
}

ServerProcess::~ServerProcess()
{
    if (pid_ > 0)
        stop();
    // The pipe is closed after the stop, so the server can still write to its standard output
    // while shutting down.
    if (stdoutFd_ >= 0)
        ::close(stdoutFd_);
}

// Asks with SIGTERM, waits up to 30 seconds and then kills. Returns the exit status, or -1 if the
// child died by a signal, had to be killed or was not running.
int ServerProcess::stop()
{
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    bool exited = false;
    int status = waitBounded(pid_, std::chrono::seconds(30), &exited);
    if (!exited) {
        ::kill(pid_, SIGKILL);
        // The second wait collects the killed child, which would otherwise remain as a zombie.
        waitBounded(pid_, std::chrono::seconds(10));
        status = -1;
    }
    // Clearing the pid makes a second stop do nothing, so a pid reused by another process is not
    // signalled.
    pid_ = -1;
    return status;
}

// SIGKILL cannot be caught, so the server gets no chance to flush or shut down in order, as in a
// crash.
void ServerProcess::kill9()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitBounded(pid_, std::chrono::seconds(10));
    pid_ = -1;
}

std::size_t residentBytes(pid_t pid)
{
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    // No such line, as when the process is gone, gives 0.
    return 0;
}

namespace {

CommandResult runBounded(const std::string& binary, const std::vector<std::string>& arguments, const std::string& input)
{
    TempDir dir;
    const auto outPath = dir.file("out");
    const auto errPath = dir.file("err");
    const auto inPath = dir.file("in");
    std::ofstream(inPath, std::ios::binary) << input;
    // Output goes to files, not pipes: nobody reads while the child runs, and a full pipe would
    // block it until the time limit.
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawnProgram(binary, arguments, outFd, errFd, inPath);
    ::close(outFd);
    ::close(errFd);
    CommandResult result;
    if (pid < 0)
        return result;
    bool exited = false;
    result.exitCode = waitBounded(pid, std::chrono::seconds(30), &exited);
    if (!exited) {
        ::kill(pid, SIGKILL);
        waitBounded(pid, std::chrono::seconds(10));
    }
    // Read once the wait is over, so a command that was killed still returns what it had written.
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

} // namespace

CommandResult runServerCommand(const std::vector<std::string>& arguments, const std::string& input)
{
    return runBounded(serverBinary(), arguments, input);
}

CommandResult runProgram(const std::vector<std::string>& arguments)
{
    // The first argument is the program's path, so the list must not be empty.
    return runBounded(arguments.front(), std::vector<std::string>(arguments.begin() + 1, arguments.end()), {});
}

// The script writes the cluster's URL as the first line of the state file, and the later commands
// find the cluster through that same file.
OwnCluster::OwnCluster() : state_(dir_.file("cluster.state"))
{
    const auto started = runProgram({clusterScript(), "start", state_});
    if (started.exitCode != 0)
        throw std::runtime_error("the test cluster did not start: " + started.err);
    std::ifstream file(state_);
    std::getline(file, url_);
}

// This body runs before dir_ is destroyed, so the state file still exists when the script reads
// it.
OwnCluster::~OwnCluster() { runProgram({clusterScript(), "stop", state_}); }

// A failed ASSERT returns from this method only; the calling test goes on with the failure
// recorded.
void OwnCluster::halt() const { ASSERT_EQ(runProgram({clusterScript(), "halt", state_}).exitCode, 0); }

void OwnCluster::resume() const { ASSERT_EQ(runProgram({clusterScript(), "resume", state_}).exitCode, 0); }

} // namespace zorvane::server::testing
