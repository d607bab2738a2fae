#pragma once

#include "core/DayClock.hpp"
#include "core/Result.hpp"
#include "core/Settings.hpp"
#include "endpoints/EndpointSupport.hpp"
#include "endpoints/FraudControls.hpp"
#include "endpoints/Routes.hpp"
#include "http/Metrics.hpp"
#include "http/RequestLog.hpp"
#include "http/Router.hpp"
#include "store/Store.hpp"
#include "console/Console.hpp"

#include <memory>

namespace zorvane::server {

// The server without its sockets: store, router and endpoints. The serve
// command puts an HttpServer in front; tests call the router directly.
class ServerApplication {
public:
    static Result<std::unique_ptr<ServerApplication>> open(const Settings& settings,
                                                           std::shared_ptr<const Clock> clock);
    ~ServerApplication();

    const Router& router() const { return router_; }
    // The console's own router when admin_listen is set; else it is part of router().
    const Router& adminRouter() const { return adminRouter_; }
    Store& store() { return *store_; }
    const Settings& settings() const { return settings_; }
    FraudControls& controls() { return controls_; }
    void setPublicBaseUrl(std::string base) { publicAddress_.set(std::move(base)); }
    // Commits every accepted change and stops the store.
    void close();

private:
    ServerApplication(Settings settings, DayClock clock, std::unique_ptr<Store> store);

    Settings settings_;
    DayClock clock_;
    std::unique_ptr<Store> store_;
    FraudControls controls_;
    Metrics metrics_;
    RequestLog log_;
    PublicAddress publicAddress_;
    Router router_;
    Router adminRouter_;
    Routes routes_;
    std::unique_ptr<Console> console_;
};

// `zorvane-server serve`: runs until SIGTERM or SIGINT; the exit code.
int runServer(const Settings& settings);

} // namespace zorvane::server
