/*
 * Sends the app's HTTP requests and turns their plain-text answers into player state, stored links
 * or calls to a screen. An operation builds its URL and form fields and passes them with its
 * handlers to send(), which starts request() as a task. There the request is marked as under way,
 * held back while the login or an earlier coin sync is pending, sent and awaited. The login loops
 * between FetchProfile and CreateProfile, and the day check goes through DateF to DataReset, each
 * step started by the answer before it. FetchMyIp alone bypasses send() and blocks.
 */
#include "app/backend/Web.h"

#include "protocol/Endpoints.h"
#include "protocol/ReferralCode.h"

#include "app/backend/AnswerReading.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/core/IdentifierTag.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "platform/device/Device.h"

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

using platform::FormField;

namespace {

// The endpoint's file name: the address's last "/"-piece.
std::string fileNameOf(std::string_view url)
{
    // "host/app/Math.php" gives "Math.php"; a text without a slash is returned whole. The result
    // is the key of the outstanding marks and is compared with the endpoint constants, so an
    // address must end in the bare file name.
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

} // namespace

// Marks an endpoint file as having a request under way for as long as the
// request task's frame exists, so a stopped task clears its mark too.
class Web::OutstandingMark {
public:
    // Keeps a reference to the Web, so the task frame that holds the mark must be gone before the
    // Web is.
    OutstandingMark(Web& web, std::string fileName) : web_(web), fileName_(std::move(fileName))
    {
        // A count, not a flag, because requests to one file can overlap: two calls make it 2, the
        // first to end leaves 1, and the file still counts as under way until the second ends.
        ++web_.outstanding_[fileName_];
    }
    ~OutstandingMark()
    {
        auto it = web_.outstanding_.find(fileName_);
        // The entry goes when its count reaches zero, since requestOutstanding() tests only
        // whether the key is there.
        if (it != web_.outstanding_.end() && --it->second <= 0)
            web_.outstanding_.erase(it);
    }
    // A copy would lower the count a second time when destroyed. The optional in request() builds
    // its mark in place and needs no copy.
    OutstandingMark(const OutstandingMark&) = delete;
    OutstandingMark& operator=(const OutstandingMark&) = delete;

private:
    Web& web_;
    std::string fileName_;
};

// A coin sync's place in the line, for as long as its request task's frame
// exists: a stopped task gives its place up too.
class Web::CoinSyncTurn {
public:
    // Ids start at 1 and only grow, so the line is in the order of the calls.
    explicit CoinSyncTurn(Web& web) : web_(web), id_(++web.lastCoinSync_) { web_.coinSyncLine_.push_back(id_); }
    // Removes the id wherever it stands. With 1, 2 and 3 in line, stopping 2 leaves 1 and 3, and 3
    // is due as soon as 1 ends.
    ~CoinSyncTurn() { std::erase(web_.coinSyncLine_, id_); }
    CoinSyncTurn(const CoinSyncTurn&) = delete;
    CoinSyncTurn& operator=(const CoinSyncTurn&) = delete;

