#pragma once

#include "console/ConsolePages.hpp"
#include "console/LoginThrottle.hpp"
#include "console/RiskScore.hpp"
#include "http/HttpTypes.hpp"
#include "store/OperatorStore.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::server {

class ConsoleActions;
class DayClock;
namespace pages {
struct Frame;
struct AdjustForm;
}
class PublicAddress;
class Router;

struct ConsoleOptions {
    // Called once, on the console's worker thread, which then alone uses the store.
    std::function<std::unique_ptr<OperatorStore>()> openStore;
    const DayClock& clock;
    const PublicAddress& publicAddress;
    std::vector<std::string> trustedProxies;
    std::int64_t sessionSeconds = 8 * 3600;
    LoginThrottle::Limits throttle;
    std::int64_t confirmAdjustmentOver = 5000;
    // What honest play allows a day: the risk score's measure.
    HonestPlay honestPlay{};
};

// The operator console under /admin/: server-drawn pages and the JSON API
// under /admin/api/. Work that touches the database or hashes a password runs
// on one worker thread of its own, never on the I/O threads.
class Console {
public:
    explicit Console(ConsoleOptions options);
    ~Console();
    // Finishes the requests already accepted and ends the worker; what comes
    // after is refused as busy. Before the HTTP servers go: an accepted
    // request holds its connection until its job is done with.
    void stop();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void addTo(Router& router);
    // For the console's own port: a page at "/" that leads to the console.
    void addFrontPageTo(Router& router);

private:
    struct Exchange;

    void handle(HttpRequest request, Responder respond);
    // The store and the actions on it, together.
    void openStore();
    void post(std::function<void()> job, const Responder& overloaded);
    void work();
    void serve(Exchange& x);
    void servePage(Exchange& x);
    std::string playerPage(pages::Frame frame, const std::string& code,
                           const std::function<std::string(std::int64_t)>& dayOf, const std::string& holdError,
                           const std::string& asked, const pages::AdjustForm& adjust);
    void serveApi(Exchange& x);
    // The one gate for what a role may do: false (and a 403 already sent) when
    // the logged-in operator's role does not reach `needed`.
    bool requireRole(Exchange& x, OperatorRole needed);
    void login(Exchange& x);
    void loginForm(Exchange& x, int status, const std::string& error, const std::string& name, const std::string& next);
    // The password, and the second factor's code when the account has one.
    bool credentialsHold(Exchange& x, const OperatorCredential& credential, const std::string& password,
                         std::string_view code);
    void serveAccount(Exchange& x, pages::Frame& frame);
    void accountPage(Exchange& x, pages::Frame& frame, int status, const std::string& errorFor,
                     const std::string& error, const std::string& secret = {});
    void endEverySession(Exchange& x, const std::string& why);

    ConsoleOptions options_;
    LoginThrottle throttle_;
    std::unique_ptr<OperatorStore> store_;  // the worker's alone
    std::unique_ptr<ConsoleActions> actions_;  // on store_

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

// Paths under /admin/ that the console answers; only these are logged as they are.
bool isConsolePath(const std::string& path);

} // namespace zorvane::server
