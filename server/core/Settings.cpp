#include "core/Settings.hpp"

#include "core/Text.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <toml++/toml.h>
#include <variant>

namespace zorvane::server {
namespace {

using Target = std::variant<std::int64_t*, std::string*, bool*, std::vector<std::string>*>;

struct Entry {
    const char* key;  // TOML key, "section.name" for a table member
    Target target;
};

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
        {"starting_balance", &s.startingBalance},
        {"referral_reward", &s.referralReward},
        {"max_coin_sync", &s.maxCoinSync},
        {"writer_batch_limit", &s.writerBatchLimit},
        {"writer_queue_limit", &s.writerQueueLimit},
        {"allowances.spin", &s.allowances.spin},
        {"allowances.lucky_spin", &s.allowances.luckySpin},
        {"allowances.scratch", &s.allowances.scratch},
        {"allowances.daily", &s.allowances.daily},
        {"allowances.math", &s.allowances.math},
        {"allowances.watch", &s.allowances.watch},
        {"tasks.default_visits", &s.defaultTaskVisits},
    };
}

std::string environmentName(const char* key)
{
    std::string name = "ZORVANE_";
    for (const char* c = key; *c; ++c)
        name.push_back(*c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
    return name;
}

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
    if (!current.empty())
        items.push_back(current);
    return items;
}

std::optional<std::string> fromText(const Target& target, const std::string& text)
{
    struct Visitor {
        const std::string& text;
        std::optional<std::string> operator()(std::int64_t* v) const
        {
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

std::int64_t Settings::visitsFor(const std::string& task) const
{
    const auto found = taskVisits.find(task);
    return found == taskVisits.end() ? defaultTaskVisits : found->second;
}

EnvironmentLookup processEnvironment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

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
            const auto node = table.at_path(entry.key);
            if (!node)
                continue;
            if (auto problem = fromToml(entry.target, *node.node()))
                return Result<Settings>::fail(Failure::invalid, fmt::format("{}: {} {}", *file, entry.key, *problem));
        }
        if (const auto* tasks = table["tasks"].as_table()) {
            for (const auto& [name, node] : *tasks) {
                const std::string task(name.str());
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

    for (const auto& entry : entries) {
        const auto name = environmentName(entry.key);
        if (const auto value = environment(name)) {
            if (auto problem = fromText(entry.target, *value))
                return Result<Settings>::fail(Failure::invalid, fmt::format("{} {}", name, *problem));
        }
    }
    return Result<Settings>::success(std::move(settings));
}

Result<Done> validateSettings(const Settings& settings)
{
    auto fail = [](std::string message) { return Result<Done>::fail(Failure::invalid, std::move(message)); };
    if (!sqlitePathOf(settings.database))
        return fail(fmt::format("database must be sqlite:PATH, got \"{}\"", settings.database));
    if (settings.readTimeoutSeconds < 1)
        return fail("read_timeout_seconds must be at least 1");
    if (settings.ioThreads > 256)
        return fail("io_threads must be at most 256");
    if (settings.maxCoinSync < 1 || settings.maxCoinSync > 1'000'000'000)
        return fail("max_coin_sync must lie between 1 and 1000000000");
    if (settings.writerBatchLimit < 1 || settings.writerQueueLimit < 1)
        return fail("writer limits must be at least 1");
    // The app pays its daily reward only while exactly one daily turn is
    // left: with more, every player's daily reward would be unpayable.
    if (settings.allowances.daily != 1)
        return fail(fmt::format("allowances.daily must be 1 (the app pays the daily reward only with exactly one "
                                "turn left), got {}",
                                settings.allowances.daily));
    for (const auto& proxy : settings.trustedProxies)
        if (!canonicalIpAddress(proxy))
            return fail(fmt::format("trusted_proxies: \"{}\" is not an address", proxy));
    if (!settings.publicUrl.empty() && !settings.publicUrl.starts_with("http://") &&
        !settings.publicUrl.starts_with("https://"))
        return fail("public_url must start with http:// or https://");
    return Result<Done>::success({});
}

std::optional<std::string> sqlitePathOf(const std::string& databaseUrl)
{
    constexpr std::string_view scheme = "sqlite:";
    if (!databaseUrl.starts_with(scheme) || databaseUrl.size() == scheme.size())
        return std::nullopt;
    return databaseUrl.substr(scheme.size());
}

} // namespace zorvane::server
