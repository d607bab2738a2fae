/*
 * Holds the fixed table of content values with their defaults, finds an entry by its key, and
 * makes the server's own paths in a value absolute. The entry decides how its value is treated:
 * plain text passes unchanged, a single address is expanded whole, and a list is expanded piece by
 * piece.
 */
#include "store/ContentKeys.hpp"

#include "protocol/Endpoints.h"

#include <array>

namespace endpoint = protocol::endpoint;

namespace zorvane::server {
namespace {

constexpr std::array keys = {
    ContentKey{"ad_units", endpoint::kAdUnits, "zorvane-banner-1|zorvane-interstitial-1|zorvane-rewarded-1", 0, false},
    ContentKey{"share_text", endpoint::kShareLink, "Join me on Zorvane and earn coins every day!", 0, false},
    ContentKey{"privacy_link", endpoint::kPrivacyLink, "/static/privacy.html", 0, true},
    ContentKey{"notices", endpoint::kNotification, "Welcome to Zorvane! Play every day to earn coins.,Withdrawals are reviewed within three working days.", 0, false},
    ContentKey{"daily_links", endpoint::kDailyLinks, "/static/task1.html,/static/task2.html", ',', true},
    ContentKey{"home_links", endpoint::kHomeLinks, "/static/home1.html,/static/home2.html", ',', true},
    ContentKey{"home_banner_link", endpoint::kHomeBannerLink, "/static/home.html", 0, true},
    ContentKey{"banners", endpoint::kBanners, "/static/banner1.png|/static/task1.html|/static/banner2.png|/static/task2.html", '|', true},
    ContentKey{"top_text", endpoint::kTopText, "Earn coins every day with Zorvane", 0, false},
    ContentKey{"reward_mode", endpoint::kVisibility, "1", 0, false},
    ContentKey{"top_banner_image", endpoint::kTopBannerImage, "/static/top.png", 0, true},
    ContentKey{"quiz_banner", endpoint::kQuizBanner, "0", 0, false},
};

std::string expandOne(std::string_view piece, std::string_view base)
{
    // A piece starting with "//" names its own host, so it stays as it is, like a full address or
    // an empty piece. The path brings its own slash, so the base should end without one.
    if (piece.starts_with('/') && !piece.starts_with("//"))
        return std::string(base) + std::string(piece);
    return std::string(piece);
}

} // namespace

std::span<const ContentKey> contentKeys() { return keys; }

const ContentKey* findContentKey(std::string_view key)
{
    // The result points into the static table, so it stays valid and nobody frees it.
    for (const auto& entry : keys)
        if (key == entry.key)
            return &entry;
    return nullptr;
}

std::string expandAddresses(const ContentKey& key, const std::string& value, std::string_view publicBaseUrl)
{
    if (!key.holdsAddresses)
        return value;
    if (key.separator == 0)
        return expandOne(value, publicBaseUrl);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const auto end = value.find(key.separator, start);
        // For the last piece end is npos, and the count is then at least what remains, so substr
        // takes the rest. With base B, "/a,x" becomes "B/a,x".
        out += expandOne(std::string_view(value).substr(start, end - start), publicBaseUrl);
        if (end == std::string::npos)
            break;
        out.push_back(key.separator);
        // After a trailing separator start equals the length, which substr accepts, so the empty
        // last piece is kept.
        start = end + 1;
    }
    return out;
}

} // namespace zorvane::server
