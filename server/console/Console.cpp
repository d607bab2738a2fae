/*
 * Answers the operator console's HTTP requests. handle runs on the caller's thread: it serves
 * assets, turns away malformed requests and queues the rest as an Exchange. One worker thread
 * takes the jobs in order and runs serve, which finds the session, checks the form token and the
 * role, then passes on to servePage or serveApi; both make their changes through actions_. The
 * store, the actions and the throttle are used only on that worker and so need no lock, while
 * mutex_ guards the queue and the stopping flag.
 */
#include "console/Console.hpp"

#include "console/ConsoleActions.hpp"
#include "console/ConsoleAssets.hpp"
#include "console/ConsoleJson.hpp"
#include "console/ConsolePages.hpp"
#include "console/DeskPages.hpp"
#include "console/WithdrawalDesk.hpp"
#include "admin/DecisionChecks.hpp"
#include "console/ContentEditors.hpp"
#include "console/AccountPages.hpp"
#include "console/Html.hpp"
#include "console/QrCode.hpp"
#include "console/Totp.hpp"
#include "console/Passwords.hpp"
#include "core/DayClock.hpp"
#include "core/ReferralCode.hpp"
#include "core/Sha256.hpp"
#include "core/Text.hpp"
#include "endpoints/EndpointSupport.hpp"
#include "http/Form.hpp"
#include "http/Router.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace zorvane::server {
namespace {

constexpr const char* kSessionCookie = "zorvane_console";
constexpr const char* kLoginCookie = "zorvane_login";
// Jobs that may wait for the worker; past this, post answers 503 instead of letting the queue
// grow.
constexpr std::size_t kQueueLimit = 256;
constexpr int kChartDays = 30;
constexpr int kHistoryDays = 14;
// The most ledger rows asked of the store for one player, on the page and in the API alike.
constexpr int kLedgerRows = 200;
constexpr std::size_t kMostFormFields = 128;

// Scripts only from our own origin (no inline script at all), no framing, no
// plug-ins; pictures also from elsewhere, for the banner previews.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' https: http: data:; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Exact paths, compared whole. A new page needs an entry here as well as a branch in servePage or
// serveApi; without the entry handle answers 404 before the worker sees the request. safeNext
// relies on the same list.
const std::array kPages = {"/admin", "/admin/", "/admin/login", "/admin/logout", "/admin/withdrawals",
                           "/admin/withdrawals/decide", "/admin/content", "/admin/players", "/admin/players/adjust",
                           "/admin/api/session", "/admin/api/dashboard", "/admin/api/withdrawals",
                           "/admin/api/withdrawals/pay", "/admin/api/withdrawals/reject", "/admin/api/content",
                           "/admin/api/players", "/admin/api/players/adjust", "/admin/account",
                           "/admin/account/password", "/admin/account/logout-everywhere",
                           "/admin/account/second-factor", "/admin/account/second-factor/off", "/admin/audit",
                           "/admin/withdrawals/review", "/admin/withdrawals/payouts.csv", "/admin/flagged",
                           "/admin/players/hold", "/admin/players/release", "/admin/api/players/hold",
                           "/admin/api/players/release"};

// The role each write needs. A write not listed here needs an admin.
OperatorRole roleForWrite(const std::string& path)
{
    // The 13 must equal the number of rows: with a row fewer, the last pair would hold a null path
    // and the comparison below would read through it. Content changes and balance adjustments are
    // not listed, so on the pages and in the API they fall through to admin.
    static const std::array<std::pair<const char*, OperatorRole>, 13> writes = {{
        {"/admin/logout", OperatorRole::viewer},
        {"/admin/account/password", OperatorRole::viewer},
        {"/admin/account/logout-everywhere", OperatorRole::viewer},
        {"/admin/account/second-factor", OperatorRole::viewer},
        {"/admin/account/second-factor/off", OperatorRole::viewer},
        {"/admin/withdrawals/decide", OperatorRole::payer},
        {"/admin/withdrawals/review", OperatorRole::payer},
        {"/admin/players/hold", OperatorRole::payer},
        {"/admin/players/release", OperatorRole::payer},
        {"/admin/api/players/hold", OperatorRole::payer},
        {"/admin/api/players/release", OperatorRole::payer},
        {"/admin/api/withdrawals/pay", OperatorRole::payer},
        {"/admin/api/withdrawals/reject", OperatorRole::payer},
    }};
    for (const auto& [listed, role] : writes)
        if (path == listed)
            return role;
    return OperatorRole::admin;
}

// Walks the header item by item and returns the first match. For "a=1; b=x=y" and the name b, the
// second item is trimmed to "b=x=y" and split at its first equals sign, giving "x=y". An item
// without an equals sign is skipped, and a cookie with an empty value gives an empty string, not
// nullopt.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name)
{
    while (!header.empty()) {
        const auto semicolon = header.find(';');
        auto item = trimmed(header.substr(0, semicolon));
        header = semicolon == std::string_view::npos ? std::string_view{} : header.substr(semicolon + 1);
        const auto equals = item.find('=');
        if (equals != std::string_view::npos && trimmed(item.substr(0, equals)) == name)
            return std::string(trimmed(item.substr(equals + 1)));
    }
    return std::nullopt;
}

// Exactly 64 lower-case hex digits, so an empty or cut cookie fails. Callers test this before they
// hash the token or ask the store about it.
bool isHexToken(std::string_view token)
{
    return token.size() == 64 &&
           std::all_of(token.begin(), token.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The form's token is bound to the session's secret: it cannot be had
// without the cookie, and a page from elsewhere cannot read the cookie.
std::string csrfFor(const std::string& secret, const char* purpose)
{
    // The purpose goes into the hash, so one secret gives different tokens for "csrf" and "login"
    // and neither passes for the other. The token is worked out anew whenever it is needed, so it
    // is stored nowhere.
    return toHex(sha256(std::string(purpose) + ":" + secret), 24);
}

// The value is written as it is, so it must hold no semicolon; the callers pass tokens or nothing.
// An empty value with maxAge 0 makes the browser drop the cookie, but only if name and path match
// those it was set with.
std::string cookie(const char* name, const std::string& value, const char* path, std::int64_t maxAge, bool secure)
{
    return fmt::format("{}={}; Path={}; Max-Age={}; HttpOnly; SameSite=Strict{}", name, value, path, maxAge,
                       secure ? "; Secure" : "");
}

HttpResponse htmlResponse(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = "text/html; charset=utf-8";
    return response;
}

// 303 makes the browser fetch the target with GET, even after a POST, so reloading the page that
// follows does not send the form again.
HttpResponse redirect(const std::string& location)
{
    auto response = htmlResponse(303, {});
    response.headers.emplace_back("Location", location);
    return response;
}

HttpResponse withConsoleHeaders(HttpResponse response)
{
    response.headers.emplace_back("Content-Security-Policy", kContentSecurityPolicy);
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("X-Frame-Options", "DENY");
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    // A Cache-Control set earlier wins: the static assets bring "no-cache", and a second header
    // beside it would contradict it. Everything else gets "no-store", which keeps pages with
    // player data out of the browser's cache.
    if (std::none_of(response.headers.begin(), response.headers.end(),
                     [](const auto& h) { return h.first == "Cache-Control"; }))
        response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

// Where a login may lead: a page of this console (an exact path it answers,
// with a plain query), never elsewhere, never the login itself.
std::string safeNext(std::string_view next)
{
    // An empty result means "no particular page", and callers then use their default.
    // "/admin/audit?page=2" comes back unchanged; an address on another host fails because its
    // path is not in kPages.
    if (next.empty() || next.size() > 512)
        return {};
    const auto question = next.find('?');
    const std::string path(next.substr(0, question));
    const auto query = question == std::string_view::npos ? std::string_view{} : next.substr(question + 1);
    // API and static paths are answered but are no pages to land on, and going back to login or
    // logout would lead in a circle.
    if (!isConsolePath(path) || path.starts_with("/admin/api/") || path.starts_with("/admin/static/") ||
        path == "/admin" || path == "/admin/login" || path == "/admin/logout")
        return {};
    for (const unsigned char c : query)
        if (!std::isalnum(c) && c != '=' && c != '&' && c != '%' && c != '.' && c != '_' && c != '-' && c != '+')
            return {};
    return std::string(next);
}

// Lists the days oldest first and ends with today, so days.back() is today for callers that need
// just that. The days come from the clock's own text, which keeps them in step with dayOf.
DayWindow windowOf(const DayClock& clock, int days)
{
    DayWindow window;
    const std::string today = clock.today();
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(today.c_str(), "%d-%u-%u", &y, &m, &d) == 3) {
        // Counting in sys_days carries over month ends and leap years. For 3 days k runs 2, 1, 0,
        // so on the first of March the list starts in February.
        const std::chrono::sys_days last{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
        for (int k = days - 1; k >= 0; --k) {
            const std::chrono::year_month_day day{last - std::chrono::days{k}};
            window.days.push_back(fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                                              static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day())));
        }
    } else {
        // If the clock's text cannot be read as a date, the list still holds one entry, so
        // days.back() stays valid.
        window.days.push_back(today);
    }
    // Reaches one day further back than the list, so the oldest day is covered from its start at
    // whatever hour this runs. For 30 days that is 31 * 86400 = 2678400 seconds. The int64_t keeps
    // the product from being computed as int.
    window.since = clock.unixSeconds() - (days + 1) * std::int64_t{86400};
    window.dayOf = serverDayOf(clock);
    return window;
}

nlohmann::json riskJson(const RiskScore& risk)
{
    // Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    return {{"score", std::round(risk.score * 10) / 10}, {"level", risk.level}, {"evidence", risk.evidence}};
}

// "a, b, c or d"
template <std::size_t N>
std::string alternatives(const std::array<const char*, N>& words)
{
    std::string out;
    for (std::size_t i = 0; i < N; ++i)
        out += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + words[i];
    return out;
}

// A cell a spreadsheet could take for a formula starts with a quote; every
// cell is quoted, quotes doubled.
std::string csvField(const std::string& text)
{
    // Control characters are dealt with first, so the test below sees the character the cell will
    // really begin with. The text =1+1 becomes "'=1+1", and a"b becomes "a""b".
    std::string cell = withoutControlCharacters(text);
    if (!cell.empty() && std::string_view("=+-@").find(cell.front()) != std::string_view::npos)
        cell.insert(cell.begin(), '\'');
    std::string out = "\"";
    for (const char c : cell)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Checks the shape only, ten digits or dashes, not whether such a day exists. That is enough for
// text that goes into a file name or a lookup.
bool isDayText(std::string_view day)
{
    return day.size() == 10 && std::all_of(day.begin(), day.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-'; });
}

// The day comes from the query and ends up inside a quoted header value, so other text is replaced
// and the file is called payouts-day.csv.
std::string csvFileDay(const std::string& day) { return isDayText(day) ? day : "day"; }

// The address carries only a short word and the page shows fixed text for it, so a link cannot put
// words of its own on a page. An unknown word gives an empty string, never null. playerPage
// compares against these texts to recognise the hold notices.
const char* noticeText(std::string_view notice)
{
    if (notice == "held") return "The player is on hold: its withdrawal requests are refused until you release it.";
    if (notice == "released") return "The hold is released.";
    if (notice == "paid") return "Marked paid, with the reference in the audit under your name.";
    if (notice == "rejected") return "Rejected: the coins are back in the players' balances and the reason is kept.";
    if (notice == "saved") return "Saved. The app gets the new value with its next request.";
    if (notice == "adjusted") return "The balance is adjusted; the ledger row names you and the reason.";
    return "";
}

} // namespace

bool isConsolePath(const std::string& path)
{
    if (path.starts_with("/admin/static/"))
        return consoleAsset(path.substr(std::string_view("/admin/static/").size())) != nullptr;
    return std::find(kPages.begin(), kPages.end(), path) != kPages.end();
}

// Everything one request needs, filled in two stages: handle sets the request, the parsed fields,
// client and secure, and serve adds now, the account, token and csrf on the worker.
struct Console::Exchange {
    HttpRequest request;
    Responder respond;
    Form query;
    Form form;
    // The address that failed logins are counted against and that the log names.
    std::string client;
    // Decides whether cookies carry Secure. It must not be true for a plain connection, as the
    // browser would then not send the cookie back.
    bool secure = false;
    std::int64_t now = 0;
    // Empty until serve finds a live session. servePage, serveApi and the account methods use it
    // without a test, because serve has turned requests without an account away before calling
    // them.
    std::optional<OperatorAccount> account;
    // The session token as the cookie holds it; the store is handed only its hash.
    std::string token;
    std::string csrf;

    bool isPost() const { return request.method == "POST"; }
    bool api() const { return request.path.starts_with("/admin/api/"); }
};

// The thread starts in the body, when all members exist, because work uses the mutex and the queue
// at once.
Console::Console(ConsoleOptions options) : options_(std::move(options)), throttle_(options_.throttle)
{
    worker_ = std::thread([this] { work(); });
}

// Needed even if nobody called stop: destroying a thread that is still joinable ends the program.
Console::~Console() { stop(); }

// The flag is set under the lock so the worker cannot miss it between testing its condition and
// going to sleep. Jobs already queued are still answered before join returns. The joinable test
// lets stop run twice, once by hand and once from the destructor.
void Console::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// Both lambdas are kept by the router and the first holds this, so the Console must outlive the
// router's use of it.
void Console::addTo(Router& router)
{
    router.mount(
        "/admin/", "console", [this](HttpRequest request, Responder respond) { handle(std::move(request), std::move(respond)); },
        [](const std::string& path) { return isConsolePath(path); });
}

// The actions work on this very store, so the two are made together and in this order. If opening
// throws, store_ stays empty, which is how serve knows to try again.
void Console::openStore()
{
    store_ = options_.openStore();
    actions_ = std::make_unique<ConsoleActions>(
        *store_, options_.clock, ConsoleActions::Options{options_.confirmAdjustmentOver, options_.honestPlay});
}

// A database that cannot be opened does not end the thread: the loop still runs, so each request
// gets an answer and another attempt at opening.
void Console::work()
{
    try {
        openStore();
    } catch (const std::exception& error) {
        spdlog::error("console: cannot open the database: {}", error.what());
    }
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // The condition is tested again after each wake-up, so a wake-up without cause does no
            // harm. With stopping_ set and jobs left, the loop goes on until the queue is empty.
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Finish what was accepted before stopping.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so handle can queue more in the meantime. Jobs run one at a time,
        // in the order they were accepted; a slow one holds up all behind it.
        job();
    }
}

// Queues the job or answers 503 on the spot. The refusal is sent after the lock is released, so
// the responder never runs while the worker or another caller waits for the mutex.
void Console::post(std::function<void()> job, const Responder& overloaded)
{
    {
        std::lock_guard lock(mutex_);
        // The job now running has left the queue and does not count, so 256 may wait beside it.
        // Once stopping_ is set nothing more is taken, since the worker may already have gone.
        if (!stopping_ && jobs_.size() < kQueueLimit) {
            jobs_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    auto response = htmlResponse(503, "busy, try again in a moment");
    response.contentType = "text/plain; charset=utf-8";
    response.headers.emplace_back("Retry-After", "1");
    overloaded(std::move(response));
}

// Answered on the router's thread without the queue or the store, so this page comes up even while
// the database is away.
void Console::addFrontPageTo(Router& router)
{
    router.add("GET", "/", "console front page", [](Call call) {
        call.respond(withConsoleHeaders(htmlResponse(200, pages::consoleHome())));
    });
}

// Does only what needs no database, so a request that is refused here costs the worker nothing.
// The order matters: the path is checked before the method, and both before the body is parsed.
void Console::handle(HttpRequest request, Responder respond)
{
    // Every answer of the console carries these, the refusals too.
    Responder guarded = [respond = std::move(respond)](HttpResponse response) {
        respond(withConsoleHeaders(std::move(response)));
    };

    // Needs no session, because the login page has to load its style before anyone is logged in.
    if (request.path.starts_with("/admin/static/")) {
        const auto* asset = consoleAsset(request.path.substr(std::string_view("/admin/static/").size()));
        if (!asset || request.method != "GET")
            return guarded(htmlResponse(404, "not found"));
        HttpResponse response;
        response.body = asset->body;
        response.contentType = asset->contentType;
        // Set before guarded runs, which would otherwise add "no-store". With "no-cache" the
        // browser may keep the asset but asks again before using it.
        response.headers.emplace_back("Cache-Control", "no-cache");
        return guarded(std::move(response));
    }
    if (request.path == "/admin")
        return guarded(redirect("/admin/"));
    if (!isConsolePath(request.path))
        return guarded(htmlResponse(404, pages::message(std::nullopt, "Not found", "There is no such page.", "/admin/")));
    if (request.method != "GET" && request.method != "POST") {
        auto refusal = htmlResponse(405, "method not allowed");
        refusal.headers.emplace_back("Allow", "GET, POST");
        return guarded(std::move(refusal));
    }

    // Shared, because std::function needs a job that can be copied and the exchange has to live on
    // after handle returns.
    auto x = std::make_shared<Exchange>();
    x->request = std::move(request);
    x->respond = guarded;
    auto query = Form::parse(x->request.query);
    if (!query)
        return guarded(htmlResponse(400, pages::message(std::nullopt, "Bad request", query.message(), "/admin/")));
    x->query = std::move(query.value());
    if (x->isPost()) {
        const auto& type = x->request.contentType;
        // A prefix test, as browsers may add a charset after the type.
        if (!type.starts_with("application/x-www-form-urlencoded"))
            return guarded(htmlResponse(415, pages::message(std::nullopt, "Bad request", "expected a form", "/admin/")));
        // A bulk decision names up to a page of requests.
        auto form = Form::parse(x->request.body, kMostFormFields);
        if (!form)
            return guarded(htmlResponse(400, pages::message(std::nullopt, "Bad request", form.message(), "/admin/")));
        x->form = std::move(form.value());
    }
    // No field of the console takes a NUL or another control character; line
    // breaks only where a field says so.
    for (const auto* fields : {&x->query, &x->form})
        for (const auto& [name, value] : fields->fields())
            if (hasControlCharacters(name) || hasControlCharacters(value, true)) {
                if (x->api())
                    return guarded(jsonResponse(400, errorJson("a field holds a control character")));
                return guarded(htmlResponse(
                    400, pages::message(std::nullopt, "Bad request", "A field holds a control character.", "/admin/")));
            }

    const auto& trusted = options_.trustedProxies;
    const bool viaProxy = std::any_of(trusted.begin(), trusted.end(), [&](const std::string& proxy) {
        return canonicalIpAddress(proxy) == canonicalIpAddress(x->request.peerAddress);
    });
    // From any other peer the forwarded scheme is ignored and secure stays false. The value is
    // lower-cased and trimmed, so " HTTPS" counts as https.
    if (viaProxy) {
        // Behind a trusted proxy its TLS counts.
        std::string proto = x->request.forwardedProto;
        std::transform(proto.begin(), proto.end(), proto.begin(), [](unsigned char c) { return std::tolower(c); });
        x->secure = trimmed(proto) == "https";
    }
    // The same reading of X-Forwarded-For as the app's endpoints, so a client
    // cannot choose the address its failed logins are counted against.
    x->client = clientAddressOf(x->request.peerAddress, x->request.forwardedFor, trusted);
    // From here the worker owns the exchange. guarded goes along a second time so that post can
    // answer 503 itself.
    post([this, x] { serve(*x); }, guarded);
}

// The steps build on each other: the session gives the token to compare, the token check comes
// before the role check, and only then is the request passed on. A step that answers also returns,
// so a request is not answered twice.
void Console::serve(Exchange& x)
{
    try {
        // A failure here throws to the catch below and gives a 500; the next request tries again.
        if (!store_)
            openStore();  // the database was away when the server started
        // Read once, so session expiry, login waits and code checks within one request all go by
        // the same moment.
        x.now = options_.clock.unixSeconds();
        // A cookie of the wrong shape is treated like none at all. An unknown or ended session
        // leaves account, token and csrf empty.
        if (const auto token = cookieValue(x.request.cookie, kSessionCookie); token && isHexToken(*token)) {
            x.account = store_->session(sha256(*token), x.now);
            if (x.account) {
                x.token = *token;
                x.csrf = csrfFor(x.token, "csrf");
            }
        }
        // Must stand before the two checks below: a login has no session yet, and its form token
        // comes from the login cookie instead of the session.
        if (x.request.path == "/admin/login")
            return login(x);

        if (!x.account) {
            if (x.api()) {
                auto response = jsonResponse(401, errorJson("log in first"));
                return x.respond(std::move(response));
            }
            // A post is not sent on to the login with a next address, because its form fields
            // would be lost on the way; the operator is told instead.
            if (x.isPost())
                return x.respond(htmlResponse(
                    403, pages::message(std::nullopt, "Logged out", "Your session has ended. Log in again.", "/admin/login")));
            // A GET for "/admin/flagged?day=x" leads to the login with that address
            // percent-encoded in next, and the login returns there. "/admin/" is where a login
            // leads anyway, so it is left out.
            const std::string asked = x.request.path + (x.request.query.empty() ? "" : "?" + x.request.query);
            const std::string next = x.request.path == "/admin/" ? std::string() : safeNext(asked);
            return x.respond(redirect(next.empty() ? "/admin/login" : "/admin/login?next=" + percentEncode(next)));
        }
        // A GET passes without a token, so whatever changes data has to be a POST branch. The
        // comparison takes constant time, so its duration does not tell how much of a token was
        // right.
        if (x.isPost()) {
            const auto sent = x.form.get("csrf");
            if (!sent || !constantTimeEqual(*sent, x.csrf)) {
                spdlog::warn("console: a form for {} came without its token, from {}", x.request.path, x.client);
                if (x.api())
                    return x.respond(jsonResponse(403, errorJson("missing or wrong csrf token")));
                return x.respond(htmlResponse(
                    403, pages::message(std::nullopt, "Refused",
                                        "The form was sent without its security token. Reload the page and try again.",
                                        "/admin/")));
            }
        }
        // requireRole has already answered when it returns false. Reads are not limited by role;
        // any live session may make them.
        if (x.isPost() && !requireRole(x, roleForWrite(x.request.path)))
            return;
        if (x.api())
            return serveApi(x);
        servePage(x);
    } catch (const std::exception& error) {
        // The database failed (or a connection broke): nothing was committed.
        spdlog::error("console: {} failed: {}", x.request.path, error.what());
        if (x.api())
            return x.respond(jsonResponse(500, errorJson("internal error")));
        x.respond(htmlResponse(500, pages::message(std::nullopt, "Internal error",
                                                   "The database did not answer; nothing was changed.", "/admin/")));
    }
}

// Sends the 403 itself, in JSON or as a page, so on false the caller has only to return.
bool Console::requireRole(Exchange& x, OperatorRole needed)
{
    if (x.account && roleAllows(x.account->role, needed))
        return true;
    spdlog::warn("console: operator {} ({}) was refused {}, which needs {}", x.account ? x.account->name : "?",
                 x.account ? roleName(x.account->role) : "?", x.request.path, roleName(needed));
    const std::string why = fmt::format("This needs the {} role; your account has the {} role.", roleName(needed),
                                        x.account ? roleName(x.account->role) : "no");
    if (x.api())
        x.respond(jsonResponse(403, errorJson(why)));
    else
        x.respond(htmlResponse(403, pages::message(std::nullopt, "Not allowed", why, "/admin/")));
    return false;
}

// Makes a new secret for each form it shows, after a failed attempt too. The new cookie replaces
// the old one, so with two login tabs open the earlier tab's token no longer fits; posting it
// gives 403 and a fresh form.
void Console::loginForm(Exchange& x, int status, const std::string& error, const std::string& name,
                        const std::string& next)
{
    // A login form is bound to a cookie of its own, so a page elsewhere cannot
    // log this browser into an account of the attacker's.
    const std::string secret = randomToken();
    auto response = htmlResponse(status, pages::login(csrfFor(secret, "login"), error, name, next));
    // Sent by the browser only to the login path and kept for an hour, which is how long a form
    // left open stays usable.
    response.headers.emplace_back("Set-Cookie", cookie(kLoginCookie, secret, "/admin/login", 3600, x.secure));
    x.respond(std::move(response));
}

// The password is checked first and the code is spent last, so a wrong password does not use up
// the current code. An account without a second factor needs the password alone.
bool Console::credentialsHold(Exchange& x, const OperatorCredential& credential, const std::string& password,
                              std::string_view code)
{
    if (!verifyPassword(password, credential.passwordHash))
        return false;
    if (!credential.totpSecret)
        return true;
    // Each code counts once, so one read over a shoulder is not a login.
    const auto step = Totp::matchingStep(*credential.totpSecret, code, x.now);
    // Matching alone is not enough: useTotpStep has to accept the step, and it refuses one that
    // was used before.
    return step && store_->useTotpStep(credential.account.id, *step);
}

// A GET shows the form, or leads on if the operator is logged in already. A POST goes through
// token, wait, password and code in that order; each failure shows the form again with its own
// status.
void Console::login(Exchange& x)
{
    if (!x.isPost()) {
        const std::string next = safeNext(x.query.get("next").value_or(""));
        if (x.account)
            return x.respond(redirect(next.empty() ? "/admin/" : next));
        return loginForm(x, 200, {}, {}, next);
    }
    const std::string name(x.form.get("name").value_or(""));
    const std::string password(x.form.get("password").value_or(""));
    const std::string code(trimmed(x.form.get("code").value_or("")));
    // Checked again although the GET did so: the hidden field comes back from the browser and may
    // hold anything.
    const std::string next = safeNext(x.form.get("next").value_or(""));
    // Only text that could be an operator's name is put back into the field.
    const std::string shownName = isOperatorName(name) ? name : "";
    const auto secret = cookieValue(x.request.cookie, kLoginCookie);
    const auto sent = x.form.get("csrf");
    // Comes before the throttle, so a post without a valid form does not count as a failed login
    // against a name or an address.
    if (!secret || !isHexToken(*secret) || !sent || !constantTimeEqual(*sent, csrfFor(*secret, "login")))
        return loginForm(x, 403, "The login form had expired. Please log in again.", shownName, next);

    // Asked before the password is verified, so an attempt made during the wait costs no hashing
    // and does not count as another failure.
    if (const auto wait = throttle_.wait(name, x.client, x.now))
        return loginForm(x, 429, "Too many failed logins. Try again in " + html::counted(*wait, "second") + ".",
                         shownName, next);

    const auto credential = isOperatorName(name) ? store_->credential(name) : std::nullopt;
    // An unknown name still goes through verifyNothing before the comma yields false, so it is not
    // turned away without any password work.
    const bool good = credential ? credentialsHold(x, *credential, password, code) : (verifyNothing(password), false);
    if (!good) {
        throttle_.failed(name, x.client, x.now);
        // Only a real account's name is logged: a name field may hold a mistyped password.
        if (credential)
            spdlog::warn("console: failed login for operator {} from {}", credential->account.name, x.client);
        else
            spdlog::warn("console: failed login for an unknown name from {}", x.client);
        // The same words whichever part was wrong, so a guesser never learns the password was right.
        return loginForm(x, 401, "Wrong name or password. An account with a second factor also needs its current code.",
                         shownName, next);
    }
    // Reached only when password and code both held, so credential is set from here on.
    throttle_.succeeded(name, x.client, x.now);
    const std::string token = randomToken();
    // The store gets the hash and the browser the token, so the stored value cannot be used as a
    // cookie. The session and the cookie run out after the same sessionSeconds.
    store_->createSession(sha256(token), credential->account.id, x.now, x.now + options_.sessionSeconds);
    spdlog::info("console: operator {} logged in from {}", credential->account.name, x.client);
    auto response = redirect(next.empty() ? "/admin/" : next);
    response.headers.emplace_back("Set-Cookie",
                                  cookie(kSessionCookie, token, "/admin", options_.sessionSeconds, x.secure));
    x.respond(std::move(response));
}

// Shared by the search, hold and adjust branches. code is the canonical code used for lookups;
// asked is what the operator typed and stands in for it in the search field, unless it is empty.
// frame is a copy because the notice may be cleared here.
std::string Console::playerPage(pages::Frame frame, const std::string& code,
                                const std::function<std::string(std::int64_t)>& dayOf, const std::string& holdError,
                                const std::string& asked, const pages::AdjustForm& adjust)
{
    const auto detail = store_->player(code, kLedgerRows);
    if (!detail)
        return pages::player(frame, asked.empty() ? code : asked, std::nullopt);
    auto& desk = *store_;
    // A hold's notice stands in the hold's card, where the page opens.
    std::string holdNotice;
    // The notice is recognised by its text, as the frame carries no short word. It is moved, not
    // copied, so it does not show twice.
    if (frame.notice == noticeText("held") || frame.notice == noticeText("released")) {
        holdNotice = frame.notice;
        frame.notice.clear();
    }
    const auto players = desk.players({code});
    // A player with no desk data gets a default score instead of an error.
    const auto risk = players.empty() ? RiskScore{} : riskOf(players.front(), options_.honestPlay, dayOf);
    return pages::player(frame, asked.empty() ? code : asked, detail,
                         pages::playerRisk(frame, code, risk, desk.holdOf(code), desk.redeemersOf(code), holdError,
                                           holdNotice),
                         adjust);
}

// Ends no session itself: the store call made before it must have done that. It writes the audit
// row and clears this browser's cookie with the name and path the login used.
void Console::endEverySession(Exchange& x, const std::string& why)
{
    store_->recordAction(OperatorAction{x.account->name, "operator", x.account->name, why, x.now, {}});
    spdlog::info("console: operator {}: {}", x.account->name, why);
    auto response = redirect("/admin/login");
    response.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, "", "/admin", 0, x.secure));
    x.respond(std::move(response));
}

// Shows the page afresh with an error beside one form. The credential is read again here, so the
// second-factor card goes by what the store holds now.
void Console::accountPage(Exchange& x, pages::Frame& frame, int status, const std::string& errorFor,
                          const std::string& error, const std::string& secret)
{
    frame.section = "account";
    pages::AccountView view;
    view.role = roleName(x.account->role);
    const auto credential = store_->credential(x.account->name);
    view.secondFactor = credential && credential->totpSecret;
    view.errorFor = errorFor;
    view.error = error;
    if (!view.secondFactor) {
        // After a mistyped code the same key comes back in secret, so the phone that has scanned
        // it need not start over. Otherwise each showing offers a new key, and one that was never
        // confirmed is simply dropped.
        view.newSecret = secret.empty() ? Totp::newSecret() : secret;
        view.enrolmentUri = Totp::enrolmentUri(view.newSecret, "Zorvane console", x.account->name);
        view.qrCode = qrCodeSvg(view.enrolmentUri, "QR code of the enrolment address");
    }
    x.respond(htmlResponse(status, pages::account(frame, view)));
}

// Handles the paths below /admin/account. Each change checks everything first, stores, and then
// ends in endEverySession, so the operator has to log in again with what was just set.
void Console::serveAccount(Exchange& x, pages::Frame& frame)
{
    const auto& path = x.request.path;
    if (path == "/admin/account" && !x.isPost())
        return accountPage(x, frame, 200, {}, {});
    // Stands before the credential is read, because it needs only the account's id.
    if (path == "/admin/account/logout-everywhere" && x.isPost()) {
        store_->endSessionsOf(x.account->id);
        return endEverySession(x, "logged out everywhere");
    }
    const auto credential = store_->credential(x.account->name);
    if (!credential)
        return x.respond(redirect("/admin/login"));
    const std::string current(x.form.get("current").value_or(""));
    const std::string code(trimmed(x.form.get("code").value_or("")));
    // A password typed here is a guess like one at the login: counted the same.
    auto passwordHolds = [&] {
        if (throttle_.wait(x.account->name, x.client, x.now))
            return false;
        if (verifyPassword(current, credential->passwordHash))
            return true;
        throttle_.failed(x.account->name, x.client, x.now);
        return false;
    };

    if (path == "/admin/account/password" && x.isPost()) {
        const std::string password(x.form.get("password").value_or(""));
        // The current password is tested before the new one is looked at, so mistakes in the new
        // password are reported only to someone who knows the old one.
        if (!passwordHolds())
            return accountPage(x, frame, 401, "password", "The current password is wrong (or tried too often).");
        if (password != x.form.get("again").value_or(""))
            return accountPage(x, frame, 400, "password", "The two new passwords differ.");
        if (const auto acceptable = checkNewPassword(password); !acceptable)
            return accountPage(x, frame, 400, "password", acceptable.message());
        const auto hashed = hashPassword(password);
        if (!hashed)
            return accountPage(x, frame, 500, "password", hashed.message());
        if (const auto changed = store_->setPassword(x.account->name, hashed.value()); !changed)
            return accountPage(x, frame, 409, "password", changed.message());
        return endEverySession(x, "password changed in the console; every session ended");
    }
    // Turning it on stores nothing until a code shows that the phone holds the key.
    if (path == "/admin/account/second-factor" && x.isPost()) {
        const std::string secret(x.form.get("secret").value_or(""));
        const auto key = fromBase32(secret);
        if (credential->totpSecret)
            return accountPage(x, frame, 409, "second-factor", "The second factor is on already.");
        // The key comes from a hidden field and so is checked like any input: at least 16 bytes
        // once decoded and at most 64 characters as text. No secret is passed on, so the page
        // offers a new key.
        if (!key || key->size() < 16 || secret.size() > 64)
            return accountPage(x, frame, 400, "second-factor", "The key was damaged; start again with this new one.");
        const auto step = Totp::matchingStep(secret, code, x.now);
        if (!step)
            return accountPage(x, frame, 400, "second-factor",
                               "That is not the current code for this key. Check the phone's clock and try again.",
                               secret);
        if (const auto set = store_->setSecondFactor(x.account->name, secret); !set)
            return accountPage(x, frame, 409, "second-factor", set.message());
        // Spends the code just entered, so the login that follows needs the next one.
        store_->useTotpStep(x.account->id, *step);
        return endEverySession(x, "second factor turned on; every session ended");
    }
    if (path == "/admin/account/second-factor/off" && x.isPost()) {
        if (!credential->totpSecret)
            return accountPage(x, frame, 409, "second-factor", "The second factor is off already.");
        const auto step = Totp::matchingStep(*credential->totpSecret, code, x.now);
        // Evaluated from left to right: useTotpStep stands last, so the code is spent only when
        // the password held and the code matched. The message does not say which of them was
        // wrong.
        if (!passwordHolds() || !step || !store_->useTotpStep(x.account->id, *step))
            return accountPage(x, frame, 401, "second-factor", "Wrong password or code.");
        if (const auto set = store_->setSecondFactor(x.account->name, std::nullopt); !set)
            return accountPage(x, frame, 409, "second-factor", set.message());
        return endEverySession(x, "second factor turned off; every session ended");
    }
    x.respond(htmlResponse(405, pages::message(frame, "Not allowed", "That page does not take this kind of request.",
                                               "/admin/account")));
}

// One branch for each path and method, each ending in an answer; a request that fits none falls
// through to the 405 at the end. Roles are not tested here, since serve has done it for the
// writes.
void Console::servePage(Exchange& x)
{
    const auto& path = x.request.path;
    pages::Frame frame{x.account->name, x.csrf, {}, noticeText(x.query.get("notice").value_or(""))};
    frame.role = x.account->role;
    // All branches answer through these two helpers or x.respond and return at once; going on
    // would answer twice.
    auto page = [&](int status, std::string body) { x.respond(htmlResponse(status, std::move(body))); };
    auto refuse = [&](int status, const std::string& title, const std::string& text, const std::string& back) {
        page(status, pages::message(frame, title, text, back));
    };

    if (path == "/admin/logout" && x.isPost()) {
        // Ends this session only, found by its hash; the operator's other browsers stay logged in.
        store_->endSession(sha256(x.token));
        spdlog::info("console: operator {} logged out", x.account->name);
        auto response = redirect("/admin/login");
        response.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, "", "/admin", 0, x.secure));
        return x.respond(std::move(response));
    }
    if (path.starts_with("/admin/account"))
        return serveAccount(x, frame);
    if (path == "/admin/audit" && !x.isPost()) {
        frame.section = "audit";
        pages::AuditView view;
        const auto asked = parseUnsigned(x.query.get("page").value_or("1"));
        // Text that is no number, 0 or anything over a million counts as page 1. With 50 to a page
        // the offset below therefore stays under 50 million.
        view.pageNumber = asked && *asked >= 1 && *asked <= 1'000'000 ? *asked : 1;
        view.page = store_->actions((view.pageNumber - 1) * view.pageSize, view.pageSize);
        return page(200, pages::audit(frame, view));
    }
    if (path == "/admin/" && !x.isPost()) {
        frame.section = "dashboard";
        const auto window = windowOf(options_.clock, kChartDays);
        return page(200, pages::dashboard(frame, store_->dashboard(window), store_->recentActions(12)));
    }
    if (path == "/admin/withdrawals" && !x.isPost()) {
        frame.section = "withdrawals";
        // A window of one day, wanted only for its dayOf.
        const auto window = windowOf(options_.clock, 1);
        return page(200, pages::desk(frame, loadDesk(*store_, deskQueryOf(x.query), options_.honestPlay,
                                                     window.dayOf, x.now)));
    }
    if (path == "/admin/withdrawals/payouts.csv" && !x.isPost()) {
        const auto window = windowOf(options_.clock, 1);
        const std::string day(x.query.get("day").value_or(window.days.back()));
        WithdrawalFilter filter;
        filter.status = "paid";
        filter.newestFirst = true;  // a day's payouts are among the latest
        std::string csv = "id,method,account,rupees,reference\r\n";
        for (const auto& w : store_->withdrawals(filter)) {
            // Paid rows of other days are skipped here, in the server's day and not the browser's.
            // The test for a decision comes first because the next one reads it.
            if (!w.decision || window.dayOf(w.decision->at) != day)
                continue;
            // Amounts are in hundredths: 12345 prints as 123.45 and 5 as 0.05, the {:02} keeping
            // the zero.
            csv += fmt::format("{},{},{},{}.{:02},{}\r\n", w.id, csvField(w.method), csvField(w.destination),
                               w.points / 100, w.points % 100, csvField(w.reference));
        }
        HttpResponse response;
        response.body = std::move(csv);
        response.contentType = "text/csv; charset=utf-8";
        response.headers.emplace_back("Content-Disposition",
                                      fmt::format("attachment; filename=\"payouts-{}.csv\"", csvFileDay(day)));
        return x.respond(std::move(response));
    }
    // Two steps share this branch: /review only gathers the selection and shows it, /decide
    // carries it out. A refused decision shows the same form with what was typed.
    if ((path == "/admin/withdrawals/review" || path == "/admin/withdrawals/decide") && x.isPost()) {
        const bool reviewing = path.ends_with("/review");
        const auto outcome = reviewing ? actions_->select(x.form) : actions_->decideSelected(x.form, *x.account);
        const auto& selection = outcome.value;
        const auto& refusal = outcome.refusal;
        // Comes first, because without a valid selection there are no rows to show again.
        if (outcome.refused() && refusal.names(Input::selection)) {
            if (refusal.failure == Failure::notFound)
                return refuse(404, "Not decided", "A selected request does not exist.", "/admin/withdrawals");
            return refuse(400, "Nothing to decide", "Select at least one request, then Pay or Reject.",
                          "/admin/withdrawals");
        }
        pages::ReviewForm review{selection.pay, selection.rows, selection.reference, selection.reason, {}};
        if (outcome.refused() && (refusal.names(Input::reference) || refusal.names(Input::reason))) {
            review.error = review.pay ? fmt::format("Give the payment provider's reference: 1 to {} characters.",
                                                    kMostReferenceCharacters)
                                      : fmt::format("Give a reason: 1 to {} characters.", kMostReasonCharacters);
            return page(400, pages::review(frame, review));
        }
        // The input was fine but the requests could not be decided as they stand now, hence 409.
        // The form stays, so the operator sees which rows were meant.
        if (outcome.refused()) {
            review.error = refusal.why + ". Nothing was changed.";
            return page(409, pages::review(frame, review));
        }
        if (reviewing)
            return page(200, pages::review(frame, review));
        return x.respond(redirect(fmt::format("/admin/withdrawals?notice={}&count={}",
                                              review.pay ? "paid" : "rejected", selection.ids.size())));
    }
    if (path == "/admin/flagged" && !x.isPost()) {
        frame.section = "flagged";
        const auto window = windowOf(options_.clock, 8);
        std::string day(x.query.get("day").value_or(window.days.back()));
        // A day outside the 8 listed is accepted if it has the shape of a day, so older days can
        // be reached by address; other text falls back to today.
        if (std::find(window.days.begin(), window.days.end(), day) == window.days.end() && !isDayText(day))
            day = window.days.back();
        return page(200, pages::flagged(frame, day, window.days, store_->flagged(day)));
    }
    if ((path == "/admin/players/hold" || path == "/admin/players/release") && x.isPost()) {
        const bool holding = path.ends_with("/hold");
        const auto outcome = holding ? actions_->hold(x.form, *x.account) : actions_->release(x.form, *x.account);
        const auto& refusal = outcome.refusal;
        const auto& code = outcome.value.code;
        // Needs a page of its own: without a valid code there is no player page to show the error
        // on.
        if (outcome.refused() && refusal.names(Input::code))
            return refuse(400, "Not changed", "That is not a referral code.", "/admin/players");
        auto shown = [&](int status, const std::string& error) {
            frame.section = "players";
            const auto window = windowOf(options_.clock, 1);
            return page(status, playerPage(frame, code, window.dayOf, error, {}, {}));
        };
        if (outcome.refused() && refusal.names(Input::reason))
            return shown(400, fmt::format("Give a reason: 1 to {} characters.", kMostReasonCharacters));
        if (outcome.refused())
            return shown(refusal.failure == Failure::notFound ? 404 : 409, refusal.why);
        // The fragment makes the browser jump to the hold's card, where playerPage puts the
        // notice.
        return x.respond(redirect("/admin/players?code=" + code + "&notice=" + (holding ? "held" : "released") + "#hold"));
    }
    if (path == "/admin/content" && !x.isPost()) {
        frame.section = "content";
        pages::EditorState saved;
        // Only a key that has an editor is taken from the query. Its notice goes beside that
        // editor, so the one at the top is cleared.
        if (const auto key = x.query.get("saved"); key && findContentEditor(*key)) {
            saved.key = std::string(*key);
            saved.notice = noticeText("saved");
            frame.notice.clear();
        }
        return page(200, pages::content(frame, store_->content(), options_.publicAddress.get(), saved));
    }
    if (path == "/admin/content" && x.isPost()) {
        const auto outcome = actions_->saveContent(x.form, ContentShape::editorForm, *x.account);
        // Has to come before change.editor is used below, as only a known key has an editor.
        if (outcome.refused() && outcome.refusal.names(Input::key))
            return refuse(400, "Not saved", "There is no such content key.", "/admin/content");
        const auto& change = outcome.value;
        if (outcome.refused()) {
            // A refused form comes back as it was typed, the reason beside it.
            frame.section = "content";
            // Points at the form instead of copying it; x outlives the rendering, so the pointer
            // stays valid.
            const pages::EditorState typed{change.editor->key, &x.form, outcome.refusal.why + ".", {}};
            return page(400, pages::content(frame, store_->content(), options_.publicAddress.get(), typed));
        }
        if (outcome.asks()) {
            std::vector<std::pair<std::string, std::string>> fields = {{"key", change.editor->key}};
            // Works like a checkbox: an absent value means off. Sending value only for "1" makes
            // the confirmed post look just like the first.
            if (change.value == "1")
                fields.emplace_back("value", "1");
            return page(200, pages::confirmation(frame, "Confirm the switch", outcome.question, "/admin/content", fields,
                                                 change.value == "1" ? "Yes, turn it on" : "Yes, turn it off",
                                                 std::string("/admin/content#") + change.editor->key));
        }
        return x.respond(redirect(fmt::format("/admin/content?saved={0}#{0}", change.editor->key)));
    }
    if (path == "/admin/players" && !x.isPost()) {
        frame.section = "players";
        const std::string asked(trimmed(x.query.get("code").value_or("")));
        std::optional<PlayerDetail> detail;
        const auto canonical = canonicalReferralCode(asked);
        // Text that cannot be a referral code never reaches the store; the page shows it again
        // without a player.
        if (!canonical || asked.empty())
            return page(200, pages::player(frame, asked, std::nullopt));
        const auto window = windowOf(options_.clock, 1);
        return page(200, playerPage(frame, *canonical, window.dayOf, {}, asked, {}));
    }
    if (path == "/admin/players/adjust" && x.isPost()) {
        const auto outcome = actions_->adjust(x.form, *x.account);
        const auto& adjustment = outcome.value;
        const auto& refusal = outcome.refusal;
        if (outcome.refused() && refusal.names(Input::code))
            return refuse(400, "Not adjusted", "That is not a referral code.", "/admin/players");
        const std::string back = "/admin/players?code=" + percentEncode(adjustment.code);
        // A refused adjustment comes back as typed, the reason beside its field.
        pages::AdjustForm typed{std::string(x.form.get("delta").value_or("")), adjustment.reason, {}, {}};
        auto refused = [&](int status) {
            frame.section = "players";
            const auto window = windowOf(options_.clock, 1);
            return page(status, playerPage(frame, adjustment.code, window.dayOf, {}, {}, typed));
        };
        // Both fields may be wrong at once, and then each gets its own message in a single answer.
        if (outcome.refused() && !refusal.inputs.empty()) {
            if (refusal.names(Input::delta))
                typed.deltaError = fmt::format("Not adjusted: a whole number of coins, not 0, at most {} either way.",
                                               html::grouped(kMostAdjustment));
            if (refusal.names(Input::reason))
                typed.reasonError = fmt::format("Not adjusted: give a reason of one line, at most {} characters.",
                                                kMostReasonCharacters);
            return refused(400);
        }
        // Nothing is booked yet. The sign goes into the verb: a delta of -250 gives "Yes, take 250
        // coins". The hidden field carries the parsed number, so the confirmed post asks for what
        // the question named.
        if (outcome.asks()) {
            const auto coins = html::counted(adjustment.delta > 0 ? adjustment.delta : -adjustment.delta, "coin");
            const auto button = fmt::format("Yes, {} {}", adjustment.delta > 0 ? "add" : "take", coins);
            return page(200, pages::confirmation(frame, "Confirm the adjustment", outcome.question,
                                                 "/admin/players/adjust",
                                                 {{"code", adjustment.code},
                                                  {"delta", std::to_string(adjustment.delta)},
                                                  {"reason", adjustment.reason}},
                                                 button, back));
        }
        // No such player means no player page, so this one gets a plain message; a refusal for a
        // player who exists appears beside the form.
        if (outcome.refused() && refusal.failure == Failure::notFound)
            return refuse(404, "Not adjusted", refusal.why, back);
        if (outcome.refused()) {
            typed.deltaError = "Not adjusted: " + refusal.why + ".";
            return refused(409);
        }
        return x.respond(redirect(back + "&notice=adjusted"));
    }
    refuse(405, "Not allowed", "That page does not take this kind of request.", "/admin/");
}

