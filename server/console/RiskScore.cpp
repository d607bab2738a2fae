/*
 * Rates how unlikely a player's coin syncs would be under honest play. honestPlayOf turns the
 * settings into daily turn budgets, and scoreSyncs groups the syncs by day and has readDay match
 * each amount to a turn. Whatever the day holds beyond that is tested by logDayChance, and the
 * smallest chance becomes the day's score on a base-10 scale. The worst run of days sets the
 * overall score and level, while the evidence texts follow thresholds of their own. Chances stay
 * natural logarithms until the end, because the raw values could underflow to zero.
 */
#include "console/RiskScore.hpp"

#include "console/Html.hpp"
#include "core/PrizeTables.hpp"
#include "core/Settings.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <set>
#include <span>

namespace zorvane::server {
namespace {

constexpr double kLn10 = 2.302585092994046;
// Honest snake games a day: Poisson with twice the games the ceiling counts.
constexpr double kSnakeGamesMean = 2.0 * prizes::kSnakeGamesCounted;
// A strong honest player's mean snake score; higher scores grow rarer geometrically.
constexpr double kSnakeScoreMean = 60;
// Four tests look at each day, so each day's smallest chance counts four times.
constexpr double kTestsPerDay = 4;
// Affects only an evidence line, not the score.
constexpr std::int64_t kBigSnakeScore = 300;

// Returns ln(e^a + e^b), with -INFINITY standing for a chance of zero. Those cases leave early
// because subtracting two infinities gives NaN. Factoring out the larger value keeps the exponent
// at or below 0, so exp cannot overflow. Two halves, a = b = ln 0.5, give 0, the logarithm of 1.
double logAddExp(double a, double b)
{
    if (a == -INFINITY)
        return b;
    if (b == -INFINITY)
        return a;
    const double hi = std::max(a, b);
    return hi + std::log1p(std::exp(std::min(a, b) - hi));
}

// ln P(Binomial(n, q) >= k)
double logBinomialTail(std::int64_t n, std::int64_t k, double q)
{
    if (k <= 0)
        return 0;
    if (k > n)
        return -INFINITY;
    double total = -INFINITY;
    for (std::int64_t i = k; i <= n; ++i) {
        // lgamma(n + 1) is ln n!, so the binomial coefficient is formed without huge factorials. q
        // must lie strictly between 0 and 1 for both logarithms to be finite. For n = 2, k = 1 and
        // q = 0.5 the terms 0.5 and 0.25 add up to 0.75.
        const double term = std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) +
                            i * std::log(q) + (n - i) * std::log1p(-q);
        total = logAddExp(total, term);
    }
    // Rounding can push the sum slightly above 0, which would mean a chance over 1.
    return std::min(0.0, total);
}

// ln P(Poisson(mean) >= k)
double logPoissonTail(std::int64_t k, double mean)
{
    if (k <= 0)
        return 0;
    // 1 - P(X < k), summed from the top when that is the small side.
    double below = -INFINITY;
    for (std::int64_t i = 0; i < k; ++i)
        below = logAddExp(below, -mean + i * std::log(mean) - std::lgamma(i + 1.0));
    // The complement is accurate only while the lower part is clearly below 1. Closer than about
    // 1e-9 the subtraction would lose its digits, so the upper tail is summed directly instead.
    if (below < -1e-9)
        return std::log(-std::expm1(below));
    double above = -INFINITY;
    // The series is cut after 400 terms; beyond the mean they shrink ever faster.
    for (std::int64_t i = k; i < k + 400; ++i)
        above = logAddExp(above, -mean + i * std::log(mean) - std::lgamma(i + 1.0));
    return std::min(0.0, above);
}

// ln of the chance that the product of `count` independent uniform p-values
// is at most exp(logProduct) (Fisher's method, exact form).
double logFisherTail(double logProduct, std::int64_t count)
{
    if (count <= 0 || logProduct >= 0)
        return 0;
    // Computes P * (sum of y^j / j! for j below count), where P is the product and y = -ln P. For
    // two p-values with product 0.01, y is about 4.6 and the chance about 0.01 * 5.6 = 0.056, much
    // less striking than 0.01 alone. The guard above keeps y positive, so its logarithm exists.
    const double y = -logProduct;
    double sum = -INFINITY;
    for (std::int64_t j = 0; j < count; ++j)
        sum = logAddExp(sum, j * std::log(y) - std::lgamma(j + 1.0));
    return std::min(0.0, logProduct + sum);
}

bool inTable(std::span<const std::int64_t> table, std::int64_t value)
{
    return std::find(table.begin(), table.end(), value) != table.end();
}

// The syncs of one day, each taken as the prize of an activity with a turn
// left; what no turn can explain must be a snake game.
struct DayReading {
    // Syncs above kSnakeMost, the largest amount accepted as a snake prize.
    std::int64_t impossible = 0;
    std::int64_t variable = 0;  // syncs whose amount a spin, scratch or math table holds
    std::int64_t top = 0;       // of those, the largest prize of a table
    std::vector<std::int64_t> snake;
    // Sum of all the day's amounts, the impossible ones included.
    std::int64_t coins = 0;
};

// The tops of the tables merged into one set. Membership ignores the table, so a value that tops
// one table also counts as top when another holds it; topPrizeChance and readDay both count this
// way.
std::set<std::int64_t> topPrizes()
{
    return {*std::max_element(prizes::kSpin.begin(), prizes::kSpin.end()),
            *std::max_element(prizes::kScratch.begin(), prizes::kScratch.end()),
            *std::max_element(prizes::kMath.begin(), prizes::kMath.end())};
}

// The largest chance that one positive prize of a spin, scratch or math turn is a top prize.
double topPrizeChance()
{
    const auto tops = topPrizes();
    auto chance = [&](std::span<const std::int64_t> table) {
        double positive = 0, top = 0;
        for (const auto v : table) {
            // Zero prizes are left out because scoreSyncs drops such syncs as well. In a table of
            // 0, 5, 5 and 20 where only 20 is a top prize, the chance is 1/3.
            positive += v > 0;
            top += tops.contains(v);
        }
        return top / positive;
    };
    // Taking the largest of the chances favours the player: top prizes look less surprising.
    return std::max({chance(prizes::kSpin), chance(prizes::kScratch), chance(prizes::kMath)});
}

// Matches amounts to turns greedily, spending one turn per sync. The amounts are taken by value
// because they are sorted here.
DayReading readDay(std::vector<std::int64_t> amounts, const HonestPlay& play)
{
    DayReading r;
    const auto tops = topPrizes();
    std::int64_t spin = play.spinTurns, scratch = play.scratchTurns, math = play.mathTurns, watch = play.watchTurns;
    const std::int64_t luckyPays = mostLuckyPaysPerDay(play.luckyTurns);
    // Lucky, daily and task prizes draw on one shared pool, since a sync does not tell which of
    // them paid.
    std::int64_t fifty = luckyPays + play.dailyTurns + play.taskVisits;
    // Token prizes have a budget of their own, one for each lucky spin that can pay.
    std::int64_t token = luckyPays;
    auto take = [](std::int64_t& budget) {
        if (budget <= 0)
            return false;
        --budget;
        return true;
    };
    // Most constrained amounts first, the ones many activities pay last.
    auto rank = [&](std::int64_t v) {
        if (v == 10) return 5;
        if (v == 1) return 4;
        if (inTable(prizes::kScratch, v) && inTable(prizes::kMath, v)) return 3;
        if (inTable(prizes::kSpin, v) && inTable(prizes::kScratch, v)) return 2;
        return 1;
    };
    std::stable_sort(amounts.begin(), amounts.end(), [&](auto a, auto b) { return rank(a) < rank(b); });
    for (const auto v : amounts) {
        r.coins += v;
        if (v > prizes::kSnakeMost) {
            ++r.impossible;
            continue;
        }
        const bool s = inTable(prizes::kSpin, v), c = inTable(prizes::kScratch, v), m = inTable(prizes::kMath, v);
        if (s || c || m) {
            // Counted before a turn is sought, so an amount that ends up in snake is still part of
            // the top prize test.
            ++r.variable;
            if (tops.contains(v))
                ++r.top;
        }
        bool placed = false;
        if (v == prizes::kLucky || v == prizes::kDaily || v == prizes::kTask)
            placed = take(fifty);
        if (!placed && v == prizes::kWatch)
            placed = take(watch);
        if (!placed && v == prizes::kLuckyToken)
            placed = take(token);
        if (!placed && s)
            placed = take(spin);
        if (!placed && c)
            placed = take(scratch);
        if (!placed && m)
            placed = take(math);
        if (!placed)
            r.snake.push_back(v);
    }
    return r;
}

// ln of the smallest chance among the day's tests (before counting them).
double logDayChance(const DayReading& r, double topChance)
{
    // 0 is ln 1, a day with nothing unusual; each test can only lower it.
    double smallest = 0;
    // Tested only when there are more top prizes than expected, which also skips days without
    // table prizes.
    if (r.top > r.variable * topChance)
        smallest = std::min(smallest, logBinomialTail(r.variable, r.top, topChance));
    const auto games = static_cast<std::int64_t>(r.snake.size());
    smallest = std::min(smallest, logPoissonTail(games, kSnakeGamesMean));
    double logProduct = 0;
    // A score of v or more is given the chance exp(-(v - 1) / 60): a score of 1 adds nothing, a
    // score of 61 adds -1. The sum is the logarithm of the product that logFisherTail expects.
    for (const auto v : r.snake)
        logProduct -= static_cast<double>(v - 1) / kSnakeScoreMean;
    smallest = std::min(smallest, logFisherTail(logProduct, games));
    return smallest;
}

std::string plural(std::int64_t n, const char* one, const char* many)
{
    return fmt::format("{} {}", html::grouped(n), n == 1 ? one : many);
}

} // namespace

