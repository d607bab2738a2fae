#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

// The app's fixed settings and this run's options. Settings come from
// app.toml (when one is given) and are overridden by the command line.
struct AppConfig {
    // Scheme, host and optional port, no path: "https://api.example.com".
    std::string backendBaseUrl = "http://127.0.0.1:8080";
    std::string referralHost = "http://127.0.0.1:8080";
    std::string quizSiteUrl = "https://quiz.example.com/";
    // The start-up's blocking public-address request gives up after this.
    double ipFetchTimeoutSeconds = 3.0;

    // Video-ad service game ids, ad network placement ids, push application id.
    std::string videoAdGameIdPrimary = "zorvane-video-primary";
    std::string videoAdGameIdSecondary = "zorvane-video-secondary";
    std::string adRewardedPlacementId = "zorvane-rewarded";
    std::string adInterstitialPlacementId = "zorvane-interstitial";
    std::string adBannerPlacementId = "zorvane-banner";
    std::string pushAppId = "zorvane-push";

    // The simulated ad SDKs of this desktop.
    double adLoadDelaySeconds = 2;
    double adFillRate = 1;
    double adFailureRate = 0;
    double adSeconds = 5;
    // Their pacing: no full-screen ad nobody asked for in the data folder's
    // first run's first minutes, nor in a later run's first seconds; at
    // least this long from one full-screen ad of any kind to the next; a
    // result readable this long before its video.
    double adFirstRunQuietMinutes = 3;
    double adStartQuietSeconds = 30;
    double adMinSecondsBetween = 45;
    double adResultReadableSeconds = 2;
    // The video-ad service's placements.
    std::vector<std::string> videoAdPlacements { "rewardedVideo", "Rewarded_Android", "rewardedVideoNew", "video",
        "Interstitial_Android" };

    // This run.
    std::string dataDir;
    bool headless = false;
    std::optional<double> runSeconds;
    std::string logFile;
    std::string configFile;
    // An automation script to play (--script), or empty.
    std::string scriptFile;
    // The scene's random seed (--seed, app.seed), for a reproducible run;
    // without one every start draws from the system's entropy.
    std::optional<std::uint64_t> seed;
    // The window's size in pixels (--window-size WxH); a phone's half-size
    // screen by default.
    int windowWidth = 540;
    int windowHeight = 960;
};

// What reading the settings gave: a config to run with, or the exit status
// and the text to print (help, version, or what was wrong).
struct ConfigOutcome {
    std::optional<AppConfig> config;
    int exitCode = 0;
    std::string message;
};

ConfigOutcome loadAppConfig(int argc, const char* const* argv);

// Reads an app.toml over the given settings; the error text, or nothing.
std::optional<std::string> applyConfigFile(AppConfig& config, const std::string& path);

// "scheme://host[:port]" with http or https (a trailing "/" is dropped);
// plain http only to this machine. The error text, or nothing.
std::optional<std::string> normalizeBaseUrl(std::string& url, const std::string& what);

// The scene's settings, as buildAppScene provided them; null before.
const AppConfig* appConfig(const engine::Scene& scene);
