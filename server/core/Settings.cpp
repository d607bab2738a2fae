/*
 * Builds the server's settings from built-in defaults, an optional TOML file and environment
 * variables, and checks the result. One table, entriesOf, ties each key to a pointer into a
 * Settings object; loadSettings walks it for the file and again for the environment, and fromToml
 * or fromText writes through the pointer according to its type. Conversion refuses wrong types and
 * negative numbers, while ranges wait for validateSettings. loadSettings does not call that check,
 * so the caller has to run it once the last value is in place. Other functions here derive the
 * values in force, such as the daily coin ceiling and the thread count.
 */
#include "core/Settings.hpp"

#include "core/Text.hpp"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <toml++/toml.h>
#include <thread>
#include <variant>

namespace zorvane::server {
namespace {

using Target = std::variant<std::int64_t*, std::string*, bool*, std::vector<std::string>*>;

// The pointer type held in target picks the conversion, so a new setting of one of the four types
// needs a row in entriesOf and no change to the loader.
struct Entry {
    const char* key;  // TOML key, "section.name" for a table member
    Target target;
};

// The pointers lead into s itself, so the rows hold only while that object stays in place; a
// copied or moved Settings needs a table of its own. A field without a row cannot be set by this
// table, which is why loadSettings fills taskVisits separately.
std::vector<Entry> entriesOf(Settings& s)
{
    return {
        {"listen", &s.listen},
        {"database", &s.database},
        {"io_threads", &s.ioThreads},
        {"read_timeout_seconds", &s.readTimeoutSeconds},
        {"static_dir", &s.staticDir},
        {"public_url", &s.publicUrl},
        {"time_zone", &s.timeZone},
        {"trusted_proxies", &s.trustedProxies},
        {"log_requests", &s.logRequests},
        {"max_connections_per_address", &s.maxConnectionsPerAddress},
        {"limit_loopback_connections", &s.limitLoopbackConnections},
        {"admin_listen", &s.adminListen},
        {"admin_session_minutes", &s.adminSessionMinutes},
        {"starting_balance", &s.startingBalance},
        {"referral_reward", &s.referralReward},
        {"max_coin_sync", &s.maxCoinSync},
        {"writer_batch_limit", &s.writerBatchLimit},
        {"writer_queue_limit", &s.writerQueueLimit},
        {"wal_limit_bytes", &s.walLimitBytes},
        {"page_cache_bytes", &s.pageCacheBytes},
        {"database_pool_size", &s.databasePoolSize},
        {"database_deadline_seconds", &s.databaseDeadlineSeconds},
        {"allowances.spin", &s.allowances.spin},
        {"allowances.lucky_spin", &s.allowances.luckySpin},
        {"allowances.scratch", &s.allowances.scratch},
        {"allowances.daily", &s.allowances.daily},
        {"allowances.math", &s.allowances.math},
        {"allowances.watch", &s.allowances.watch},
        {"tasks.default_visits", &s.defaultTaskVisits},
        {"limits.enabled", &s.limits.enabled},
        {"limits.daily_coin_ceiling", &s.limits.dailyCoinCeiling},
        {"limits.player_syncs_per_minute", &s.limits.playerSyncsPerMinute},
        {"limits.profiles_per_address_per_hour", &s.limits.profilesPerAddressPerHour},
        {"limits.redemptions_per_address_per_day", &s.limits.redemptionsPerAddressPerDay},
        {"limits.redemptions_per_code_per_day", &s.limits.redemptionsPerCodePerDay},
        {"limits.promotion_tasks", &s.limits.promotionTasks},
        {"limits.exempt_loopback", &s.limits.exemptLoopback},
    };
}

// Upper-cases the key and turns dots into underscores: "limits.daily_coin_ceiling" is read from
// ZORVANE_LIMITS_DAILY_COIN_CEILING. Two keys that differ only in a dot against an underscore
// would share one variable, so new keys must avoid that.
std::string environmentName(const char* key)
{
    std::string name = "ZORVANE_";
    for (const char* c = key; *c; ++c)
        name.push_back(*c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
    return name;
}

// Drops spaces wherever they stand, even inside an item, and skips empty items: "a, b,,c" gives a,
// b and c. Empty text gives an empty list, so a variable can clear a list that the file filled.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::string current;
    for (char c : text) {
        if (c == ',') {
            if (!current.empty())
                items.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current.push_back(c);
        }
    }
    // The last item has no comma after it to trigger the push in the loop.
    if (!current.empty())
        items.push_back(current);
    return items;
}

// Returns nothing on success and otherwise the tail of an error message, which the caller prefixes
// with the variable's name. The target is left untouched when the text is refused.
std::optional<std::string> fromText(const Target& target, const std::string& text)
{
    struct Visitor {
        const std::string& text;
        std::optional<std::string> operator()(std::int64_t* v) const
        {
            // A minus sign is refused, so the -1 that selects the derived daily ceiling can only
            // come from the default, by leaving the key unset.
            const auto parsed = text.starts_with('-') ? std::optional<std::int64_t>{} : parseUnsigned(text);
            if (!parsed)
                return "expects a whole number of 0 or more";
            *v = *parsed;
            return std::nullopt;
        }
        std::optional<std::string> operator()(std::string* v) const
        {
            *v = text;
            return std::nullopt;
        }
        std::optional<std::string> operator()(bool* v) const
        {
            // The match is exact: "TRUE", "yes" or an empty value is an error and does not count
            // as false.
            if (text == "true" || text == "1") *v = true;
            else if (text == "false" || text == "0") *v = false;
            else return "expects true or false";
            return std::nullopt;
        }
        std::optional<std::string> operator()(std::vector<std::string>* v) const
        {
            *v = splitList(text);
            return std::nullopt;
        }
    };
    return std::visit(Visitor{text}, target);
}

// The counterpart of fromText for file values, with the same convention: nothing means stored,
// text means refused. The two must accept the same number range, or a setting would behave
// differently depending on where it was given.
std::optional<std::string> fromToml(const Target& target, const toml::node& node)
{
    struct Visitor {
        const toml::node& node;
        std::optional<std::string> operator()(std::int64_t* v) const
        {
            const auto value = node.value<std::int64_t>();
            if (!value || *value < 0)
                return "expects a whole number of 0 or more";
            *v = *value;
            return std::nullopt;
        }
        std::optional<std::string> operator()(std::string* v) const
        {
            const auto value = node.value<std::string>();
            if (!value)
                return "expects a string";
            *v = *value;
            return std::nullopt;
        }
        std::optional<std::string> operator()(bool* v) const
        {
            const auto value = node.value<bool>();
            if (!value)
                return "expects true or false";
            *v = *value;
            return std::nullopt;
        }
        std::optional<std::string> operator()(std::vector<std::string>* v) const
        {
            const auto* array = node.as_array();
            if (!array)
                return "expects a list of strings";
            // The file's list replaces the earlier one. A bad item further on leaves the list half
            // filled, which does no harm because loadSettings then fails and discards the whole
            // object.
            v->clear();
            for (const auto& item : *array) {
                const auto value = item.value<std::string>();
                if (!value)
                    return "expects a list of strings";
                v->push_back(*value);
            }
            return std::nullopt;
        }
    };
    return std::visit(Visitor{node}, target);
}

} // namespace

// A task listed by name uses its own count, even when that is 0; the default applies only to tasks
// with no entry.
std::int64_t Settings::visitsFor(const std::string& task) const
{
    const auto found = taskVisits.find(task);
    return found == taskVisits.end() ? defaultTaskVisits : found->second;
}

// The largest prize of each activity, as the app pays it (balance of 18000 or
// less; near the withdrawal minimum every prize is smaller):
//   spin wheel   30 (the 270-degree segment)     x spin turns
//   lucky spin   50 (a lucky spin)               x lucky spin turns
//   scratch card 15 (the largest card)           x scratch turns
//   math quiz    14 (the largest right answer)   x math turns
//   daily reward 50                              x daily turns
//   watch reward 10                              x watch turns
//   promotions   50 per visit                    x visits of tasks t1..tN
// plus two snake games at the largest payout (2 x 435), since a game has no
// turn. With the default allowances (5, 5, 3, 10, 1, 5) and two promotion
// cards of one visit: 150 + 250 + 45 + 140 + 50 + 50 + 100 + 870 = 1655.
std::int64_t derivedDailyCoinCeiling(const Settings& settings)
{
    constexpr std::int64_t spin = 30, lucky = 50, scratch = 15, math = 14, daily = 50, watch = 10, task = 50;
    constexpr std::int64_t snakeGames = 2, snakeGame = 435;
    const auto& a = settings.allowances;
    // Raising the spin allowance from 5 to 10 adds 5 x 30 = 150, which moves the default ceiling
    // from 1655 to 1805.
    std::int64_t total = a.spin * spin + a.luckySpin * lucky + a.scratch * scratch + a.math * math + a.daily * daily +
                         a.watch * watch + snakeGames * snakeGame;
    // Only t1 up to t(promotionTasks) count, so a visit count set for a later task leaves the
    // ceiling unchanged. With two cards and t1 set to 3 visits, this adds 3 x 50 + 1 x 50 = 200.
    for (std::int64_t t = 1; t <= settings.limits.promotionTasks; ++t)
        total += settings.visitsFor("t" + std::to_string(t)) * task;
    return total;
}

// A result of 0 means no ceiling, reached either by switching the limits off or by setting the
// ceiling to 0. Only a negative value asks for the derived figure.
std::int64_t Settings::dailyCoinCeiling() const
{
    if (!limits.enabled)
        return 0;
    return limits.dailyCoinCeiling < 0 ? derivedDailyCoinCeiling(*this) : limits.dailyCoinCeiling;
}

// Requests are small and all of them end at one writer (SQLite) or one pool
// (PostgreSQL): beyond a few threads, each with many connections, more
// threads only wake more often for less work each and take the writer's
// cores. Measured with 64 keep-alive clients on 15 cores: 4 threads answered
// more coin syncs than 2, 6, 8 or 15, and with a lower p99.
std::size_t ioThreadsFor(const Settings& settings)
{
    constexpr unsigned kMostByDefault = 4;
    // A configured count is used as it is, beyond 4 too. Otherwise the core count is held between
    // 1 and 4: 2 cores give 2 threads, 16 give 4. The lower bound matters because
    // hardware_concurrency may return 0 when the count is unknown.
    return settings.ioThreads > 0 ? static_cast<std::size_t>(settings.ioThreads)
                                  : std::clamp(std::thread::hardware_concurrency(), 1u, kMostByDefault);
}

// Wrapped in a function so that loadSettings can be given another source of variables. A variable
// that is set but empty comes back as an empty string, not as absent: it blanks a text setting and
// is an error for a number.
EnvironmentLookup processEnvironment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

// Stops at the first problem and returns its message with the file or variable name, so no
// half-loaded settings get out. Without a file, the defaults and the environment alone decide.
Result<Settings> loadSettings(const std::optional<std::string>& file, const EnvironmentLookup& environment)
{
    Settings settings;
    auto entries = entriesOf(settings);

    if (file) {
        toml::table table;
        try {
            table = toml::parse_file(*file);
        } catch (const toml::parse_error& error) {
            return Result<Settings>::fail(Failure::invalid,
                                          fmt::format("{}: {}", *file, std::string(error.description())));
        }
        for (const auto& entry : entries) {
            // at_path follows the dot, so "limits.enabled" finds enabled inside the [limits]
            // table. A key missing from the file keeps its default, and a key in the file that has
            // no row is passed over without an error.
            const auto node = table.at_path(entry.key);
            if (!node)
                continue;
            if (auto problem = fromToml(entry.target, *node.node()))
                return Result<Settings>::fail(Failure::invalid, fmt::format("{}: {} {}", *file, entry.key, *problem));
        }
        // Task names are open-ended and so have no rows in the table; they are read here, from the
        // file only. Unlike other unknown keys, a wrong name in this section is an error.
        if (const auto* tasks = table["tasks"].as_table()) {
            for (const auto& [name, node] : *tasks) {
                const std::string task(name.str());
                // Already stored through its row in the table; as it is no task name, the check
                // below would refuse it.
                if (task == "default_visits")
                    continue;
                const auto visits = node.value<std::int64_t>();
                if (!isTaskName(task) || !visits || *visits < 0)
                    return Result<Settings>::fail(
                        Failure::invalid, fmt::format("{}: tasks.{} must be a task name t1..t9999 with a count of 0 or more", *file, task));
                settings.taskVisits[task] = *visits;
            }
        }
    }

    // Runs after the file so that a variable wins over the same key there.
    for (const auto& entry : entries) {
        const auto name = environmentName(entry.key);
        if (const auto value = environment(name)) {
            if (auto problem = fromText(entry.target, *value))
                return Result<Settings>::fail(Failure::invalid, fmt::format("{} {}", name, *problem));
        }
    }
    // After this move the pointers in entries no longer lead to the settings the caller receives,
    // so nothing may be written through them from here on.
    return Result<Settings>::success(std::move(settings));
}

// Reports only the first problem found. It changes nothing, so it can be run again after later
// changes to the settings.
Result<Done> validateSettings(const Settings& settings)
{
    auto fail = [](std::string message) { return Result<Done>::fail(Failure::invalid, std::move(message)); };
    if (!sqlitePathOf(settings.database) && !isPostgresUrl(settings.database))
        return fail("database must be sqlite:PATH or postgresql://...");
    if (settings.databasePoolSize < 1 || settings.databasePoolSize > 1000)
        return fail("database_pool_size must lie between 1 and 1000");
    if (settings.databaseDeadlineSeconds < 1 || settings.databaseDeadlineSeconds > 300)
        return fail("database_deadline_seconds must lie between 1 and 300");
    if (settings.readTimeoutSeconds < 1)
        return fail("read_timeout_seconds must be at least 1");
    // 0 passes because ioThreadsFor then chooses the count.
    if (settings.ioThreads > 256)
        return fail("io_threads must be at most 256");
    if (settings.maxCoinSync < 1 || settings.maxCoinSync > 1'000'000'000)
        return fail("max_coin_sync must lie between 1 and 1000000000");
    if (settings.writerBatchLimit < 1 || settings.writerQueueLimit < 1)
        return fail("writer limits must be at least 1");
    if (settings.walLimitBytes < 64 * 1024)
        return fail("wal_limit_bytes must be at least 65536");
    // The shift is done in 64 bits because 1 << 40 does not fit a 32-bit int.
    if (settings.pageCacheBytes < 1024 * 1024 || settings.pageCacheBytes > std::int64_t{1} << 40)
        return fail("page_cache_bytes must lie between 1048576 and 1099511627776");
    if (settings.adminSessionMinutes < 1 || settings.adminSessionMinutes > 7 * 24 * 60)
        return fail("admin_session_minutes must lie between 1 and 10080 (a week)");
    // Bounds that keep the derived ceiling far from overflowing.
    const auto& a = settings.allowances;
    // At the limits the largest term is the promotions: 9999 tasks x 1000000 visits x 50 coins is
    // about 5 x 10^11, far below the 64-bit maximum of about 9.2 x 10^18.
    for (const auto turns : {a.spin, a.luckySpin, a.scratch, a.daily, a.math, a.watch})
        if (turns > 1'000'000)
            return fail("allowances must be at most 1000000 turns");
    if (settings.defaultTaskVisits > 1'000'000)
        return fail("tasks.default_visits must be at most 1000000");
    // Checks each listed task, including those beyond promotion_tasks, so raising that number
    // later cannot bring in an unchecked count.
    for (const auto& [task, visits] : settings.taskVisits)
        if (visits > 1'000'000)
            return fail(fmt::format("tasks.{} must be at most 1000000", task));
    if (settings.limits.promotionTasks > 9999)
        return fail("limits.promotion_tasks must be at most 9999");
    // The app pays its daily reward only while exactly one daily turn is
    // left: with more, every player's daily reward would be unpayable.
    if (settings.allowances.daily != 1)
        return fail(fmt::format("allowances.daily must be 1 (the app pays the daily reward only with exactly one "
                                "turn left), got {}",
                                settings.allowances.daily));
    // Single addresses only: a range with a slash or a host name is refused. The text stays as
    // written, since the canonical form is not stored back.
    for (const auto& proxy : settings.trustedProxies)
        if (!canonicalIpAddress(proxy))
            return fail(fmt::format("trusted_proxies: \"{}\" is not an address", proxy));
    if (!settings.publicUrl.empty() && !settings.publicUrl.starts_with("http://") &&
        !settings.publicUrl.starts_with("https://"))
        return fail("public_url must start with http:// or https://");
    return Result<Done>::success({});
}

// Cuts off the scheme and leaves the rest as it is: "sqlite:var/zorvane.db" gives
// "var/zorvane.db". A bare "sqlite:" gives nothing, which makes validateSettings refuse it.
std::optional<std::string> sqlitePathOf(const std::string& databaseUrl)
{
    constexpr std::string_view scheme = "sqlite:";
    if (!databaseUrl.starts_with(scheme) || databaseUrl.size() == scheme.size())
        return std::nullopt;
    return databaseUrl.substr(scheme.size());
}

} // namespace zorvane::server

namespace zorvane::server {

// Looks only at the prefix, in lower case; a malformed remainder still passes here and in
// validateSettings.
bool isPostgresUrl(const std::string& databaseUrl)
{
    return databaseUrl.starts_with("postgresql://") || databaseUrl.starts_with("postgres://");
}

} // namespace zorvane::server
