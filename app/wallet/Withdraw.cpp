#include "app/wallet/Withdraw.h"

#include "app/activities/PrizeBand.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include <charconv>

namespace {

std::size_t characters(const std::string& utf8)
{
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        // UTF-8 continuation bytes look like 10xxxxxx, so skipping them counts code points: a
        // two-byte é adds 1, not 2.
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

std::size_t characters(const engine::InputField* field)
{
    return field ? characters(field->text) : 0;
}

bool isOn(const engine::Toggle* toggle)
{
    return toggle && toggle->isOn;
}

} // namespace

void Withdraw::awake()
{
    w = this;
    Web::screens.withdrawalFailed.set(this, [this] { WithdrawFailed(); });
}

void Withdraw::onDestroy()
{
    Web::screens.withdrawalFailed.clear(this);
    if (w == this)
        w = nullptr;
}

// Each time the screen opens, so that the checks run on the balance as the
// server holds it (an operator's credit, say), not as it stood last time.
void Withdraw::onEnable()
{
    checkMethod();
    showBalance();
    if (Web::w)
        Web::w->StoreCoin(0);
}

std::optional<int> Withdraw::parseAmount(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > kAmountDigits)
        return std::nullopt;
    // from_chars takes a minus sign itself, so without this loop "--5" would lose one sign above,
    // parse as -5 and come back as 5.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

int Withdraw::typedAmount() const
{
    return withdrawCoins ? parseAmount(withdrawCoins->text).value_or(0) : 0;
}

void Withdraw::showBalance()
{
    if (TotalCoins && GameManager::GM)
        TotalCoins->text = coinText(GameManager::GM->MyGameCoin);
}

void Withdraw::showMessage(std::string_view text)
{
    if (Notifymessage)
        Notifymessage->text = std::string(text);
    if (NotifyScreen)
        NotifyScreen->setActive(true);
}

void Withdraw::hideMessage()
{
    if (NotifyScreen)
        NotifyScreen->setActive(false);
}

void Withdraw::update()
{
    showBalance();
    if (characters(withdrawCoins) < 2) {
        if (withdrawRupee)
            withdrawRupee->text = "Rs.0";
        return;
    }
    const int amount = typedAmount();
    if (withdrawRupee)
        withdrawRupee->text = "Rs." + std::to_string(amount / kCoinsPerRupee);
    if (!GameManager::GM)
        return;
    if (sentAmount_ && withdrawCoins->text != *sentAmount_)
        sentAmount_.reset();
    if (sentAmount_) {
        if (Notifymessage && Notifymessage->text == kBalanceMessage)
            hideMessage();
        return;
    }
    if (GameManager::GM->MyGameCoin < static_cast<float>(amount))
        showMessage(kBalanceMessage);
    else if (Notifymessage && Notifymessage->text == kBalanceMessage)
        hideMessage();
}

void Withdraw::checkMethod()
{
    const bool toPaypal = isOn(paypal);
    const std::string caption = toPaypal ? "Enter Paypal ID" : "Enter Mobile Number";
    if (Mobile)
        Mobile->placeholder = caption;
    if (mobileLabel)
        mobileLabel->text = caption;
    if (minimumLabel)
        minimumLabel->text = std::string(toPaypal ? kPaypalMinimumNote : kMinimumNote);
    for (engine::Component* part : { static_cast<engine::Component*>(Email), static_cast<engine::Component*>(emailLabel) }) {
        if (part)
            part->gameObject().setActive(!toPaypal);
    }
    if (Mobile && toPaypal != accountIsPaypal_) {
        std::swap(Mobile->text, otherAccount_);
        accountIsPaypal_ = toPaypal;
    }
}

const engine::InputField* Withdraw::emailField() const
{
    return isOn(paypal) ? Mobile : Email;
}

void Withdraw::MakeReadyWithdraw()
{
    // The checks run on the balance as it stands 3 s later, normally already
    // refreshed by this coin sync's answer.
    if (Web::w)
        Web::w->StoreCoin(0);
    invoke(kRefreshSeconds, [this] { WithdrawNow(); });
}

void Withdraw::WithdrawNow()
{
    showBalance();
    const int amount = typedAmount();
    if (amount < kMinimumCoins) {
        showMessage(kMinimumMessage);
        return;
    }
    if (isOn(paypal) && amount < kPaypalMinimumCoins) {
        showMessage(kPaypalMinimumMessage);
        return;
    }
    if (isOn(paytm))
        payMethod = "Paytm";
    else if (isOn(paypal))
        payMethod = "Paypal";
    else if (isOn(bank))
        payMethod = "GPay";

    if (characters(emailField()) < kShortestContact) {
        showMessage(kEmailMessage);
        return;
    }
    hideMessage();
    if (characters(Mobile) < kShortestContact) {
        showMessage(kNumberMessage);
        return;
    }
    hideMessage();

    // Not enough coins: the frame tick already says so.
    if (!GameManager::GM || GameManager::GM->MyGameCoin < static_cast<float>(amount))
        return;

    if (Web::w)
        Web::w->WithdrawNow(Mobile->text, amount, payMethod);
    if (SuccessPanel)
        SuccessPanel->setActive(true);
    if (withdrawCoins)
        sentAmount_ = withdrawCoins->text;
    if (Mobile)
        Mobile->text.clear();
    if (Email)
        Email->text.clear();
    otherAccount_.clear();
}

void Withdraw::WithdrawFailed()
{
    sentAmount_.reset();
    if (SuccessPanel)
        SuccessPanel->setActive(false);
    showMessage(kFailedMessage);
}
