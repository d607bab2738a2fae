#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <optional>
#include <string>
#include <string_view>

// The withdrawal screen: checks the typed amount and contact fields and hands
// the request to the backend client, whose answer carries the new balance.
// The screen never lowers the balance itself.
class Withdraw : public engine::Component {
public:
    static inline Withdraw* w = nullptr;

    engine::Label* TotalCoins = nullptr;
    engine::InputField* withdrawCoins = nullptr;
    engine::Label* withdrawRupee = nullptr;
    engine::GameObject* NotifyScreen = nullptr;
    engine::Label* Notifymessage = nullptr;
    engine::Toggle* paytm = nullptr;
    engine::Toggle* paypal = nullptr;
    engine::Toggle* bank = nullptr; // GPay
    engine::InputField* Email = nullptr;
    engine::InputField* Mobile = nullptr;
    // Chosen before any toggle is touched, so a request never goes out
    // without a method.
    std::string payMethod = "Paytm";
    engine::GameObject* SuccessPanel = nullptr;
    engine::Label* mobileLabel = nullptr;
    // The smallest amount of the chosen method, shown with it.
    engine::Label* minimumLabel = nullptr;
    // The caption of the Email field, hidden with it for PayPal.
    engine::Label* emailLabel = nullptr;

    static constexpr int kMinimumCoins = 20000;
    static constexpr int kPaypalMinimumCoins = 45000;
    static constexpr int kCoinsPerRupee = 100;
    static constexpr std::size_t kShortestContact = 10; // characters
    static constexpr std::size_t kAmountDigits = 9;     // always inside 32 bits
    static constexpr double kRefreshSeconds = 3;

    static constexpr std::string_view kMinimumMessage = "Minimum 20,000 Coins";
    static constexpr std::string_view kPaypalMinimumMessage = "Minimum 45,000 Coins";
    static constexpr std::string_view kEmailMessage = "Enter Correct Email";
    static constexpr std::string_view kNumberMessage = "Enter Correct Number";
    static constexpr std::string_view kBalanceMessage = "You Dont Have Enough Coins";
    static constexpr std::string_view kFailedMessage = "Withdrawal failed, please try again";
    static constexpr std::string_view kMinimumNote = "Minimum 20,000 Coins (Rs.200)";
    static constexpr std::string_view kPaypalMinimumNote = "Minimum 45,000 Coins (Rs.450)";

    void checkMethod();
    void MakeReadyWithdraw();
    void WithdrawNow();
    // The backend client calls this when the withdrawal's answer is not a
    // readable balance or the connection failed: the success panel shown at
    // sending is taken back.
    void WithdrawFailed();

    // A typed whole number: an optional sign and 1 to 9 digits, nothing else.
    // No exceptions; anything else is no number.
    static std::optional<int> parseAmount(std::string_view text);
    // The amount in the field, 0 when it holds no readable number.
    int typedAmount() const;

protected:
    void awake() override;
    void onEnable() override;
    void update() override;
    void onDestroy() override;

private:
    // The field that holds the e-mail address the checks ask for: PayPal's
    // id is one, so PayPal asks for it once, not twice.
    const engine::InputField* emailField() const;
    void showMessage(std::string_view text);
    void hideMessage();
    void showBalance();

    // What the account field held for the other kind of method: a phone
    // number is no PayPal id, so switching keeps each for its own kind.
    std::string otherAccount_;
    bool accountIsPaypal_ = false;
    // The amount text of the request just sent: the balance is lower by it
    // now, which is no reason to say "not enough coins" beside "Request Sent".
    std::optional<std::string> sentAmount_;
};
