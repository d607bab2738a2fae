// Simulated players against a running zorvane-server (or a balancer in front
// of several). Two kinds of load:
//
//   play  the app's own request pattern: the start-up burst of a first run (the
//         profile is refused, created and fetched again) or of a returning player,
//         then spins, lucky spins, scratches, quiz answers, daily and watch rewards
//         with a person's think times, a new session when one ends;
//   sync  random coin syncs (1 to 500 coins) at a steady pace, every answer
//         written to a journal so a checker can compare it with the database.
//
// Each player is one coroutine with its own keep-alive connection(s); a request
// that is not answered within --timeout is counted as hung and its connection
// closed. Nothing is ever retried: the wire cannot tell a retried coin sync
// from a new one. Prints one RESULT line (latency over every request) and,
// per endpoint, one ENDPOINT line.
#include <boost/asio.hpp>

#include <CLI/CLI.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string mode = "play";
    int players = 100;
    double seconds = 30;
    int threads = 2;
    double thinkMin = 5;
    double thinkMax = 15;
    double firstRunShare = 0.2;
    double timeoutSeconds = 10;
    double warmupSeconds = 0;
    std::string prefix = "load";
    std::string journal;
    // Connections spread over N consecutive source addresses from `source`: one
    // address pair has only about 28,000 ports.
    std::string source;
    int sources = 1;
};