// Makes changes through the same actions_ as the pages, so the rules are the same; only the
// answers differ. Where a page would ask a question, the API answers 409 and expects confirmed=1
// in a new post.
void Console::serveApi(Exchange& x)
{
    const auto& path = x.request.path;
    auto answer = [&](int status, const nlohmann::json& body) { x.respond(jsonResponse(status, body)); };
    auto fail = [&](int status, const std::string& why) { answer(status, errorJson(why)); };
    // Unknown is 404 and bad input 400; any other refusal is 409, as the request was understood
    // but does not fit the present state.
    auto failOf = [&](Failure failure, const std::string& why) {
        fail(failure == Failure::notFound ? 404 : failure == Failure::invalid ? 400 : 409, why);
    };
    const bool write = x.isPost();

    // Hands out the token a script must send as csrf with each POST.
    if (path == "/admin/api/session" && !write)
        return answer(200, {{"operator", x.account->name}, {"role", roleName(x.account->role)}, {"csrf", x.csrf}});
    if (path == "/admin/api/dashboard" && !write) {
        const auto window = windowOf(options_.clock, kChartDays);
        return answer(200, toJson(store_->dashboard(window)));
    }
    if (path == "/admin/api/withdrawals" && !write) {
        const auto filter = withdrawalFilterOf(x.query);
        if (filter.refused())
            return fail(400, fmt::format("status is {}; method is {}", alternatives(kWithdrawalStatuses),
                                         alternatives(kWithdrawalMethods)));
        auto rows = store_->withdrawals(filter.value);
        // The store's order is turned round, so the newest row ends the list.
        if (filter.value.newestFirst)
            std::reverse(rows.begin(), rows.end());
        // A player with several requests is listed several times.
        std::vector<std::string> codes;
        for (const auto& w : rows)
            codes.push_back(w.playerCode);
        const auto window = windowOf(options_.clock, kHistoryDays);
        auto json = toJson(rows, store_->earningHistories(codes, window), window.days);
        for (const auto& p : store_->players(codes))
            if (json["players"].contains(p.code))
                json["players"][p.code]["risk"] = riskJson(riskOf(p, options_.honestPlay, window.dayOf));
        return answer(200, json);
    }
    if ((path == "/admin/api/withdrawals/pay" || path == "/admin/api/withdrawals/reject") && write) {
        const bool pay = path.ends_with("/pay");
        const auto outcome = actions_->decideOne(x.form, pay, *x.account);
        const auto& refusal = outcome.refusal;
        if (outcome.refused() && refusal.names(Input::id))
            return fail(400, "id must be a withdrawal number");
        if (outcome.refused() && refusal.names(Input::reference))
            return fail(400, fmt::format("reference must be 1 to {} characters", kMostReferenceCharacters));
        if (outcome.refused() && refusal.names(Input::reason))
            return fail(400, fmt::format("reason must be 1 to {} characters", kMostReasonCharacters));
        if (outcome.refused())
            return failOf(refusal.failure, refusal.why);
        auto json = toJson(outcome.value);
        json["reference"] = outcome.value.reference;
        json["reason"] = outcome.value.reason;
        return answer(200, json);
    }
    if (path == "/admin/api/content" && !write)
        return answer(200, toJson(store_->content()));
    if (path == "/admin/api/content" && write) {
        const auto outcome = actions_->saveContent(x.form, ContentShape::stored, *x.account);
        const auto& refusal = outcome.refusal;
        // Empty why with inputs named means key or value was missing or unknown; a refusal with a
        // reason goes on to failOf, which still answers 400 for invalid content.
        if (outcome.refused() && !refusal.inputs.empty() && refusal.why.empty())
            return fail(400, "key must be a content key, and value must be sent");
        if (outcome.refused())
            return failOf(refusal.failure, refusal.why);
        if (outcome.asks())
            return fail(409, "switching " + std::string(outcome.value.editor->key) + " needs confirmed=1");
        return answer(200, {{"key", outcome.value.editor->key}, {"value", outcome.value.value}});
    }
    if (path == "/admin/api/players" && !write) {
        const auto code = canonicalReferralCode(trimmed(x.query.get("code").value_or("")));
        const auto detail = code ? store_->player(*code, kLedgerRows) : std::nullopt;
        // Also covers text that is no code, so code is set wherever it is used below.
        if (!detail)
            return fail(404, "no player with that referral code");
        auto json = toJson(*detail);
        auto& desk = *store_;
        const auto window = windowOf(options_.clock, 1);
        if (const auto players = desk.players({*code}); !players.empty())
            json["risk"] = riskJson(riskOf(players.front(), options_.honestPlay, window.dayOf));
        const auto hold = desk.holdOf(*code);
        json["hold"] = hold ? nlohmann::json{{"reason", hold->reason}, {"operator", hold->operatorName}, {"at", hold->at}}
                            : nlohmann::json(nullptr);
        // Created before the loop, so a player without redeemers gets an empty list instead of a
        // missing field.
        json["redeemers"] = nlohmann::json::array();
        for (const auto& r : desk.redeemersOf(*code))
            json["redeemers"].push_back({{"code", r.code}, {"address", r.address}, {"at", r.at}});
        return answer(200, json);
    }
    if ((path == "/admin/api/players/hold" || path == "/admin/api/players/release") && write) {
        const bool holding = path.ends_with("/hold");
        const auto outcome = holding ? actions_->hold(x.form, *x.account) : actions_->release(x.form, *x.account);
        const auto& refusal = outcome.refusal;
        if (outcome.refused() && !refusal.inputs.empty())
            return fail(400, holding ? fmt::format("code must be a referral code, reason 1 to {} characters",
                                                   kMostReasonCharacters)
                                     : std::string("code must be a referral code"));
        if (outcome.refused())
            return failOf(refusal.failure, refusal.why);
        return answer(200, {{"code", outcome.value.code}, {"held", holding}});
    }
    if (path == "/admin/api/players/adjust" && write) {
        const auto outcome = actions_->adjust(x.form, *x.account);
        const auto& refusal = outcome.refusal;
        if (outcome.refused() && !refusal.inputs.empty())
            return fail(400, fmt::format("code must be a referral code, delta a whole number of coins (not 0, at most {} "
                                         "either way, no blanks), reason one line of 1 to {} characters",
                                         kMostAdjustment, kMostReasonCharacters));
        // Answered before the refusals below, because a question is neither a success nor bad
        // input; the text names the limit so the script knows why it was stopped.
        if (outcome.asks())
            return fail(409, fmt::format("an adjustment of more than {} coins needs confirmed=1",
                                         options_.confirmAdjustmentOver));
        if (outcome.refused())
            return failOf(refusal.failure, refusal.why);
        return answer(200, {{"code", outcome.value.code}, {"balance", outcome.value.balance}});
    }
    fail(405, "that address does not take this kind of request");
}

} // namespace zorvane::server