HonestPlay honestPlayOf(const Settings& settings)
{
    HonestPlay play;
    const auto& a = settings.allowances;
    play.spinTurns = a.spin;
    play.luckyTurns = a.luckySpin;
    play.scratchTurns = a.scratch;
    play.mathTurns = a.math;
    play.dailyTurns = a.daily;
    play.watchTurns = a.watch;
    play.taskVisits = 0;
    // Task keys start at one: with three promotion tasks the visits of t1, t2 and t3 are added.
    for (std::int64_t t = 1; t <= settings.limits.promotionTasks; ++t)
        play.taskVisits += settings.visitsFor("t" + std::to_string(t));
    // A configured ceiling above zero wins; otherwise one is derived from the settings.
    play.dailyCeiling = settings.dailyCoinCeiling() > 0 ? settings.dailyCoinCeiling() : derivedDailyCoinCeiling(settings);
    return play;
}

// Finds the most paying spins by dynamic programming, adding one turn per round. If only counts 5
// and 9 paid, say, up to four turns would give 1 pay and five turns 2, starting from 5. No turns
// give 0.
std::int64_t mostLuckyPaysPerDay(std::int64_t turns)
{
    // Any count to start from (the screen may have lived since an earlier
    // day), and before any spin the screen may be made anew (count 0).
    constexpr int kCounts = 24;
    auto pays = [](int count) {
        return std::find(prizes::kLuckyPayingCounts.begin(), prizes::kLuckyPayingCounts.end(), count) !=
               prizes::kLuckyPayingCounts.end();
    };
    std::vector<std::int64_t> best(kCounts + 1, 0);  // best[c]: most pays from count c with the turns left
    for (std::int64_t left = 1; left <= turns; ++left) {
        std::vector<std::int64_t> next(kCounts + 1, 0);
        for (int c = 0; c <= kCounts; ++c) {
            // A spin pays according to the count before it and then moves the count up by one;
            // counts past kCounts share the last slot.
            auto spinFrom = [&](int from) { return (pays(from) ? 1 : 0) + best[std::min(from + 1, kCounts)]; };
            // The better of spinning on from count c and starting over from 0.
            next[c] = std::max(spinFrom(c), spinFrom(0));
        }
        best = std::move(next);
    }
    // The starting count is unknown, so the most favourable one is assumed.
    return *std::max_element(best.begin(), best.end());
}

