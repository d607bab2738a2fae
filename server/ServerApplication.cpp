#include "ServerApplication.hpp"

#include "http/BuiltinAssets.hpp"
#include "http/HttpServer.hpp"
#include "http/StaticFiles.hpp"
#include "store/SqliteDatabase.hpp"

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <thread>

namespace zorvane::server {

std::size_t ioThreadsFor(const Settings& settings)
{
    return settings.ioThreads > 0 ? static_cast<std::size_t>(settings.ioThreads)
                                  : std::max(1u, std::thread::hardware_concurrency());
}

ServerApplication::ServerApplication(Settings settings, DayClock clock, std::unique_ptr<SqliteStore> store)
    : settings_(std::move(settings)), clock_(std::move(clock)), store_(std::move(store)),
      log_(settings_.logRequests), router_(metrics_, log_),
      routes_(EndpointContext{*store_, settings_, clock_, publicAddress_, metrics_})
{
    routes_.addTo(router_);
    metrics_.addSource([store = store_.get()] {
        return fmt::format("# HELP zorvane_store_commits_total Commits of the group-commit writer.\n"
                           "# TYPE zorvane_store_commits_total counter\n"
                           "zorvane_store_commits_total {}\n"
                           "# HELP zorvane_store_writes_total Changes run by the writer (committed or refused).\n"
                           "# TYPE zorvane_store_writes_total counter\n"
                           "zorvane_store_writes_total {}\n"
                           "# HELP zorvane_store_healthy 1 while the store keeps what it acknowledges, 0 once it cannot.\n"
                           "# TYPE zorvane_store_healthy gauge\n"
                           "zorvane_store_healthy {}\n",
                           store->commitCount(), store->writeCount(), store->health().healthy ? 1 : 0);
    });
    router_.serveStatic("/static/", std::make_shared<StaticFiles>(settings_.staticDir, builtinAssets()));
    if (!settings_.publicUrl.empty()) {
        std::string base = settings_.publicUrl;
        while (base.ends_with('/'))
            base.pop_back();
        publicAddress_.set(base);
    }
}

ServerApplication::~ServerApplication() { close(); }

void ServerApplication::close()
{
    if (store_)
        store_->close();
}

Result<std::unique_ptr<ServerApplication>> ServerApplication::open(const Settings& settings,
                                                                   std::shared_ptr<const Clock> clock)
{
    using Opened = Result<std::unique_ptr<ServerApplication>>;
    if (auto valid = validateSettings(settings); !valid)
        return Opened::fail(valid.failure(), valid.message());
    auto zone = TimeZone::parse(settings.timeZone);
    if (!zone)
        return Opened::fail(Failure::invalid, fmt::format("unknown time zone \"{}\"", settings.timeZone));
    const auto path = *sqlitePathOf(settings.database);
    std::error_code error;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    std::unique_ptr<SqliteStore> store;
    try {
        SqliteStoreOptions options;
        options.path = path;
        options.batchLimit = static_cast<std::size_t>(settings.writerBatchLimit);
        options.queueLimit = static_cast<std::size_t>(settings.writerQueueLimit);
        // Reads run on the I/O threads; a few more for anything else that reads.
        options.readers = ioThreadsFor(settings) + 2;
        options.walLimitBytes = settings.walLimitBytes;
        store = std::make_unique<SqliteStore>(options);
    } catch (const SqliteError& failure) {
        return Opened::fail(Failure::internal, failure.what());
    }
    return Opened::success(std::unique_ptr<ServerApplication>(
        new ServerApplication(settings, DayClock(std::move(clock), std::move(*zone)), std::move(store))));
}

namespace {

std::string baseUrlOf(const boost::asio::ip::tcp::endpoint& bound)
{
    const auto address = bound.address();
    if (address.is_v6())
        return fmt::format("http://[{}]:{}", address.to_string(), bound.port());
    return fmt::format("http://{}:{}", address.to_string(), bound.port());
}

} // namespace

int runServer(const Settings& settings)
{
    auto listen = parseListenAddress(settings.listen);
    if (!listen) {
        spdlog::error("{}", listen.message());
        return 2;
    }
    auto opened = ServerApplication::open(settings, std::make_shared<SystemClock>());
    if (!opened) {
        spdlog::error("{}", opened.message());
        return opened.failure() == Failure::invalid ? 2 : 1;
    }
    auto& app = *opened.value();

    const std::size_t threads = ioThreadsFor(settings);
    HttpServerOptions options;
    options.listen = listen.value();
    options.ioThreads = threads;
    options.readTimeout = std::chrono::seconds(settings.readTimeoutSeconds);
    options.maxConnectionsPerAddress = static_cast<std::size_t>(settings.maxConnectionsPerAddress);
    options.limitLoopback = settings.limitLoopbackConnections;
    HttpServer server(app.router(), options);
    auto bound = server.open();
    if (!bound) {
        spdlog::error("{}", bound.message());
        return 1;
    }
    const std::string base = baseUrlOf(bound.value());
    if (settings.publicUrl.empty())
        app.setPublicBaseUrl(base);

    boost::asio::signal_set signals(server.context(), SIGINT, SIGTERM);
    signals.async_wait([&server](const boost::system::error_code& error, int signal) {
        if (error)
            return;
        spdlog::info("signal {}: finishing the requests in hand", signal);
        server.stop();
    });

    std::fprintf(stdout, "listening on %s\n", base.c_str());
    std::fflush(stdout);
    spdlog::info("serving {} with {} I/O threads, database {}", base, threads, settings.database);

    server.run();
    app.close();
    spdlog::info("stopped; every accepted change is committed");
    return 0;
}

} // namespace zorvane::server
