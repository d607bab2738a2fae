#include "ServerApplication.hpp"

#include "http/BuiltinAssets.hpp"
#include "http/HttpServer.hpp"
#include "http/StaticFiles.hpp"
#include "store/StoreFactory.hpp"

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <thread>

namespace zorvane::server {

ServerApplication::ServerApplication(Settings settings, DayClock clock, std::unique_ptr<Store> store)
    : settings_(std::move(settings)), clock_(std::move(clock)), store_(std::move(store)),
      controls_(*store_, settings_, clock_), log_(settings_.logRequests), router_(metrics_, log_),
      routes_(EndpointContext{*store_, settings_, clock_, publicAddress_, metrics_, controls_})
{
    routes_.addTo(router_);
    metrics_.addSource([this] { return controls_.renderMetrics(); });
    metrics_.addSource([store = store_.get()] { return store->metricsText(); });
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

    std::size_t threads = settings.ioThreads > 0 ? static_cast<std::size_t>(settings.ioThreads)
                                                 : std::max(1u, std::thread::hardware_concurrency());
    HttpServer server(app.router(),
                      HttpServerOptions{listen.value(), threads, std::chrono::seconds(settings.readTimeoutSeconds)});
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
    spdlog::info("serving {} with {} I/O threads, database {}", base, threads, databaseForLog(settings.database));
    if (const auto ceiling = settings.dailyCoinCeiling(); ceiling > 0)
        spdlog::info("daily coin ceiling {} coins per player", ceiling);

    server.run();
    app.close();
    spdlog::info("stopped; every accepted change is committed");
    return 0;
}

} // namespace zorvane::server
