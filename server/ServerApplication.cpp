/*
 * Builds the server's parts around one store and runs them behind sockets until a signal arrives.
 * open() checks the settings, opens the store and hands both to the constructor, which wires
 * endpoints, metrics and the console into the routers. runServer puts an HttpServer in front of
 * each router in use and blocks in run(). Order matters at both ends: the public address is set
 * before requests are served, and the store closes after the serving threads are done.
 */
#include "ServerApplication.hpp"

#include "http/BuiltinAssets.hpp"
#include "http/HttpServer.hpp"
#include "http/StaticFiles.hpp"
#include "store/ReadsAfterWrites.hpp"
#include "store/StoreFactory.hpp"

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <thread>

namespace zorvane::server {

// The parameters are moved from here, so the body reads settings_ and store_. Members are built in
// the header's order, which puts routes_ after the store, controls, metrics and public address it
// is handed.
ServerApplication::ServerApplication(Settings settings, DayClock clock, std::unique_ptr<Store> store)
    : settings_(std::move(settings)), clock_(std::move(clock)),
      store_(std::make_unique<ReadsAfterWrites>(std::move(store))),
      controls_(*store_, settings_, clock_), log_(settings_.logRequests), router_(metrics_, log_),
      adminRouter_(metrics_, log_), routes_(EndpointContext{*store_, settings_, clock_, publicAddress_, metrics_, controls_})
{
    routes_.addTo(router_);
    metrics_.addSource([this] { return controls_.renderMetrics(); });
    metrics_.addSource([store = store_.get()] {
        return store->metricsText() +
               fmt::format("# HELP zorvane_store_healthy 1 while the store keeps what it acknowledges, 0 once it "
                           "cannot.\n# TYPE zorvane_store_healthy gauge\nzorvane_store_healthy {}\n",
                           store->health().healthy ? 1 : 0);
    });
    console_ = std::make_unique<Console>(ConsoleOptions{
        [url = settings_.database]() -> std::unique_ptr<OperatorStore> {
            // As the server opens it (creating or migrating the schema): a
            // console that opens late, after the database was away, needs the same.
            auto opened = openOperatorStore(url, true);
            // The opener's return type has no place for an error, so a failed open becomes an
            // exception carrying the store's message.
            if (!opened)
                throw std::runtime_error(opened.message());
            return std::move(opened.value());
        },
        clock_, publicAddress_, settings_.trustedProxies,
        settings_.adminSessionMinutes * 60, {}, settings_.adminConfirmAdjustmentOver, honestPlayOf(settings_)});
    // With no admin_listen the console shares the public router; with one it is added to
    // adminRouter_ alone.
    console_->addTo(settings_.adminListen.empty() ? router_ : adminRouter_);
    if (!settings_.adminListen.empty())
        console_->addFrontPageTo(adminRouter_);
    router_.serveStatic("/static/", std::make_shared<StaticFiles>(settings_.staticDir, builtinAssets()));
    if (!settings_.publicUrl.empty()) {
        std::string base = settings_.publicUrl;
        // A base ending in "//" loses both slashes, so a path that begins with "/" can be appended
        // without doubling it.
        while (base.ends_with('/'))
            base.pop_back();
        publicAddress_.set(base);
    }
}

ServerApplication::~ServerApplication() { close(); }

// runServer calls this and the destructor calls it again, so the console, the controls and the
// store must each accept a second round.
void ServerApplication::close()
{
    if (console_)
        console_->stop();
    if (!store_)
        return;
    // Refusal counts still in memory go in before the writer stops.
    controls_.flush();
    store_->close();
}

Result<std::unique_ptr<ServerApplication>> ServerApplication::open(const Settings& settings,
                                                                   std::shared_ptr<const Clock> clock)
{
    using Opened = Result<std::unique_ptr<ServerApplication>>;
    // The store is opened last, so refused settings or an unknown time zone leave the database
    // untouched.
    if (auto valid = validateSettings(settings); !valid)
        return Opened::fail(valid.failure(), valid.message());
    auto zone = TimeZone::parse(settings.timeZone);
    if (!zone)
        return Opened::fail(Failure::invalid, fmt::format("unknown time zone \"{}\"", settings.timeZone));
    auto store = openStore(settings);
    if (!store)
        return Opened::fail(store.failure(), store.message());
    return Opened::success(std::unique_ptr<ServerApplication>(
        new ServerApplication(settings, DayClock(std::move(clock), std::move(*zone)), std::move(store.value()))));
}

namespace {

std::string baseUrlOf(const boost::asio::ip::tcp::endpoint& bound)
{
    const auto address = bound.address();
    // An IPv6 address goes in brackets, as its own colons would otherwise run into the one before
    // the port.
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
        // Exit code 2 stands for settings the operator has to correct, 1 for a failure while
        // opening the store or a socket.
        return opened.failure() == Failure::invalid ? 2 : 1;
    }
    // opened is declared before the servers and so destroyed after them: the routers they were
    // given stay alive. An early return below also closes the store, through the application's
    // destructor.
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

    std::unique_ptr<HttpServer> adminServer;
    std::string adminBase;
    if (!settings.adminListen.empty()) {
        auto adminListen = parseListenAddress(settings.adminListen);
        if (!adminListen) {
            spdlog::error("admin_listen: {}", adminListen.message());
            return 2;
        }
        adminServer = std::make_unique<HttpServer>(
            app.adminRouter(), HttpServerOptions{adminListen.value(), 1, std::chrono::seconds(settings.readTimeoutSeconds)});
        auto adminBound = adminServer->open();
        if (!adminBound) {
            spdlog::error("admin_listen: {}", adminBound.message());
            return 1;
        }
        adminBase = baseUrlOf(adminBound.value());
    }

    // The wait runs on the public server's context, so the handler is ordinary code called from
    // server.run(), free to log and to stop both servers. An error means the wait was cancelled,
    // not that a signal came.
    boost::asio::signal_set signals(server.context(), SIGINT, SIGTERM);
    signals.async_wait([&server, &adminServer](const boost::system::error_code& error, int signal) {
        if (error)
            return;
        spdlog::info("signal {}: finishing the requests in hand", signal);
        server.stop();
        if (adminServer)
            adminServer->stop();
    });

    std::fprintf(stdout, "listening on %s\n", base.c_str());
    if (adminServer)
        std::fprintf(stdout, "console on %s/admin/\n", adminBase.c_str());
    // Output to a pipe or file is buffered, so without the flush a program waiting for these lines
    // would not see them while the server runs.
    std::fflush(stdout);
    spdlog::info("serving {} with {} I/O threads, database {}", base, threads, databaseForLog(settings.database));
    if (const auto ceiling = settings.dailyCoinCeiling(); ceiling > 0)
        spdlog::info("daily coin ceiling {} coins per player", ceiling);

    std::thread adminThread;
    if (adminServer)
        adminThread = std::thread([&adminServer] { adminServer->run(); });
    server.run();
    // Joined before app.close(), so that the console's server has finished running when the store
    // closes.
    if (adminThread.joinable())
        adminThread.join();
    app.close();
    spdlog::info("stopped; every accepted change is committed");
    return 0;
}

} // namespace zorvane::server
