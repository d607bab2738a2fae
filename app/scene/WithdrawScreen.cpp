#include "app/scene/WithdrawScreen.h"

#include "app/scene/SceneKit.h"
#include "app/scene/Style.h"
#include "app/wallet/Withdraw.h"

#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <string>

using engine::GameObject;

namespace {

// Where the withdrawal form's contact rows lie.
constexpr float kEmailCaptionY = 35;
constexpr float kEmailFieldY = -40;
constexpr float kMobileCaptionY = -140;
constexpr float kMobileFieldY = -215;

// The three method toggles are one choice: turning one on turns the others
// off, and the one that is on cannot be turned off by itself.
void groupToggles(Withdraw& withdraw)
{
    engine::Toggle* group[] = { withdraw.paytm, withdraw.paypal, withdraw.bank };
    for (engine::Toggle* member : group) {
        member->onValueChanged.push_back([&withdraw, member, group](bool on) {
            if (on) {
                for (engine::Toggle* other : group) {
                    if (other != member)
                        other->set(false);
                }
            } else if (!group[0]->isOn && !group[1]->isOn && !group[2]->isOn) {
                member->set(true);
                return;
            }
            withdraw.checkMethod();
            // PayPal's id takes the place of the Email field it stands for.
            const bool paypal = group[1]->isOn;
            withdraw.mobileLabel->gameObject().layout.position.y = paypal ? kEmailCaptionY : kMobileCaptionY;
            withdraw.Mobile->gameObject().layout.position.y = paypal ? kEmailFieldY : kMobileFieldY;
        });
    }
}

} // namespace

void buildWithdrawScreen(GameObject& screen, Withdraw& withdraw, const kit::Header& header)
{
    withdraw.TotalCoins = header.coins;

    GameObject& form = kit::card(screen, "WithdrawForm", { 0, 130, 960, 1000 });
    kit::label(
        form, "WithdrawCoinsCaption", "Coins to withdraw", { 0, 420, 860, 60 }, style::kCaptionSize, style::kDarkText);
    withdraw.withdrawCoins = &kit::inputField(form, "WithdrawCoinsField", "Enter Coins",
        engine::InputField::Content::Integer, Withdraw::kAmountDigits, { 0, 340, 820, 110 });
    withdraw.withdrawRupee
        = &kit::label(form, "WithdrawRupee", "Rs.0", { 0, 255, 820, 60 }, style::kBodySize, style::kGoldDark);
    withdraw.withdrawRupee->bold = true;

    withdraw.paytm = &kit::toggle(form, "PaytmToggle", "Paytm", { -270, 165, 260, 90 });
    withdraw.paypal = &kit::toggle(form, "PaypalToggle", "PayPal", { 0, 165, 260, 90 });
    withdraw.bank = &kit::toggle(form, "GPayToggle", "GPay", { 270, 165, 260, 90 });
    for (engine::Toggle* method : { withdraw.paytm, withdraw.paypal, withdraw.bank })
        method->gameObject().findChild(method->gameObject().name() + "Text")->getComponent<engine::Label>()->color
            = style::kDarkText;
    withdraw.paytm->isOn = true; // the default method, matching payMethod
    groupToggles(withdraw);
    // Before the player types a whole form for an amount the method refuses.
    withdraw.minimumLabel = &kit::label(form, "WithdrawMinimum", std::string(Withdraw::kMinimumNote),
        { 0, 95, 860, 50 }, style::kCaptionSize, style::kGoldDark);

    withdraw.emailLabel = &kit::label(
        form, "WithdrawEmailCaption", "Email", { 0, kEmailCaptionY, 860, 60 }, style::kCaptionSize, style::kDarkText);
    withdraw.Email = &kit::inputField(form, "WithdrawEmailField", "Enter Email", engine::InputField::Content::Standard,
        0, { 0, kEmailFieldY, 820, 110 });
    withdraw.mobileLabel = &kit::label(form, "WithdrawMobileLabel", "Enter Mobile Number",
        { 0, kMobileCaptionY, 860, 60 }, style::kCaptionSize, style::kDarkText);
    withdraw.Mobile = &kit::inputField(form, "WithdrawMobileField", "Enter Mobile Number",
        engine::InputField::Content::Standard, 0, { 0, kMobileFieldY, 820, 110 });

    kit::button(
        form, "WithdrawButton", "Withdraw", { 0, -375, 600, 150 }, [&withdraw] { withdraw.MakeReadyWithdraw(); });

    // The message box lies below the form and does not shield it: while the
    // amount is above the balance the frame tick shows its message again in
    // every frame, and a box over the form would keep the player from ever
    // reaching the amount field to correct it.
    GameObject& notify = kit::card(screen, "WithdrawNotify", { 0, -690, 900, 300 }, false);
    withdraw.Notifymessage
        = &kit::label(notify, "WithdrawNotifyText", "", { 0, 55, 820, 120 }, style::kBodySize, style::kDarkText);
    kit::button(notify, "WithdrawNotifyOkButton", "OK", { 0, -75, 280, 110 }, [&notify] { notify.setActive(false); });
    withdraw.NotifyScreen = &notify;

    kit::MessageCard success = kit::messageCard(
        screen, "WithdrawSuccessPanel", "Request Sent", "OK", [](GameObject& panel) { panel.setActive(false); });
    success.text->text = "Your withdrawal is pending";
    success.text->fontSize = style::kBodySize;
    withdraw.SuccessPanel = success.root;
}