std::int64_t wallMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<long long> integerOf(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// status > 0: the HTTP status; 0: the connection failed; -1: no answer within the deadline.
struct Answer {
    int status = 0;
    std::string body;
    bool ok() const { return status == 200; }
};

// What one thread saw; merged at the end.
struct Tally {
    std::vector<std::uint32_t> micros;
    std::map<std::string, std::vector<std::uint32_t>> microsByEndpoint;
    std::map<int, std::uint64_t> byStatus;
    std::uint64_t measured = 0;
    std::string journal;
    std::uint64_t sessions = 0;
    std::uint64_t firstRuns = 0;
};

class Connection {
public:
    Connection(asio::any_io_executor executor, tcp::endpoint server, std::optional<asio::ip::address> local,
               std::chrono::milliseconds timeout)
        : socket_(executor), server_(server), local_(local), timeout_(timeout)
    {
    }

    void close()
    {
        boost::system::error_code ignored;
        socket_.close(ignored);
        buffer_.clear();
    }

    awaitable<Answer> exchange(const std::string& request)
    {
        auto executor = co_await asio::this_coro::executor;
        asio::steady_timer deadline(executor, timeout_);
        auto expired = std::make_shared<bool>(false);
        deadline.async_wait([this, expired](boost::system::error_code error) {
            if (error)
                return;
            *expired = true;
            boost::system::error_code ignored;
            socket_.close(ignored);
        });
        try {
            if (socket_.is_open() && closedByPeer())
                close();
            if (!socket_.is_open()) {
                buffer_.clear();
                socket_.open(tcp::v4());
                if (local_) {
                    // The port is chosen at connect, from the whole 4-tuple: bound
                    // first, the kernel would search for a port no socket of that
                    // address holds, slower with every connection in TIME_WAIT.
                    const int one = 1;
                    ::setsockopt(socket_.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
                    socket_.bind(tcp::endpoint(*local_, 0));
                }
                co_await socket_.async_connect(server_, use_awaitable);
                socket_.set_option(tcp::no_delay(true));
            }
            co_await asio::async_write(socket_, asio::buffer(request), use_awaitable);
            const auto headerEnd = co_await asio::async_read_until(socket_, asio::dynamic_buffer(buffer_), "\r\n\r\n",
                                                                   use_awaitable);
            Answer answer;
            std::size_t length = 0;
            bool closeAfter = false;
            parseHeader(std::string_view(buffer_).substr(0, headerEnd), answer.status, length, closeAfter);
            while (buffer_.size() < headerEnd + length)
                co_await asio::async_read(socket_, asio::dynamic_buffer(buffer_), asio::transfer_at_least(1),
                                          use_awaitable);
            answer.body = buffer_.substr(headerEnd, length);
            buffer_.erase(0, headerEnd + length);
            deadline.cancel();
            if (closeAfter || *expired)
                close();
            co_return answer;
        } catch (const boost::system::system_error&) {
        }
        deadline.cancel();
        close();
        co_return Answer{*expired ? -1 : 0, {}};
    }

private:
    // A kept connection that the server has closed meanwhile (its idle timeout)
    // is found before a request is sent on it, as an HTTP client's connection
    // cache does: nothing was sent, so opening a new one is no retry.
    bool closedByPeer()
    {
        char byte = 0;
        const auto got = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    static void parseHeader(std::string_view header, int& status, std::size_t& length, bool& closeAfter)
    {
        status = 0;
        if (header.size() > 12)
            status = static_cast<int>(integerOf(header.substr(9, 3)).value_or(0));
        std::size_t at = header.find("\r\n");
        while (at != std::string_view::npos && at + 2 < header.size()) {
            const auto next = header.find("\r\n", at + 2);
            auto line = header.substr(at + 2, next == std::string_view::npos ? std::string_view::npos : next - at - 2);
            std::string lower(line);
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lower.starts_with("content-length:"))
                length = static_cast<std::size_t>(integerOf(std::string_view(lower).substr(15).substr(
                                                      lower.find_first_not_of(' ', 15) - 15))
                                                      .value_or(0));
            else if (lower.starts_with("connection:") && lower.find("close") != std::string::npos)
                closeAfter = true;
            at = next;
        }
    }

    tcp::socket socket_;
    tcp::endpoint server_;
    std::optional<asio::ip::address> local_;
    std::chrono::milliseconds timeout_;
    std::string buffer_;
};

// The turns one player has left, as the server last answered them.
struct Turns {
    long long spin = 0, lucky = 0, scratch = 0, daily = 0, math = 0, watch = 0;
};

class Player {
public:
    Player(asio::any_io_executor executor, const Options& options, tcp::endpoint server,
           std::optional<asio::ip::address> local, Tally& tally, Clock::time_point measureFrom, Clock::time_point end,
           std::uint64_t seed, int index)
        : executor_(executor), options_(options), tally_(tally), measureFrom_(measureFrom), end_(end), random_(seed),
          index_(index)
    {
        const auto timeout = std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
        for (auto& lane : lanes_)
            lane = std::make_unique<Connection>(executor, server, local, timeout);
    }

    awaitable<void> run()
    {
        if (options_.mode == "sync")
            co_await syncAtRandom();
        else
            co_await play();
    }

private:
    static constexpr std::size_t kLanes = 4;  // the start-up burst runs on parallel connections, as the app's does

    awaitable<void> syncAtRandom()
    {
        identifier_ = options_.prefix + "-device-" + std::to_string(index_);
        co_await pause(uniform(0, options_.thinkMax));
        const auto loggedIn = co_await login();
        if (!loggedIn)
            co_return;
        while (Clock::now() < end_) {
            co_await pause(uniform(options_.thinkMin, options_.thinkMax));
            if (Clock::now() >= end_)
                break;
            co_await sync(static_cast<int>(uniform(1, 500.999)));
        }
    }

    awaitable<void> play()
    {
        // Players start spread over the first think period, as people open the app.
        co_await pause(uniform(0, options_.thinkMax));
        int generation = 0;
        while (Clock::now() < end_) {
            // A new device (a first run) or the same one again (a returning player).
            if (generation == 0 || uniform(0, 1) < options_.firstRunShare)
                identifier_ = options_.prefix + "-" + std::to_string(index_) + "-" + std::to_string(generation) +
                              "-device";
            ++generation;
            ++tally_.sessions;
            co_await startUp();
            const int actions = static_cast<int>(uniform(8, 25));
            for (int i = 0; i < actions && Clock::now() < end_; ++i) {
                const double think = uniform(options_.thinkMin, options_.thinkMax);
                if (think > 10)
                    closeAll();  // the server closes a connection idle past its read timeout
                co_await pause(think);
                if (Clock::now() >= end_)
                    break;
                co_await oneActivity();
            }
            closeAll();
            co_await pause(uniform(options_.thinkMin, options_.thinkMax));  // the app closed, another opens
        }
    }

    using Requests = std::vector<std::pair<std::string, std::string>>;

    // What the app asks for at start: the player's numbers and the screens' content.
    static const Requests& startUpBurst()
    {
        static const Requests burst = {
            {"FacebookAdUnits.php", "GET"}, {"ShareLink.php", "GET"},      {"PrivacyLink.php", "GET"},
            {"Notification.php", "GET"},    {"dailylinks.php", "GET"},     {"gamedailybanner.php", "GET"},
            {"homeBannerLink.php", "GET"},  {"bannersRefer.php", "GET"},   {"hidez.php", "-"},
            {"TopText.php", "GET"},         {"TopBannerImage.php", "GET"}, {"time.php", "GET"},
            {"/Share/Joined.php", "-ip="},  {"SyncCoin.php", "CoinA=0"},   {"Spin.php", ""},
            {"Scratch.php", ""},            {"LuckyFetch.php", ""},        {"Daily.php", ""},
            {"Math.php", "Turn=0"},         {"seen.php", ""},              {"FetchDay.php", ""},
            {"impression.php", ""},
        };
        return burst;
    }

    static Requests both(std::string first, std::string firstFields, std::string second, std::string secondFields)
    {
        Requests requests;
        requests.emplace_back(std::move(first), std::move(firstFields));
        requests.emplace_back(std::move(second), std::move(secondFields));
        return requests;
    }

    // The public address (a blocking fetch), the login, then every start-up
    // fetch under way together over the lanes.
    awaitable<void> startUp()
    {
        co_await call("/Share/myIP.php", "GET");
        const auto firstRun = co_await login();
        if (!firstRun)
            co_return;
        const auto& burst = startUpBurst();
        co_await together(burst);
        if (*firstRun)
            ++tally_.firstRuns;
        // The ad-unit answer re-reads the balance twice.
        co_await sync(0);
        co_await sync(0);
    }

    // Whether the device was new (its profile refused, then created); none when the login failed.
    awaitable<std::optional<bool>> login()
    {
        bool created = false;
        auto profile = co_await call("FetchProfile.php", "");
        if (profile.status >= 400 && profile.status < 500) {
            created = true;
            auto creation = co_await call("CreateProfile.php", "Day=x");
            if (!creation.ok())
                co_return std::nullopt;
            profile = co_await call("FetchProfile.php", "");
        }
        if (!profile.ok())
            co_return std::nullopt;
        readProfile(profile.body);
        co_return created;
    }

    awaitable<void> oneActivity()
    {
        // Weights: the wheel is what people come for; the quiz and the watch reward take longest.
        static constexpr std::array<int, 6> weights = {30, 15, 20, 15, 5, 15};
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        switch (pick(random_)) {
        case 0: co_await chance("Spin.php", "SpinStore.php", turns_.spin, 1.6, 100); break;
        case 1: co_await chance("LuckyFetch.php", "LuckySpin.php", turns_.lucky, 1.6, 100); break;
        case 2: co_await chance("Scratch.php", "ScratchStore.php", turns_.scratch, 3.0, 50); break;
        case 3: co_await quiz(); break;
        case 4: co_await chance("Daily.php", "DailyStore.php", turns_.daily, 1.0, -50); break;
        default: co_await watch(); break;
        }
    }

    // Open the screen (its turn fetch), press, wait for the animation, then the
    // prize and the used turn leave together.
    awaitable<void> chance(const char* fetch, const char* store, long long& turns, double animation, int prize)
    {
        readCount(co_await call(fetch, ""), turns);
        co_await pause(uniform(1, 3));
        if (turns <= 0)
            co_return;  // the limit panel shows; nothing is sent
        co_await pause(animation);
        const int coins = prize < 0 ? -prize : static_cast<int>(uniform(0, prize + 0.999));
        auto answers = co_await together(both("SyncCoin.php", "CoinA=" + std::to_string(coins), store, ""));
        readCount(answers[1], turns);
    }

    awaitable<void> quiz()
    {
        readCount(co_await call("Math.php", "Turn=0"), turns_.math);
        const int questions = static_cast<int>(uniform(2, 6));
        for (int q = 0; q < questions && turns_.math > 0 && Clock::now() < end_; ++q) {
            co_await pause(uniform(3, 8));  // reading and typing the answer
            const int coins = uniform(0, 1) < 0.7 ? static_cast<int>(uniform(1, 20.999)) : 0;
            auto answers = co_await together(both("Math.php", "Turn=1", "SyncCoin.php", "CoinA=" + std::to_string(coins)));
            readCount(answers[0], turns_.math);
        }
    }

    awaitable<void> watch()
    {
        readCount(co_await call("WatchAndWin.php", ""), turns_.watch);
        co_await pause(uniform(1, 3));
        if (turns_.watch <= 0)
            co_return;
        readCount(co_await call("WatchWinDecrease.php", ""), turns_.watch);
        co_await pause(uniform(15, 30));  // the video
        co_await sync(10);
        co_await sync(0);
    }

    awaitable<Answer> sync(int coins) { co_return co_await call("SyncCoin.php", "CoinA=" + std::to_string(coins)); }

    // Requests that leave together, one lane each (a lane runs its share in order); answers in the given order.
    awaitable<std::vector<Answer>> together(const Requests& requests)
    {
        std::vector<Answer> answers(requests.size());
        auto remaining = std::make_shared<std::size_t>(std::min(kLanes, requests.size()));
        asio::steady_timer allDone(executor_, std::chrono::hours(24));
        for (std::size_t lane = 0; lane < *remaining; ++lane) {
            asio::co_spawn(
                executor_,
                [this, lane, &requests, &answers, remaining, &allDone]() -> awaitable<void> {
                    for (std::size_t i = lane; i < requests.size(); i += kLanes)
                        answers[i] = co_await call(requests[i].first, requests[i].second, lane);
                    if (--*remaining == 0)
                        allDone.cancel();
                },
                asio::detached);
        }
        boost::system::error_code ignored;
        co_await allDone.async_wait(asio::redirect_error(use_awaitable, ignored));
        // The extra connections are not kept: a player idles on one, as the app's connection cache does.
        for (std::size_t lane = 1; lane < kLanes; ++lane)
            lanes_[lane]->close();
        co_return answers;
    }

    // endpoint: a file of the backend, or a whole path ("/Share/...").
    // fields: "" (only Email), "Name=value&..." after Email, "-Name=value..." without Email, or "GET".
    awaitable<Answer> call(const std::string& endpoint, const std::string& fields, std::size_t lane = 0)
    {
        const std::string path = endpoint.starts_with('/') ? endpoint : "/zorvane2/NewDesign/" + endpoint;
        std::string request;
        if (fields == "GET") {
            request = "GET " + path + " HTTP/1.1\r\nHost: zorvane\r\n\r\n";
        } else {
            std::string body;
            if (fields.starts_with('-'))
                body = fields.substr(1);
            else
                body = "Email=" + identifier_ + (fields.empty() ? "" : "&" + fields);
            request = "POST " + path + " HTTP/1.1\r\nHost: zorvane\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        const auto sentWall = wallMillis();
        const auto sent = Clock::now();
        Answer answer = co_await lanes_[lane]->exchange(request);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
        if (sent >= measureFrom_) {
            const auto micros = static_cast<std::uint32_t>(std::min<long long>(took, UINT32_MAX));
            tally_.micros.push_back(micros);
            tally_.microsByEndpoint[endpoint].push_back(micros);
            ++tally_.byStatus[answer.status];
            ++tally_.measured;
        }
        if (!options_.journal.empty() && endpoint == "SyncCoin.php") {
            const auto coins = fields.substr(fields.find('=') + 1);
            tally_.journal += std::to_string(sentWall) + ' ' + std::to_string(sentWall + took / 1000) + ' ' +
                              std::to_string(answer.status) + ' ' + identifier_ + ' ' + coins + '\n';
        }
        co_return answer;
    }

    void readProfile(const std::string& body)
    {
        // coins|spin|scratch|daily|math
        std::vector<long long> values;
        std::size_t start = 0;
        while (start <= body.size()) {
            const auto bar = std::min(body.find('|', start), body.size());
            values.push_back(integerOf(std::string_view(body).substr(start, bar - start)).value_or(0));
            start = bar + 1;
        }
        if (values.size() >= 5) {
            turns_.spin = values[1];
            turns_.scratch = values[2];
            turns_.daily = values[3];
            turns_.math = values[4];
        }
    }

    static void readCount(const Answer& answer, long long& into)
    {
        if (answer.ok() || answer.status == 409)
            if (const auto value = integerOf(answer.body))
                into = *value;
    }

    void closeAll()
    {
        for (auto& lane : lanes_)
            lane->close();
    }

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

    awaitable<void> pause(double seconds)
    {
        asio::steady_timer timer(executor_, std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
        const auto left = end_ - Clock::now();
        if (left < timer.expiry() - Clock::now())
            timer.expires_after(std::max(left, Clock::duration::zero()));
        co_await timer.async_wait(use_awaitable);
    }

    asio::any_io_executor executor_;
    const Options& options_;
    Tally& tally_;
    Clock::time_point measureFrom_;
    Clock::time_point end_;
    std::mt19937_64 random_;
    int index_;
    std::string identifier_;
    Turns turns_;
    std::array<std::unique_ptr<Connection>, kLanes> lanes_;
};

double percentile(std::vector<std::uint32_t>& values, double share)
{
    if (values.empty())
        return 0;
    const auto at = std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at] / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app{"Simulated players against zorvane-server"};
    app.add_option("--host", options.host, "server or balancer address");
    app.add_option("--port", options.port);
    app.add_option("--mode", options.mode, "play (the app's pattern) or sync (random coin syncs, journaled)")
        ->check(CLI::IsMember({"play", "sync"}));
    app.add_option("--players", options.players, "concurrent players")->check(CLI::Range(1, 1000000));
    app.add_option("--seconds", options.seconds, "how long the load runs");
    app.add_option("--warmup", options.warmupSeconds, "seconds at the start left out of the latency figures");
    app.add_option("--threads", options.threads)->check(CLI::Range(1, 64));
    app.add_option("--think-min", options.thinkMin, "shortest pause between a player's actions, seconds");
    app.add_option("--think-max", options.thinkMax, "longest pause between a player's actions, seconds");
    app.add_option("--first-run-share", options.firstRunShare, "share of sessions that are a device's first run");
    app.add_option("--timeout", options.timeoutSeconds, "a request unanswered this long counts as hung");
    app.add_option("--prefix", options.prefix, "device identifiers start with this");
    app.add_option("--journal", options.journal, "file for one line per coin sync: sent_ms done_ms status device coins");
    app.add_option("--source", options.source, "first source address (default: the system's choice)");
    app.add_option("--sources", options.sources, "spread connections over this many addresses from --source")
        ->check(CLI::Range(1, 250));
    CLI11_PARSE(app, argc, argv);

    const tcp::endpoint server(asio::ip::make_address(options.host), static_cast<unsigned short>(options.port));
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long long>(options.seconds * 1000));
    const auto measureFrom = start + std::chrono::milliseconds(static_cast<long long>(options.warmupSeconds * 1000));

    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<Tally> tallies(static_cast<std::size_t>(options.threads));
    std::vector<std::unique_ptr<Player>> players;
    std::random_device entropy;
    for (int t = 0; t < options.threads; ++t)
        contexts.push_back(std::make_unique<asio::io_context>(1));
    for (int i = 0; i < options.players; ++i) {
        const auto t = static_cast<std::size_t>(i % options.threads);
        std::optional<asio::ip::address> local;
        if (!options.source.empty())
            local = asio::ip::make_address_v4(asio::ip::make_address_v4(options.source).to_uint() +
                                              static_cast<unsigned>(i % options.sources));
        players.push_back(std::make_unique<Player>(contexts[t]->get_executor(), options, server, local, tallies[t],
                                                   measureFrom, end, (std::uint64_t{entropy()} << 32) ^ entropy(), i + 1));
        asio::co_spawn(*contexts[t], players.back()->run(), asio::detached);
    }
    std::vector<std::thread> threads;
    for (auto& context : contexts)
        threads.emplace_back([&context] { context->run(); });
    for (auto& thread : threads)
        thread.join();

    Tally all;
    for (auto& tally : tallies) {
        all.micros.insert(all.micros.end(), tally.micros.begin(), tally.micros.end());
        for (auto& [endpoint, micros] : tally.microsByEndpoint)
            all.microsByEndpoint[endpoint].insert(all.microsByEndpoint[endpoint].end(), micros.begin(), micros.end());
        for (const auto& [status, count] : tally.byStatus)
            all.byStatus[status] += count;
        all.measured += tally.measured;
        all.sessions += tally.sessions;
        all.firstRuns += tally.firstRuns;
        all.journal += tally.journal;
    }
    if (!options.journal.empty()) {
        std::ofstream out(options.journal);
        out << all.journal;
    }
    const double measuredSeconds = std::max(0.001, options.seconds - options.warmupSeconds);
    std::string statuses;
    for (const auto& [status, count] : all.byStatus)
        statuses += (statuses.empty() ? "" : ",") + std::to_string(status) + ":" + std::to_string(count);
    const double maxMs = all.micros.empty() ? 0 : *std::max_element(all.micros.begin(), all.micros.end()) / 1000.0;
    std::printf("RESULT players=%d requests=%llu per_second=%.0f p50_ms=%.2f p99_ms=%.2f max_ms=%.1f sessions=%llu "
                "first_runs=%llu statuses=%s\n",
                options.players, static_cast<unsigned long long>(all.measured),
                static_cast<double>(all.measured) / measuredSeconds, percentile(all.micros, 0.5),
                percentile(all.micros, 0.99), maxMs, static_cast<unsigned long long>(all.sessions),
                static_cast<unsigned long long>(all.firstRuns), statuses.c_str());
    for (auto& [endpoint, micros] : all.microsByEndpoint)
        std::printf("ENDPOINT %s requests=%zu p99_ms=%.2f\n", endpoint.c_str(), micros.size(),
                    percentile(micros, 0.99));
    return 0;
}
