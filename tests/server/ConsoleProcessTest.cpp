/*
 * Runs the server as a process of its own with the console on a second loopback port, runs
 * operator commands as further processes, and checks what both ports answer and what the log
 * contains. Commands and server meet only in the SQLite file, so an account added or removed by a
 * command must take effect in the running server through that file. The log is searched after the
 * server has stopped, when its last lines are written.
 */
#include "support/TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvane::server {
namespace {

using testing::Answer;
using testing::CommandResult;
using testing::form;
using testing::HttpClient;
using testing::runServerCommand;
using testing::ServerProcess;
using testing::TempDir;

// Binding with the port left at 0 makes the kernel choose an unused one, which getsockname reads
// back. The port is not reserved once the socket is closed, so ask for it right before the server
// starts.
unsigned short freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A file that cannot be opened reads as empty text. The password search relies on this, since the
// "-wal" file need not exist.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the name=value part before the first semicolon, which is what a Cookie header sends back.
// Without the header the result is empty; the lookup uses the lower-case name.
std::string cookieFrom(const Answer& answer)
{
    const auto found = answer.headers.find("set-cookie");
    return found == answer.headers.end() ? std::string() : found->second.substr(0, found->second.find(';'));
}

// Needs name directly before value in the tag and a token in lower-case hex; a page without such a
// field gives an empty string.
std::string csrfOf(const std::string& page)
{
    static const std::regex field(R"re(name="csrf" value="([0-9a-f]+)")re");
    std::smatch match;
    return std::regex_search(page, match, field) ? match[1].str() : std::string();
}

// The console on its own address, operator accounts from the command line,
// and what reaches the log.
class ConsoleProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        adminPort = freePort();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the server reads it.
        std::ofstream(dir.file("server.toml")) << "io_threads = 2\nadmin_listen = \"127.0.0.1:" << adminPort << "\"\n";
        server = std::make_unique<ServerProcess>(databasePath, std::vector<std::string>{"--config", dir.file("server.toml")},
                                                 logPath);
        ASSERT_TRUE(server->started()) << fileText(logPath);
    }

    // Wraps the words, so {"operator", "list"} runs as admin operator list --database
    // sqlite:<path>. The input carries the password line that an add reads.
    CommandResult admin(std::vector<std::string> words, const std::string& input = {})
    {
        words.insert(words.begin(), "admin");
        words.push_back("--database");
        words.push_back("sqlite:" + databasePath);
        return runServerCommand(words, input);
    }

    // Fetches the form first, because its cookie and its hidden token have to come back together
    // in the POST.
    Answer logIn(HttpClient& client, const std::string& password)
    {
        const auto form_ = client.get("/admin/login");
        const auto loginCookie = cookieFrom(form_);
        return client.request("POST", "/admin/login",
                              form({{"name", "alice"}, {"password", password}, {"csrf", csrfOf(form_.body)}}),
                              {{"Cookie", loginCookie}, {"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // Declared first because the paths below are built from it; being destroyed last, it also
    // outlives the server process that works in it.
    TempDir dir;
    const std::string databasePath = dir.file("zorvane.db");
    const std::string logPath = dir.file("server.log");
    unsigned short adminPort = 0;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(ConsoleProcess, OperatorsAreAddedListedAndRemovedFromTheCommandLine)
{
    const std::string password = "an operator's long passphrase";
    EXPECT_EQ(admin({"operator", "add", "alice"}, password + "\n").exitCode, 0);
    const auto again = admin({"operator", "add", "alice"}, password + "\n");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists"), std::string::npos);
    // Bob is refused three times: too short a password, no password at all, and a blank in the
    // name. The listing below must not show him.
    EXPECT_EQ(admin({"operator", "add", "bob"}, "short\n").exitCode, 1);
    EXPECT_EQ(admin({"operator", "add", "bob"}, "").exitCode, 1);
    EXPECT_EQ(admin({"operator", "add", "bob smith"}, password + "\n").exitCode, 1);
    const auto listed = admin({"operator", "list"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.out.starts_with("alice\t")) << listed.out;
    EXPECT_EQ(listed.out.find("bob"), std::string::npos);
    // Only the hash is kept: the password is in no file of the database.
    for (const auto* suffix : {"", "-wal"})
        EXPECT_EQ(fileText(databasePath + suffix).find(password), std::string::npos) << suffix;
    EXPECT_EQ(admin({"operator", "remove", "nobody"}).exitCode, 1);
    EXPECT_EQ(admin({"operator", "remove", "alice"}).exitCode, 0);
    EXPECT_EQ(admin({"operator", "list"}).out, "");
    // On a mistyped path nothing is created.
    EXPECT_EQ(runServerCommand({"admin", "operator", "list", "--database", "sqlite:" + dir.file("typo.db")}).exitCode, 2);
}

TEST_F(ConsoleProcess, TheConsoleListensOnlyOnItsOwnAddressAndLogsNoSecret)
{
    const std::string password = "an operator's long passphrase";
    const std::string wrong = "hunter2-guess-of-an-attacker";
    ASSERT_EQ(admin({"operator", "add", "alice"}, password + "\n").exitCode, 0);

    HttpClient publicPort(server->port());
    EXPECT_EQ(publicPort.get("/admin/login").status, 404);
    EXPECT_EQ(publicPort.get("/admin/").status, 404);

    HttpClient console(adminPort);
    // The wrong password goes through the real form, so it had its chance to reach the log that is
    // searched at the end.
    EXPECT_EQ(logIn(console, wrong).status, 401);
    const auto good = logIn(console, password);
    ASSERT_EQ(good.status, 303);
    const auto session = cookieFrom(good);
    ASSERT_TRUE(session.starts_with("zorvane_console=")) << session;
    const auto dashboard = console.request("GET", "/admin/", "", {{"Cookie", session}});
    EXPECT_EQ(dashboard.status, 200);
    const auto csrf = csrfOf(dashboard.body);
    ASSERT_FALSE(csrf.empty());
    // The app's endpoints are not on the console's address; its front page leads to the console.
    EXPECT_EQ(console.get("/zorvane2/NewDesign/TopText.php").status, 404);
    const auto front = console.get("/");
    EXPECT_EQ(front.status, 200);
    EXPECT_NE(front.body.find("<a href=\"/admin/\">"), std::string::npos) << front.body;
    EXPECT_EQ(publicPort.get("/").body.find("/admin/"), std::string::npos);

    // Removing the account ends its session at once.
    ASSERT_EQ(admin({"operator", "remove", "alice"}).exitCode, 0);
    EXPECT_EQ(console.request("GET", "/admin/", "", {{"Cookie", session}}).status, 303);

    // Stopping comes before reading, so that the text includes what is written during shutdown.
    const int stopped = server->stop();
    const auto log = fileText(logPath);
    EXPECT_EQ(stopped, 0) << log;  // a sanitizer's report at exit lands in the log
    EXPECT_NE(log.find("failed login for operator alice"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /admin/login 200"), std::string::npos) << log;
    // The cookie's name is cut off, because only its value is secret: "zorvane_console=ab12" is
    // searched for as "ab12".
    for (const auto& secret : {password, wrong, session.substr(session.find('=') + 1), csrf})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

} // namespace
} // namespace zorvane::server