    // front() is valid here because this object's own id is in the line for as long as the object
    // lives.
    bool due() const { return web_.coinSyncLine_.front() == id_; }

private:
    Web& web_;
    std::uint64_t id_;
};

// The newest instance takes the static pointer, which is why onDestroy() clears it only if it
// still points to the instance being destroyed.
void Web::awake()
{
    w = this;
}

void Web::onDestroy()
{
    // A request started after the engine stopped this object's tasks (by a
    // hook that runs while the scene closes) must not outlive it.
    stopAllTasks();
    login_.runEnds(settings(), log());
    if (w == this)
        w = nullptr;
}

// The first four requests are started before FetchMyIp() holds the calling thread, the last four
// after it. Neither the login nor the day check is begun here.
void Web::start()
{
    FetchFacebookAdUnits();
    ShareAppLinkGet();
    PrivacyLink();
    NotificationLoad();
    // A failed public-address fetch is logged and passed over: the fetches
    // after it still run.
    FetchMyIp();
    FetchDailyLinks();
    FetchLinksNew();
    FetchHomeBanner();
    fetchBannersLinks();
}

// ---------------------------------------------------------------- the frame

void Web::send(Method method, std::string url, std::vector<FormField> fields, AnswerHandler onAnswer,
    FailureHandler onFailure, std::string alsoMark)
{
    // Taken before url is moved into the task below.
    std::string fileName = fileNameOf(url);
    auto* http = scene().service<platform::HttpClient>();
    // Without a client no task starts: no mark is set and neither handler runs.
    if (!http) {
        log().error(fileName + ": no HTTP client; request not sent");
        return;
    }
    startTask(request(http, method, std::move(url), std::move(fileName), std::move(fields), std::move(onAnswer),
        std::move(onFailure), std::move(alsoMark)));
}

// The parameters are taken by value because the task outlives the call to send(); references would
// dangle at the first wait. onAnswer must be callable, while onFailure may be empty. The marks and
// the coin turn are locals of the frame, so they are still held while a handler runs: a coin sync
// asked for inside a coin sync's handler waits for that handler to return.
engine::Task Web::request(platform::HttpClient* http, Method method, std::string url, std::string fileName,
    std::vector<FormField> fields, AnswerHandler onAnswer, FailureHandler onFailure, std::string alsoMark)
{
    OutstandingMark mark(*this, fileName);
    // Taken at the call: the line keeps the order in which syncs were asked.
    std::optional<CoinSyncTurn> turn;
    // Joins the line before any wait below, so a sync held back by the login keeps its place ahead
    // of later ones.
    if (fileName == endpoint::kSyncCoin)
        turn.emplace(*this);
    std::optional<OutstandingMark> secondMark;
    if (!alsoMark.empty())
        secondMark.emplace(*this, std::move(alsoMark));
    // A request that carries the stored identifier, made while this run's
    // login has not registered the device yet, would be refused ("unknown
    // device", or an empty "Email"): it goes out once the login has its
    // profile answer, with the identifier then stored, or not at all.
    const bool carriesIdentifier = !fields.empty() && fields.front().name == field::kEmail
        && fileName != endpoint::kFetchProfile && fileName != endpoint::kCreateProfile;
    // Only the first field is looked at, so a form that carries the identifier must list it first.
    // The two profile requests are left out because they are the login itself and would wait for
    // their own end.
    if (carriesIdentifier && login_.requestsWait(settings())) {
        co_await engine::WaitUntil { [this] { return !login_.underWay(); } };
        if (!login_.gotProfile()) {
            // Neither handler runs on this way out; leaving the frame drops the marks and the
            // place in the coin line.
            log().info(fileName + ": not sent: this run's login ended without a profile answer");
            co_return;
        }
        // Only the identifier is renewed after the wait. The other fields keep the values they had
        // at the call, such as the coin amount.
        fields.front().value = storedEmail();
    }
    // Two syncs sent together can cross on the wire (one on a fresh
    // connection, one on an idle one), and the older balance would then be
    // the one left on screen.
    if (turn && !turn->due())
        co_await engine::WaitUntil { [&turn] { return turn->due(); } };
    // The request is built and handed to the client inside the call.
    engine::Pending<platform::HttpResponse> pending = method == Method::Get ? http->get(url) : http->postForm(url, fields);
    const platform::HttpResponse response = co_await pending;
    // Means that no answer came at all. Only this case reaches onFailure; an answer with unusable
    // text goes to onAnswer, which has to deal with it itself.
    if (response.connectionError) {
        log().info(fileName + ": Error: " + response.error);
        if (onFailure)
            onFailure();
        co_return;
    }
    // Whatever the HTTP status: an error page is read like any answer.
    onAnswer(response.body);
}

bool Web::requestOutstanding(std::string_view fileName) const
{
    // Presence is enough, as an entry with a count of zero is erased. The map's transparent
    // comparison lets the string_view be looked up without building a string.
    return outstanding_.find(fileName) != outstanding_.end();
}

const AppConfig* Web::config() const
{
    return appConfig(scene());
}

// Without a config the base is empty and only the path is left, which still yields the file name
// for logs and marks.
std::string Web::backendUrl(std::string_view file) const
{
    const AppConfig* settings = config();
    return (settings ? settings->backendBaseUrl : std::string()) + protocol::backendPath(file);
}

std::string Web::referralUrl(std::string_view file) const
{
    const AppConfig* settings = config();
    return (settings ? settings->referralHost : std::string()) + protocol::referralPath(file);
}

std::string Web::storedEmail() const
{
    return login_.storedEmail(settings());
}

std::string Web::ownReferralCode() const
{
    const std::string identifier = storedEmail();
    // An empty identifier gives an empty code, so a caller can tell that there is nothing to share
    // yet.
    return identifier.empty() ? std::string() : protocol::referralCodeFor(identifier);
}

// nullopt means there is no device service, which callers treat as a reason not to send.
std::optional<std::string> Web::deviceIdentifier() const
{
    auto* device = scene().service<platform::Device>();
    if (!device)
        return std::nullopt;
    return device->uniqueIdentifier();
}

// The day field of the device's local time as decimal text, "0" when there is no device. It is not
// the server's day that the day check compares.
std::string Web::deviceDay() const
{
    auto* device = scene().service<platform::Device>();
    return std::to_string(device ? device->localTime().day : 0);
}

// Looked up anew for each answer, because the player state may be missing when the answer arrives.
// The result can be null, which is logged here, so callers only have to test it.
GameManager* Web::playerState(std::string_view file) const
{
    if (!GameManager::GM)
        skipped(file, "GameManager");
    return GameManager::GM;
}

void Web::skipped(std::string_view file, std::string_view what) const
{
    log().info(std::string(file) + ": " + std::string(what) + " is missing; that part of the answer is skipped");
}

// ------------------------------------------------- content and configuration

void Web::FetchFacebookAdUnits()
{
    send(Method::Get, backendUrl(endpoint::kAdUnits), {}, [this](const std::string& body) {
        log().info(body + "faveoook");
        // "A|B|C" sets the banner to A, the interstitial to B and the rewarded video to C. Each id
        // is stored as soon as it is read: with "A|B" the first two stay set, but the ads object
        // is not switched on, and neither the coin syncs nor the timer start.
        AnswerPieces pieces(log(), endpoint::kAdUnits, body, '|');
        auto banner = pieces.text(0);
        if (!banner)
            return;
        BannerID = *banner;
        auto interstitial = pieces.text(1);
        if (!interstitial)
            return;
        InterstialID = *interstitial;
        auto rewarded = pieces.text(2);
        if (!rewarded)
            return;
        RewardID = *rewarded;
        if (AdsManager)
            AdsManager->setActive(true);
        else
            skipped(endpoint::kAdUnits, "AdsManager");
        StoreCoin(0);
        StoreCoin(0);
        startTask(showadstimer());
    });
}

// Announces the ad units three seconds after the timer starts. The entry is looked up only then,
// so a screen created during the wait is still reached.
engine::Task Web::showadstimer()
{
    co_await engine::WaitSeconds { 3 };
    if (!screens.adUnitsReady())
        skipped(endpoint::kAdUnits, "the rewarded video of AdsManager");
}

// The text is kept as it came. No failure handler is given, so after a connection failure the link
// stays absent, or keeps its earlier value.
void Web::ShareAppLinkGet()
{
    send(Method::Get, backendUrl(endpoint::kShareLink), {}, [this](const std::string& body) {
        ShareAppLink = body;
        log().info(body);
    });
}

void Web::PrivacyLink()
{
    send(Method::Get, backendUrl(endpoint::kPrivacyLink), {}, [this](const std::string& body) {
        PPlink = body;
        log().info(body);
    });
}

void Web::NotificationLoad()
{
    send(Method::Get, backendUrl(endpoint::kNotification), {}, [this](const std::string& body) {
        // Stored before the call below, because noticeArrived carries no text: its handler has to
        // find the message here.
        notifymsg = body;
        // The notices' start hook has always run by now.
        screens.noticeArrived();
    });
}

void Web::FetchDailyLinks()
{
    send(Method::Get, backendUrl(endpoint::kDailyLinks), {}, [this](const std::string& body) {
        log().info(body + "faveoook");
        // "a,b,c" becomes three links that replace the old list as a whole. Without player state
        // the answer is dropped after being logged.
        if (GameManager* gm = playerState(endpoint::kDailyLinks))
            gm->dailyTaskLink = splitOn(body, ',');
    });
}

void Web::FetchLinksNew()
{
    send(Method::Get, backendUrl(endpoint::kHomeLinks), {}, [this](const std::string& body) {
        log().info(body + "faveoook");
        homeLinksNew = splitOn(body, ',');
    });
}

void Web::FetchHomeBanner()
{
    send(Method::Get, backendUrl(endpoint::kHomeBannerLink), {}, [this](const std::string& body) {
        log().info(body + "faveoook");
        homeBannerLink = body;
    });
}

void Web::fetchBannersLinks()
{
    send(Method::Get, backendUrl(endpoint::kBanners), {}, [this](const std::string& body) {
        log().info(body + "faveoook");
        // Cut at "|", unlike the two link lists above, which are cut at commas.
        dataLinks = splitOn(body, '|');
    });
}

void Web::TopText()
{
    send(Method::Get, backendUrl(endpoint::kTopText), {}, [this](const std::string& body) {
        if (!screens.topText(body))
            skipped(endpoint::kTopText, "Home.h.TopTextLabel");
        log().info("TOPP TESTTTXTT" + body);
    });
}

void Web::FetchobjManager()
{
    // Posted with an empty form. As it carries no identifier, it does not wait for the login.
    send(Method::Post, backendUrl(endpoint::kVisibility), {}, [this](const std::string& body) {
        log().info(body);
        if (!screens.visibility(body))
            skipped(endpoint::kVisibility, "objHideManager.o");
    });
}

void Web::FetchTopBannerImage()
{
    send(Method::Get, backendUrl(endpoint::kTopBannerImage), {}, [this](const std::string& body) {
        if (!screens.topBannerImage(body))
            skipped(endpoint::kTopBannerImage, "loadRawImage.l");
        log().info("TOPP TESTTTXTT" + body);
    });
}

void Web::showQureka()
{
    send(Method::Get, backendUrl(endpoint::kQuizBanner), {}, [this](const std::string& body) {
        log().info(body + "faveoook");
        // The banner shows only for exactly "1"; a trailing line break is enough to hide it.
        if (QurekaBanner)
            QurekaBanner->setActive(body == "1");
        else
            skipped(endpoint::kQuizBanner, "QurekaBanner");
    });
}

// Online means that the answer contains "online". An answer without that word and a connection
// failure both set the flag to false.
void Web::ConnectionCheck()
{
    send(
        Method::Get, backendUrl(endpoint::kConnectionCheck), {},
        [this](const std::string& body) {
            if (GameManager* gm = playerState(endpoint::kConnectionCheck))
                gm->isOnline = containsText(body, "online");
        },
        [this] {
            if (GameManager* gm = playerState(endpoint::kConnectionCheck))
                gm->isOnline = false;
        });
}

// --------------------------------------------------------------- device login

void Web::FetchProfile()
{
    auto identifier = deviceIdentifier();
    if (!identifier) {
        log().error("FetchProfile.php: no device; request not sent");
        login_.profileFetchNotSent();
        return;
    }
    // Stored before the request goes out, whatever its outcome.
    settings().setString("Email", *identifier);
    login_.profileFetchStarted();
    send(
        Method::Post, backendUrl(endpoint::kFetchProfile), { { field::kEmail, *identifier } },
        [this](const std::string& body) {
            log().info(body);
            if (containsText(body, "Failed")) {
                // Ends the loop between the two profile requests, which would otherwise go on for
                // as long as the backend answers "Failed".
                if (!login_.mayCreateAgain()) {
                    log().info("Login: the backend still does not know this device after "
                        + std::to_string(Login::kMaxRounds) + " rounds; no more tries in this run");
                    forgetRegistration();
                    return;
                }
                CreateProfile();
                return;
            }
            // Five pieces: the balance and four kinds of turns. One unreadable piece makes the
            // login end without a profile.
            if (!readBalances(endpoint::kFetchProfile, body, 5)) {
                forgetRegistration();
                return;
            }
            // Reported only after the balances are read; held-back requests ask gotProfile()
            // before they go out.
            login_.profileArrived();
            log().info(body);
        },
        [this] { forgetRegistration(); });
}

bool Web::readBalances(std::string_view file, const std::string& body, std::size_t pieceCount)
{
    GameManager* gm = playerState(file);
    // Missing player state counts as success: the answer itself is not at fault, so the login may
    // still complete.
    if (!gm)
        return true;
    // The profile and the day's reset answer the same pieces in the same
    // order; the reset leaves the quiz's turns out.
    static constexpr std::int32_t GameManager::*kTurns[] = { &GameManager::SpinTurnLeft,
        &GameManager::ScratchTurnLeft, &GameManager::DailyWinTurnLeft, &GameManager::MathTurnLeft };
    AnswerPieces pieces(log(), file, body, protocol::kPieceSeparator);
    auto coins = pieces.integer(0);
    if (!coins)
        return false;
    // A float holds every whole number exactly only up to 16,777,216, which bounds the balances
    // that can be shown to the coin.
    gm->MyGameCoin = static_cast<float>(*coins);
    // Piece i fills kTurns[i - 1], as piece 0 is the balance. A count of 5 reads all four turns; a
    // count of 4 stops after the daily win turns and leaves the math turns alone. The second bound
    // keeps a larger count inside the table.
    for (std::size_t i = 1; i < pieceCount && i <= std::size(kTurns); ++i) {
        auto turns = pieces.integer(i);
        if (!turns)
            return false;
        gm->*kTurns[i - 1] = *turns;
    }
    return true;
}

// The shared end of a login that failed after it had begun: no connection, an unreadable profile,
// no rounds left, or no device when creating.
void Web::forgetRegistration()
{
    login_.forgetRegistration(settings(), log());
}

void Web::CreateProfile()
{
    auto identifier = deviceIdentifier();
    if (!identifier) {
        log().error("CreateProfile.php: no device; request not sent");
        forgetRegistration();
        return;
    }
    send(
        Method::Post, backendUrl(endpoint::kCreateProfile), { { field::kEmail, *identifier }, { field::kDay, deviceDay() } },
        [this](const std::string& body) {
            log().info(body);
            // The answer's text is not judged here. Whether the profile now exists shows in the
            // next fetch.
            FetchProfile();
        },
        [this] { forgetRegistration(); });
}

// ------------------------------------------------------------ the day check

void Web::FetchSysdate()
{
    send(Method::Get, backendUrl(endpoint::kTime), {}, [this](const std::string& body) {
        GameManager* gm = playerState(endpoint::kTime);
        if (!gm)
            return;
        gm->SysDate = body;
        DateF();
    });
}

void Web::RecheckDay()
{
    send(Method::Get, backendUrl(endpoint::kTime), {}, [this](const std::string& body) {
        GameManager* gm = playerState(endpoint::kTime);
        if (!gm || gm->SysDate == body)
            return;
        // Must be stored before DateF(), whose answer is compared with SysDate. If the time
        // request itself fails, the old day stays and the next recheck still sees the difference.
        gm->SysDate = body;
        DateF();
    });
}

// Asks for the day the backend has stored for this player and resets when it is not the server's
// day. With "17" as the server's day, a stored "16" leads to DataReset() and a stored "17" ends
// the check.
void Web::DateF()
{
    send(Method::Post, backendUrl(endpoint::kFetchDay), { { field::kEmail, storedEmail() } }, [this](const std::string& body) {
        log().info(body);
        GameManager* gm = playerState(endpoint::kFetchDay);
        if (!gm)
            return;
        gm->StoredDayInDatabase = body;
        // Exact text: a trailing line break or another letter case differs.
        if (gm->SysDate != body)
            DataReset();
    });
}

void Web::DataReset()
{
    send(Method::Post, backendUrl(endpoint::kResetCount), { { field::kEmail, storedEmail() }, { field::kDay, deviceDay() } },
        [this](const std::string& body) {
            log().info(body);
            // Four pieces: balance, spin, scratch and daily win turns. The result is ignored
            // because no step follows; pieces read before a bad one stay in place.
            readBalances(endpoint::kResetCount, body, 4);
        });
}

// Changes nothing in the player state; the answer is only logged.
void Web::DateStore()
{
    send(Method::Post, backendUrl(endpoint::kSyncDay), { { field::kEmail, storedEmail() }, { field::kDay, deviceDay() } },
        [this](const std::string& body) {
            log().info(body);
        });
}

// ---------------------------------------------------------------- player data

void Web::StoreCoin(int c)
{
    coinSync(c, true);
}

void Web::RefreshBalance()
{
    coinSync(0, false);
}

// The amount is not added locally. With a balance of 100, a sync of 20 leaves 100 in place until
// the answer comes, and the number in that answer then replaces it.
void Web::coinSync(int c, bool videoAfter)
{
    send(Method::Post, backendUrl(endpoint::kSyncCoin), { { field::kEmail, storedEmail() }, { field::kCoins, std::to_string(c) } },
        [this, videoAfter](const std::string& body) {
            log().info(body);
            auto coins = readIntegerAnswer(log(), endpoint::kSyncCoin, body);
            // An unreadable answer keeps the old balance and also skips the video call, whereas
            // missing player state below does not.
            if (!coins)
                return;
            if (GameManager* gm = playerState(endpoint::kSyncCoin))
                gm->MyGameCoin = static_cast<float>(*coins);
            if (!videoAfter)
                return;
            if (!screens.videoAfterCoinSync())
                skipped(endpoint::kSyncCoin, "AlternatingVideoAds.u");
        });
}

// Shared by the turn operations: the answer is one whole number that overwrites the given member
// of GameManager. The handler keeps the file pointer after this call returns, so it must point to
// text that lives on, as the endpoint constants do. Requests for the same member are not put in
// order, so the answer handled last stands.
void Web::turnRequest(const char* file, std::int32_t GameManager::*field, std::vector<FormField> fields,
    std::string alsoMark)
{
    send(
        Method::Post, backendUrl(file), std::move(fields), [this, file, field](const std::string& body) {
        log().info(body);
        auto turns = readIntegerAnswer(log(), file, body);
        if (!turns)
            return;
        if (GameManager* gm = playerState(file))
            gm->*field = *turns;
        },
        {}, std::move(alsoMark));
}

// Zero only reads the turns. MathStore(1) counts as under way both under "Math.php" and under
// kMathTurnStore, MathStore(0) only under the first.
void Web::MathStore(int c)
{
    turnRequest(endpoint::kMath, &GameManager::MathTurnLeft,
        { { field::kEmail, storedEmail() }, { field::kTurn, std::to_string(c) } },
        c != 0 ? std::string(kMathTurnStore) : std::string());
}

void Web::SpinData()
{
    turnRequest(endpoint::kSpin, &GameManager::SpinTurnLeft, { { field::kEmail, storedEmail() } });
}

// Reading and storing spins use separate files, so requestOutstanding() can tell them apart
// without the second mark that the math turns need.
void Web::SpinDataStore()
{
    turnRequest(endpoint::kSpinStore, &GameManager::SpinTurnLeft, { { field::kEmail, storedEmail() } });
}

// The profile and reset answers do not carry the lucky spin turns; in this class only this request
// and LuckySpinDataStore() set them.
void Web::LuckyData()
{
    turnRequest(endpoint::kLuckyFetch, &GameManager::LuckySpinTurn, { { field::kEmail, storedEmail() } });
}

void Web::LuckySpinDataStore()
{
    turnRequest(endpoint::kLuckySpin, &GameManager::LuckySpinTurn, { { field::kEmail, storedEmail() } });
}

// Scratch turns, like spin and daily win turns, are also written by readBalances(), so a profile
// or reset answer can overwrite what this one brought.
void Web::ScratchData()
{
    turnRequest(endpoint::kScratch, &GameManager::ScratchTurnLeft, { { field::kEmail, storedEmail() } });
}

void Web::ScratchDataStore()
{
    turnRequest(endpoint::kScratchStore, &GameManager::ScratchTurnLeft, { { field::kEmail, storedEmail() } });
}

void Web::DailyWinData()
{
    turnRequest(endpoint::kDaily, &GameManager::DailyWinTurnLeft, { { field::kEmail, storedEmail() } });
}

void Web::DailyDataStore()
{
    turnRequest(endpoint::kDailyStore, &GameManager::DailyWinTurnLeft, { { field::kEmail, storedEmail() } });
}

void Web::WatchWinData()
{
    turnRequest(endpoint::kWatchAndWin, &GameManager::WatchAndWin, { { field::kEmail, storedEmail() } });
}

// The count is not lowered locally; it changes when the backend's new number arrives.
void Web::WatchWinDecrease()
{
    turnRequest(endpoint::kWatchWinDecrease, &GameManager::WatchAndWin, { { field::kEmail, storedEmail() } });
}

void Web::WithdrawNow(const std::string& phone, int amount, const std::string& method)
{
    // Read once, so the tag in the log and the form field come from the same value.
    const std::string email = storedEmail();
    // The stored identifier is a credential: the log gets its tag only.
    log().info(email.empty() ? std::string("device -") : "device " + identifierTag(email));
    log().info(phone);
    log().info(std::to_string(amount));
    log().info(method);
    // The screen shows its success panel when it sends; a withdrawal that
    // did not go through takes it back.
    auto tellScreen = [this] {
        if (!screens.withdrawalFailed())
            skipped(endpoint::kWithdraw, "Withdraw.w");
    };
    send(
        Method::Post, backendUrl(endpoint::kWithdraw),
        { { field::kEmail, email }, { field::kPhone, phone }, { field::kPoint, std::to_string(amount) },
            { field::kMethod, method } },
        [this, tellScreen](const std::string& body) {
            log().info(body);
            // A number means success and is the new balance; other text, such as an error message,
            // counts as a refusal.
            auto coins = readIntegerAnswer(log(), endpoint::kWithdraw, body);
            if (!coins) {
                tellScreen();
                return;
            }
            if (GameManager* gm = playerState(endpoint::kWithdraw))
                gm->MyGameCoin = static_cast<float>(*coins);
        },
        tellScreen);
}

// The list is passed on unparsed; splitting it up is left to the screen that holds the entry.
void Web::TransFetch()
{
    send(Method::Post, backendUrl(endpoint::kTransactions), { { field::kEmail, storedEmail() } }, [this](const std::string& body) {
        log().info(body);
        if (!screens.transactions(body))
            skipped(endpoint::kTransactions, "Transaction.T");
    });
}

void Web::seen()
{
    send(Method::Post, backendUrl(endpoint::kSeen), { { field::kEmail, storedEmail() } }, [this](const std::string& body) {
        log().info(body);
    });
}

void Web::impressionStore()
{
    send(Method::Post, backendUrl(endpoint::kImpression), { { field::kEmail, storedEmail() } }, [this](const std::string& body) {
        log().info(body);
    });
}

void Web::ShareWinData(const std::string& code)
{
    send(Method::Post, backendUrl(endpoint::kShareAndWin), { { field::kEmail, storedEmail() }, { field::kCode, code } },
        [this](const std::string& body) {
            log().info(body);
            // The raw answer goes to the screen, which has to judge whether the code was accepted.
            // No player state is changed here.
            if (!screens.shareCodeAnswer(body))
                skipped(endpoint::kShareAndWin, "ShareWin.s.enteredCode");
        });
}

// The link is not sent to the backend. It travels in the answer handler and is handed over with
// the body, so overlapping calls each deliver their own link.
void Web::dailytt(std::string turn, std::string tableName, std::string linkopen)
{
    send(Method::Post, backendUrl(endpoint::kTaskValues),
        { { field::kEmail, storedEmail() }, { field::kTaskCoins, std::move(turn) }, { field::kTaskName, std::move(tableName) } },
        [this, link = std::move(linkopen)](const std::string& body) {
            log().info(body);
            if (!screens.taskValues(body, link))
                skipped(endpoint::kTaskValues, "EarnMorePanel.e");
        });
}

// Carries the address but no identifier, so it does not wait for the login.
void Web::StoreReferData(std::string ip)
{
    // The answer is neither logged nor read.
    send(Method::Post, referralUrl(endpoint::kJoined), { { field::kIp, std::move(ip) } },
        [](const std::string&) {});
}

// Holds the calling thread until the answer or the time-out. As it does not pass through send(),
// requestOutstanding() does not report it.
void Web::FetchMyIp()
{
    auto* http = scene().service<platform::HttpClient>();
    if (!http) {
        log().error("myIP.php: no HTTP client; request not sent");
        return;
    }
    const AppConfig* settingsNow = config();
    // Three seconds when there is no config, so the wait stays bounded in that case too.
    const double timeout = settingsNow ? settingsNow->ipFetchTimeoutSeconds : 3.0;
    const platform::HttpResponse response = http->getBlocking(referralUrl(endpoint::kMyIp), timeout);
    if (response.connectionError) {
        log().info("myIP.php: Error: " + response.error);
        return;
    }
    log().info("MyIP New" + response.body);
    // Reached only when an answer came. Trimming keeps a line break at the end of the body out of
    // the form field.
    StoreReferData(trimmed(response.body));
}
