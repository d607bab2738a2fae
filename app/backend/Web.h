#pragma once

#include "app/backend/ScreenAnswers.h"
#include "app/core/Login.h"

#include "engine/Component.h"
#include "engine/Task.h"
#include "platform/http/HttpClient.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
}
struct AppConfig;
class GameManager;

// The app's client of the backend: one operation per endpoint. Each call
// builds its request at once (every value sent is the one at the moment of
// the call), starts a request task on this object, which lives for the whole
// run, and returns. The answer later overwrites player state or goes to one
// screen. Nothing is retried or cancelled. Coin syncs alone keep their order:
// each leaves once the one before it is answered or failed, so the last
// answer is always the newest balance.
class Web : public engine::Component {
public:
    static inline Web* w = nullptr;
    // Where the answers that concern one screen go.
    static inline ScreenAnswers screens;

    // Absent until their answers arrive; nothing is persisted.
    std::optional<std::string> ShareAppLink;
    std::optional<std::string> homeBannerLink;
    std::optional<std::string> PPlink;
    std::optional<std::string> notifymsg;
    std::optional<std::string> BannerID;
    std::optional<std::string> InterstialID;
    std::optional<std::string> RewardID;
    // The ads object; carries the RewardedVideoAdScene component.
    engine::GameObject* AdsManager = nullptr;
    // The pending watch reward in coins, as decimal text.
    std::string WatchWinPoint = "0";
    engine::GameObject* watchwinLoading = nullptr;
    engine::GameObject* WatchwinPanel = nullptr;
    engine::GameObject* QurekaBanner = nullptr;
    // Banner image and link pairs; empty until the answer arrives.
    std::vector<std::string> dataLinks;
    std::vector<std::string> homeLinksNew;

    // Content and configuration.
    void FetchFacebookAdUnits();
    void ShareAppLinkGet();
    void PrivacyLink();
    void NotificationLoad();
    void FetchDailyLinks();
    void FetchLinksNew();
    void FetchHomeBanner();
    void fetchBannersLinks();
    void TopText();
    void FetchobjManager();
    void FetchTopBannerImage();
    void showQureka();
    void ConnectionCheck();

    // Device login.
    void FetchProfile();
    void CreateProfile();

    // Server day and daily reset.
    void FetchSysdate();
    // The day check again while the app runs: asks the server's day and goes
    // on with the rest of the check only when it differs from the day last
    // seen, so a running app notices a new day without a restart.
    void RecheckDay();
    void DateF();
    void DataReset();
    void DateStore();

    // Player data.
    void StoreCoin(int c);
    // A coin sync of 0 that only reads the balance: what a screen asks when
    // it opens, or after the server paid a reward on its own. It makes no
    // video-ad call, so opening a screen never brings an ad.
    void RefreshBalance();
    void MathStore(int c);
    void SpinData();
    void SpinDataStore();
    void LuckyData();
    void LuckySpinDataStore();
    void ScratchData();
    void ScratchDataStore();
    void DailyWinData();
    void DailyDataStore();
    void WatchWinData();
    void WatchWinDecrease();
    void WithdrawNow(const std::string& phone, int amount, const std::string& method);
    void TransFetch();
    void seen();
    void impressionStore();
    void ShareWinData(const std::string& code);
    void dailytt(std::string turn, std::string tableName, std::string linkopen);
    void StoreReferData(std::string ip);

    // The one blocking request: the public address, asked of the referral
    // host with a bounded time-out.
    void FetchMyIp();

    // The code this player hands to friends: derived from the stored
    // identifier, never the identifier itself. Empty before the login.
    std::string ownReferralCode() const;

    // True from the call until the answer of some request to that endpoint
    // file ("SpinStore.php", say) has been handled or the request failed.
    bool requestOutstanding(std::string_view fileName) const;
    // "Math.php" also reads the math turns (with "Turn" 0); this mark is only
    // under way while a request that uses a turn is.
    static constexpr std::string_view kMathTurnStore = "Math.php turn";

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    enum class Method { Get, Post };
    // Handles an answer body, whatever its HTTP status.
    using AnswerHandler = std::function<void(const std::string& body)>;
    // Runs after the error line of a connection failure.
    using FailureHandler = std::function<void()>;

    class OutstandingMark;
    class CoinSyncTurn;

    // `alsoMark`: a second name under which the request counts as under way.
    void send(Method method, std::string url, std::vector<platform::FormField> fields, AnswerHandler onAnswer,
        FailureHandler onFailure = {}, std::string alsoMark = {});
    engine::Task request(platform::HttpClient* http, Method method, std::string url, std::string fileName,
        std::vector<platform::FormField> fields, AnswerHandler onAnswer, FailureHandler onFailure,
        std::string alsoMark);

    engine::Task showadstimer();

    void coinSync(int c, bool videoAfter);
    void turnRequest(const char* file, std::int32_t GameManager::*field, std::vector<platform::FormField> fields,
        std::string alsoMark = {});
    // Reads the balance and then turns from an answer of that many pieces;
    // false when one is missing or unreadable (what came before it stays).
    bool readBalances(std::string_view file, const std::string& body, std::size_t pieceCount);
    void forgetRegistration();

    std::string backendUrl(std::string_view file) const;
    std::string referralUrl(std::string_view file) const;
    const AppConfig* config() const;
    std::string storedEmail() const;
    std::optional<std::string> deviceIdentifier() const;
    std::string deviceDay() const;
    GameManager* playerState(std::string_view file) const;
    void skipped(std::string_view file, std::string_view what) const;

    std::map<std::string, int, std::less<>> outstanding_;
    // A player's coin syncs go out one at a time, in the order asked: the
    // head of the line is the one under way, the others wait for it.
    std::deque<std::uint64_t> coinSyncLine_;
    std::uint64_t lastCoinSync_ = 0;
    Login::Run login_;
};
