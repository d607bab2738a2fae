#pragma once

// The wire contract of the app and the server: where each endpoint lives and
// what its form fields are called. Both programs spell them only here.

#include <string>
#include <string_view>

namespace protocol {

// Every backend endpoint is a file under this path of the backend base URL;
// the referral host's two endpoints lie under the other one.
inline constexpr char kBackendBasePath[] = "/zorvane2/NewDesign/";
inline constexpr char kReferralBasePath[] = "/Share/";

inline std::string backendPath(std::string_view file) { return kBackendBasePath + std::string(file); }
inline std::string referralPath(std::string_view file) { return kReferralBasePath + std::string(file); }

namespace endpoint {

// Content and configuration.
inline constexpr char kAdUnits[] = "FacebookAdUnits.php";
inline constexpr char kShareLink[] = "ShareLink.php";
inline constexpr char kPrivacyLink[] = "PrivacyLink.php";
inline constexpr char kNotification[] = "Notification.php";
inline constexpr char kDailyLinks[] = "dailylinks.php";
inline constexpr char kHomeLinks[] = "gamedailybanner.php";
inline constexpr char kHomeBannerLink[] = "homeBannerLink.php";
inline constexpr char kBanners[] = "bannersRefer.php";
inline constexpr char kTopText[] = "TopText.php";
inline constexpr char kVisibility[] = "hidez.php";
inline constexpr char kTopBannerImage[] = "TopBannerImage.php";
inline constexpr char kQuizBanner[] = "Qureka.php";
inline constexpr char kConnectionCheck[] = "CheckConn.php";

// Device login.
inline constexpr char kFetchProfile[] = "FetchProfile.php";
inline constexpr char kCreateProfile[] = "CreateProfile.php";

// The server's day and the daily reset.
inline constexpr char kTime[] = "time.php";
inline constexpr char kFetchDay[] = "FetchDay.php";
inline constexpr char kResetCount[] = "ResetCount.php";
inline constexpr char kSyncDay[] = "SyncDay.php";

// Coins and turns: each activity has a read and a store (a turn taken).
inline constexpr char kSyncCoin[] = "SyncCoin.php";
inline constexpr char kMath[] = "Math.php";
inline constexpr char kSpin[] = "Spin.php";
inline constexpr char kSpinStore[] = "SpinStore.php";
inline constexpr char kLuckyFetch[] = "LuckyFetch.php";
inline constexpr char kLuckySpin[] = "LuckySpin.php";
inline constexpr char kScratch[] = "Scratch.php";
inline constexpr char kScratchStore[] = "ScratchStore.php";
inline constexpr char kDaily[] = "Daily.php";
inline constexpr char kDailyStore[] = "DailyStore.php";
inline constexpr char kWatchAndWin[] = "WatchAndWin.php";
inline constexpr char kWatchWinDecrease[] = "WatchWinDecrease.php";

// Payouts, usage marks, referral, tasks.
inline constexpr char kWithdraw[] = "Withdraw.php";
inline constexpr char kTransactions[] = "Trans.php";
inline constexpr char kSeen[] = "seen.php";
inline constexpr char kImpression[] = "impression.php";
inline constexpr char kShareAndWin[] = "ShareandWin.php";
inline constexpr char kTaskValues[] = "fetchValues.php";

// On the referral host.
inline constexpr char kMyIp[] = "myIP.php";
inline constexpr char kJoined[] = "Joined.php";

} // namespace endpoint

// Form field names.
namespace field {

inline constexpr char kEmail[] = "Email"; // the device identifier
inline constexpr char kDay[] = "Day";
inline constexpr char kCoins[] = "CoinA";
inline constexpr char kTurn[] = "Turn";
inline constexpr char kPhone[] = "Phone";
inline constexpr char kPoint[] = "Point";
inline constexpr char kMethod[] = "Method";
inline constexpr char kCode[] = "Code";
inline constexpr char kTaskCoins[] = "ACoin";
inline constexpr char kTaskName[] = "TName";
inline constexpr char kIp[] = "ip";

} // namespace field

// The turn answers and the profile are plain text: numbers split by this.
inline constexpr char kPieceSeparator = '|';

} // namespace protocol
