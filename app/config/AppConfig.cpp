#include "app/config/AppConfig.h"

#include "engine/Scene.h"
#include "platform/http/UrlPolicy.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <toml++/toml.h>

namespace {

// A variable that is set but empty counts as unset. An empty result is no error yet, since the
// settings file or --data-dir may still name a folder; loadAppConfig refuses an empty one at the
// end.
std::string defaultDataDir()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/zorvane";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/zorvane";
    return {};
}

// The member pointer lets one loop write into whichever AppConfig field a row names.
struct TextKey {
    const char* path; // "section.name"
    std::string AppConfig::*field;
};

const std::vector<TextKey>& textKeys()
{
    // Built at the first call and kept for the run, so the returned reference stays valid. A row
    // added here makes its key both known and applied.
    static const std::vector<TextKey> keys {
        { "backend.base_url", &AppConfig::backendBaseUrl },
        { "backend.referral_host", &AppConfig::referralHost },
        { "links.quiz_site", &AppConfig::quizSiteUrl },
        { "ads.video_game_id_primary", &AppConfig::videoAdGameIdPrimary },
        { "ads.video_game_id_secondary", &AppConfig::videoAdGameIdSecondary },
        { "ads.rewarded_placement_id", &AppConfig::adRewardedPlacementId },
        { "ads.interstitial_placement_id", &AppConfig::adInterstitialPlacementId },
        { "ads.banner_placement_id", &AppConfig::adBannerPlacementId },
        { "push.app_id", &AppConfig::pushAppId },
        { "app.data_dir", &AppConfig::dataDir },
        { "app.log_file", &AppConfig::logFile },
    };
    return keys;
}

// These two have code of their own because the tables cannot express them: the time-out excludes
// its lower bound of 0, and the placements are a list.
constexpr const char* kTimeoutKey = "backend.ip_fetch_timeout_seconds";
constexpr const char* kPlacementsKey = "ads.video_placements";

// Both bounds are inclusive: a fill rate of exactly 0 or 1 is accepted, 1.5 is refused.
struct NumberKey {
    const char* path;
    double AppConfig::*field;
    double min;
    double max;
};

const std::vector<NumberKey>& numberKeys()
{
    static const std::vector<NumberKey> keys {
        { "ads.load_delay_seconds", &AppConfig::adLoadDelaySeconds, 0, 3600 },
        { "ads.fill_rate", &AppConfig::adFillRate, 0, 1 },
        { "ads.failure_rate", &AppConfig::adFailureRate, 0, 1 },
        { "ads.ad_seconds", &AppConfig::adSeconds, 0, 3600 },
        { "ads.first_run_quiet_minutes", &AppConfig::adFirstRunQuietMinutes, 0, 1440 },
        { "ads.start_quiet_seconds", &AppConfig::adStartQuietSeconds, 0, 86400 },
        // Its older name, from when the gap held only for interstitials: an
        // app.toml written then still starts the app (the newer name wins).
        { "ads.interstitial_min_interval_seconds", &AppConfig::adMinSecondsBetween, 0, 86400 },
        { "ads.min_seconds_between_ads", &AppConfig::adMinSecondsBetween, 0, 86400 },
        { "ads.result_readable_seconds", &AppConfig::adResultReadableSeconds, 0, 3600 },
    };
    return keys;
}
constexpr const char* kSeedKey = "app.seed";

std::optional<std::string> checkTimeout(double seconds)
{
    // The finite test is needed because every comparison with NaN is false, so NaN would pass the
    // other two. 60 is accepted, 0 is not.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 60)
        return std::string("the IP fetch time-out must be above 0 and at most 60 seconds");
    return std::nullopt;
}

} // namespace

std::optional<std::string> normalizeBaseUrl(std::string& url, const std::string& what)
{
    // The checks work on a copy, so a refused address leaves the caller's string as it was and the
    // messages can quote it as given.
    std::string candidate = url;
    if (candidate.ends_with('/'))
        candidate.pop_back();
    const auto scheme = candidate.find("://");
    if (scheme == std::string::npos)
        return what + " \"" + url + "\" is not an address such as https://host:port";
    const std::string rest = candidate.substr(scheme + 3);
    // Besides paths, this refuses queries, fragments and user names before an "@", so the result
    // can be used as a plain prefix.
    if (rest.empty() || rest.find_first_of("/?#@ ") != std::string::npos)
        return what + " \"" + url + "\" must be a scheme and a host with an optional port, without a path";
    if (!platform::isWebUrl(candidate))
        return what + " \"" + url + "\" must use http or https";
    if (auto refusal = platform::refusalFor(candidate))
        return what + ": " + *refusal;
    url = candidate;
    return std::nullopt;
}

