#pragma once

#include "console/RiskScore.hpp"
#include "console/WithdrawalDesk.hpp"
#include "core/Result.hpp"
#include "http/Form.hpp"
#include "store/OperatorStore.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

class DayClock;
struct ContentEditor;

// The operator's inputs an action checks, so that a refusal can name the one at fault.
enum class Input { selection, id, reference, reason, code, delta, key, value, status, method };

// The most coins one adjustment moves, either way.
inline constexpr std::int64_t kMostAdjustment = 100'000'000;

// Why an action did nothing. Each side words the refusal its own way: the
// page beside the field, the API in its error; both from what is here.
struct Refusal {
    Failure failure = Failure::invalid;
    // The inputs that do not fit; empty when the state refused the action (the store's answer).
    std::vector<Input> inputs;
    // The words of the check that refused it when it has its own (the store's,
    // a content value's); empty for an input that is missing or outside its limits.
    std::string why;

    bool names(Input input) const;
};

// What became of an operator's action: done, waiting for the operator to
// confirm what it will do, or refused.
template <class T>
struct Outcome {
    enum class Kind { done, ask, refused };
    Kind kind = Kind::done;
    // Done: the result. Otherwise what the inputs were read as so far, for the
    // form that is shown again or the confirmation that repeats them.
    T value{};
    std::string question;  // what the operator is asked to confirm
    Refusal refusal;

    bool done() const { return kind == Kind::done; }
    bool asks() const { return kind == Kind::ask; }
    bool refused() const { return kind == Kind::refused; }
};

// Requests ticked on the withdrawal desk and the decision asked for them.
struct Selection {
    bool pay = true;
    std::vector<std::int64_t> ids;
    std::vector<DeskRow> rows;  // the requests, as the confirmation lists them
    std::string reference;      // as typed, without the blanks around it
    std::string reason;
};

struct HoldChange {
    std::string code;
    bool held = false;
};

struct ContentChange {
    const ContentEditor* editor = nullptr;
    std::string value;  // as stored
};

struct Adjustment {
    std::string code;
    std::int64_t delta = 0;
    std::string reason;
    std::int64_t balance = 0;  // after it
};

// How a content value arrives: the page's editor form (lines, named pieces,
// picture and link pairs) or the value as it is stored.
enum class ContentShape { editorForm, stored };

// What the listing filters accept.
inline constexpr std::array kWithdrawalStatuses = {"pending", "paid", "rejected", "all"};
inline constexpr std::array kWithdrawalMethods = {"Paytm", "Paypal", "GPay", "all"};

// The desk page's view: a value it does not know shows the default view.
DeskQuery deskQueryOf(const Form& query);
// The API's listing: an unknown status or method is refused.
Outcome<WithdrawalFilter> withdrawalFilterOf(const Form& query);

// A moment's server day.
DayOf serverDayOf(const DayClock& clock);

// Every write an operator makes from the console, pages and API alike: each
// takes the form as sent, checks it once, and changes the store at most once.
// Who may do what is decided before (by role); these only act.
class ConsoleActions {
public:
    struct Options {
        std::int64_t confirmAdjustmentOver = 5000;
        HonestPlay honestPlay{};
    };

    ConsoleActions(OperatorStore& store, const DayClock& clock, Options options);

    // The decision ("pay" or "reject") and the ticked rows ("w<id>" fields), loaded for the confirmation.
    Outcome<Selection> select(const Form& form);
    // Decides the selected requests, all or nothing, with the "reference" or "reason" typed.
    Outcome<Selection> decideSelected(const Form& form, const OperatorAccount& by);
    // Decides the request "id", with its "reference" (to pay) or "reason".
    Outcome<WithdrawalRecord> decideOne(const Form& form, bool pay, const OperatorAccount& by);

    // The player "code" on hold for "reason", or released.
    Outcome<HoldChange> hold(const Form& form, const OperatorAccount& by);
    Outcome<HoldChange> release(const Form& form, const OperatorAccount& by);

    // The content "key" set; switching reward mode asks first unless "confirmed" is 1.
    Outcome<ContentChange> saveContent(const Form& form, ContentShape shape, const OperatorAccount& by);

    // "delta" coins to or from the player "code", for "reason"; a large one asks first unless "confirmed" is 1.
    Outcome<Adjustment> adjust(const Form& form, const OperatorAccount& by);

private:
    Outcome<std::vector<WithdrawalRecord>> decide(const std::vector<std::int64_t>& ids, bool pay, std::string_view typed,
                                             const OperatorAccount& by);
    bool needsConfirmation(std::int64_t delta) const;
    // What to ask before a switch that changes what every player sees; nothing when it needs no asking.
    std::optional<std::string> switchQuestion(const std::string& key, const std::string& value);
    std::int64_t now() const;

    OperatorStore& store_;
    const DayClock& clock_;
    Options options_;
};

} // namespace zorvane::server