RiskScore scoreSyncs(const std::vector<SyncEntry>& syncs, const HonestPlay& play)
{
    RiskScore risk;
    std::map<std::string, std::vector<std::int64_t>> byDay;
    for (const auto& s : syncs) {
        // Zero and negative amounts are not prizes; a day that has nothing else gets no entry.
        if (s.amount <= 0)
            continue;
        byDay[s.day].push_back(s.amount);
    }
    const double topChance = topPrizeChance();
    std::int64_t impossible = 0, variable = 0, top = 0, bigSnake = 0;
    std::int64_t worstExcess = 0, worstExcessSyncs = 0;
    std::string worstExcessDay;
    for (const auto& [day, amounts] : byDay) {
        const auto r = readDay(amounts, play);
        DayRisk d{day, 0, static_cast<std::int64_t>(amounts.size()), r.coins};
        if (r.impossible > 0) {
            d.score = kRiskImpossibleDay;
        } else {
            // Adding ln 4 multiplies the smallest chance by four. A chance of 1e-6 becomes 4e-6
            // and scores about 5.4. An ordinary day would come out negative, so the clamp lifts it
            // to 0, and the upper bound keeps it from outranking an impossible day.
            const double log10Chance = (logDayChance(r, topChance) + std::log(kTestsPerDay)) / kLn10;
            d.score = std::clamp(-log10Chance, 0.0, kRiskImpossibleDay);
        }
        risk.days.push_back(d);
        risk.syncs += d.syncs;
        risk.coins += d.coins;
        // A day counts from 90 percent of the ceiling, in whole numbers: with a ceiling of 1000,
        // 900 coins are enough. A ceiling of 0 turns the count off.
        if (play.dailyCeiling > 0 && r.coins * 10 >= play.dailyCeiling * 9)
            ++risk.daysAtCeiling;
        impossible += r.impossible;
        variable += r.variable;
        top += r.top;
        for (const auto v : r.snake)
            bigSnake += v >= kBigSnakeScore;
        const auto excess = static_cast<std::int64_t>(r.snake.size()) - prizes::kSnakeGamesCounted;
        // The strict comparison keeps the first such day in key order when several tie.
        if (excess > worstExcess) {
            worstExcess = excess;
            worstExcessSyncs = d.syncs;
            worstExcessDay = day;
        }
    }
    // The score is the largest sum of up to three successive entries: daily scores 1, 4, 3, 0 give
    // 8. Days without positive syncs have no entry, so neighbours here may lie further apart in
    // the calendar.
    for (std::size_t i = 0; i < risk.days.size(); ++i) {
        double stretch = 0;
        for (std::size_t j = i; j < std::min(risk.days.size(), i + 3); ++j)
            stretch += risk.days[j].score;
        risk.score = std::max(risk.score, stretch);
    }
    risk.level = risk.score >= kRiskReviewLine ? "review" : risk.score >= kRiskWatchLine ? "watch" : "clear";

    if (impossible > 0)
        risk.evidence.push_back(fmt::format("{} of {} carried amounts no activity pays (above {})",
                                            html::grouped(impossible), plural(risk.syncs, "sync", "syncs"),
                                            prizes::kSnakeMost));
    // Needs at least three top prizes and over one and a half times the expected number. With a
    // chance of 0.2 and 20 table prizes, 4 are expected and 7 are needed.
    if (top >= 3 && top > 1.5 * topChance * static_cast<double>(variable))
        risk.evidence.push_back(fmt::format("{} of {} syncs were the top prize of their table (honest play: about {} in 10)",
                                            html::grouped(top), html::grouped(variable),
                                            static_cast<int>(std::lround(topChance * 10))));
    // worstExcess already has kSnakeGamesCounted subtracted, so this asks for more than twice that
    // many games. The text adds it back to show the full number of syncs without a turn.
    if (worstExcess > prizes::kSnakeGamesCounted)
        risk.evidence.push_back(fmt::format("{} on {}, {} more than that day's turns pay (each would be a snake game)",
                                            plural(worstExcessSyncs, "sync", "syncs"), worstExcessDay,
                                            html::grouped(worstExcess + prizes::kSnakeGamesCounted)));
    if (bigSnake > 0)
        risk.evidence.push_back(fmt::format("{} of {} coins or more, which only a nearly perfect snake game pays",
                                            plural(bigSnake, "sync", "syncs"), kBigSnakeScore));
    if (risk.daysAtCeiling > 0)
        risk.evidence.push_back(fmt::format("reached the daily ceiling of {} on {} of {}",
                                            html::grouped(play.dailyCeiling), html::grouped(risk.daysAtCeiling),
                                            plural(static_cast<std::int64_t>(risk.days.size()), "day", "days")));
    // Guarantees at least one line of evidence, also for a player without syncs.
    if (risk.evidence.empty())
        risk.evidence.push_back(risk.syncs == 0 ? "no coin syncs yet"
                                                : fmt::format("{} over {} {} like honest play",
                                                              plural(risk.syncs, "sync", "syncs"),
                                                              plural(static_cast<std::int64_t>(risk.days.size()), "day", "days"),
                                                              risk.syncs == 1 ? "looks" : "look"));
    return risk;
}

} // namespace zorvane::server