// Values are written key by key, so an error can leave earlier keys already applied; the caller
// must drop the config when text comes back. A key missing from the file keeps the value it had.
std::optional<std::string> applyConfigFile(AppConfig& config, const std::string& path)
{
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& error) {
        std::ostringstream text;
        text << path << ": " << error.description() << " (line " << error.source().begin.line << ")";
        return text.str();
    }

    std::map<std::string, bool> known;
    for (const auto& key : textKeys())
        known[key.path] = true;
    known[kTimeoutKey] = true;
    known[kPlacementsKey] = true;
    for (const auto& key : numberKeys())
        known[key.path] = true;
    known[kSeedKey] = true;

    // A misspelt key would otherwise be ignored in silence.
    for (auto&& [section, node] : table) {
        // Settings must sit inside a section: a bare "seed = 1" at the top of the file is refused,
        // the same line under [app] is accepted.
        const auto* inner = node.as_table();
        if (!inner)
            return path + ": \"" + std::string(section.str()) + "\" must be a section such as [backend]";
        for (auto&& [name, value] : *inner) {
            const std::string full = std::string(section.str()) + "." + std::string(name.str());
            if (!known.contains(full))
                return path + ": unknown setting \"" + full + "\"";
        }
    }

    for (const auto& key : textKeys()) {
        const auto node = table.at_path(key.path);
        if (!node)
            continue;
        auto text = node.value<std::string>();
        // An empty text passes and replaces the default, which for app.data_dir means the run then
        // needs --data-dir.
        if (!text || !node.is_string())
            return path + ": \"" + key.path + "\" must be a text";
        config.*key.field = *text;
    }
    if (const auto node = table.at_path(kTimeoutKey)) {
        // Whole numbers are converted too, so 3 and 3.0 mean the same.
        auto seconds = node.value<double>();
        if (!seconds)
            return path + ": \"" + kTimeoutKey + "\" must be a number";
        if (auto problem = checkTimeout(*seconds))
            return path + ": " + *problem;
        config.ipFetchTimeoutSeconds = *seconds;
    }
    for (const auto& key : numberKeys()) {
        const auto node = table.at_path(key.path);
        if (!node)
            continue;
        auto number = node.value<double>();
        // TOML can spell nan and inf; nan would slip through both range comparisons without the
        // finite test.
        if (!number || !std::isfinite(*number) || *number < key.min || *number > key.max) {
            std::ostringstream text;
            text << path << ": \"" << key.path << "\" must be a number from " << key.min << " to " << key.max;
            return text.str();
        }
        config.*key.field = *number;
    }
    if (const auto node = table.at_path(kPlacementsKey)) {
        const auto* list = node.as_array();
        if (!list)
            return path + ": \"" + kPlacementsKey + "\" must be a list of texts";
        // Collected apart, so a bad item leaves the earlier list whole. An empty list is valid and
        // replaces the default placements with none.
        std::vector<std::string> placements;
        for (const auto& item : *list) {
            auto text = item.value<std::string>();
            if (!text || !item.is_string())
                return path + ": \"" + kPlacementsKey + "\" must be a list of texts";
            placements.push_back(*text);
        }
        config.videoAdPlacements = std::move(placements);
    }
    if (const auto node = table.at_path(kSeedKey)) {
        auto seed = node.value<std::int64_t>();
        // The type test refuses 5.0, which the conversion alone would accept as 5. TOML integers
        // are signed, so a file can give seeds only up to the signed 64-bit maximum, while --seed
        // takes the full unsigned range.
        if (!seed || !node.is_integer() || *seed < 0)
            return path + ": \"" + kSeedKey + "\" must be a whole number of at least 0";
        config.seed = static_cast<std::uint64_t>(*seed);
    }
    return std::nullopt;
}

ConfigOutcome loadAppConfig(int argc, const char* const* argv)
{
    CLI::App cli("Zorvane: earn coins in short activities and ask for payouts.", "zorvane");
    std::string configFile;
    // Optional, so that an option left out can be told from one given and does not overwrite the
    // file's value.
    std::optional<std::string> backend;
    std::optional<std::string> referral;
    std::optional<std::string> dataDir;
    std::optional<std::string> logFile;
    std::optional<double> runSeconds;
    bool headless = false;
    cli.add_option("--config", configFile, "settings file (app.toml)")->check(CLI::ExistingFile);
    cli.add_option("--backend", backend, "backend base URL, such as https://host:port");
    cli.add_option("--referral", referral, "referral host URL, such as https://host:port");
    cli.add_option("--data-dir", dataDir, "folder for this installation's files");
    cli.add_flag("--headless", headless, "run without a window");
    cli.add_option("--run-seconds", runSeconds, "end the run after this many real seconds")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--log", logFile, "write the debug log to this file");
    std::string scriptFile;
    cli.add_option("--script", scriptFile, "play an automation script");
    std::optional<std::uint64_t> seed;
    cli.add_option("--seed", seed, "seed the random numbers, for a reproducible run");
    std::optional<std::string> windowSize;
    cli.add_option("--window-size", windowSize, "the window's size in pixels, such as 1080x1920");

    ConfigOutcome outcome;
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        // Asking for help also arrives here as an exception, with exit code 0. Both streams are
        // captured, so the caller decides where the text is printed.
        outcome.exitCode = cli.exit(error, out, err);
        outcome.message = out.str() + err.str();
        return outcome;
    }

    AppConfig config;
    // Set before the file is read, so that app.data_dir can replace it and --data-dir can replace
    // both.
    config.dataDir = defaultDataDir();
    if (!configFile.empty()) {
        if (auto problem = applyConfigFile(config, configFile)) {
            outcome.exitCode = 2;
            outcome.message = "zorvane: " + *problem + "\n";
            return outcome;
        }
        config.configFile = configFile;
    }
    if (backend)
        config.backendBaseUrl = *backend;
    if (referral)
        config.referralHost = *referral;
    if (dataDir)
        config.dataDir = *dataDir;
    if (logFile)
        config.logFile = *logFile;
    // These three have no key in the file, so they are assigned without asking whether they were
    // given.
    config.headless = headless;
    config.scriptFile = scriptFile;
    config.runSeconds = runSeconds;
    if (seed)
        config.seed = seed;
    if (windowSize) {
        // Down to the smallest window the app draws readably, and no larger
        // than a big screen, so a typo cannot ask for gigabytes.
        int width = 0, height = 0;
        char x = 0, rest = 0;
        std::istringstream in(*windowSize);
        // Reading one more character must fail, which catches trailing text: "1080x1920" passes,
        // "1080x1920px" does not. A number too large for an int fails to extract and is refused as
        // well.
        if (!(in >> width >> x >> height) || (x != 'x' && x != 'X') || (in >> rest) || width < 180 || height < 320
            || width > 8192 || height > 8192) {
            outcome.exitCode = 2;
            outcome.message = "zorvane: --window-size must be WIDTHxHEIGHT in pixels, from 180x320 to 8192x8192, got \""
                + *windowSize + "\"\n";
            return outcome;
        }
        config.windowWidth = width;
        config.windowHeight = height;
    }

    // Only the first problem is reported. A bad address in the file does no harm when --backend or
    // --referral replaces it.
    std::optional<std::string> problem = normalizeBaseUrl(config.backendBaseUrl, "the backend URL");
    if (!problem)
        problem = normalizeBaseUrl(config.referralHost, "the referral host");
    if (!problem && config.dataDir.empty())
        problem = "no data folder: give --data-dir (HOME is not set)";
    if (problem) {
        outcome.exitCode = 2;
        outcome.message = "zorvane: " + *problem + "\n";
        return outcome;
    }
    // The config is handed over only here, so its presence tells the caller that the run can
    // start.
    outcome.config = std::move(config);
    return outcome;
}

const AppConfig* appConfig(const engine::Scene& scene)
{
    return scene.service<AppConfig>();
}
