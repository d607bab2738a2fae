/*
 * Drives the withdrawal screen through its balance display, input checks, choice of method,
 * request and answer. Most tests open the screen with a set balance, fill the fields and call
 * WithdrawNow directly, then read what was sent and which panel shows. Tests that press the button
 * instead must first run the clock through the refresh delay. The balance is shared through
 * gm->MyGameCoin, which the tests write and server answers overwrite. The message about missing
 * coins comes from the frame tick and not from the call, so a frame must run before it can be
 * read.
 */
#include "tests/app/activities/ActivityFixture.h"

#include "app/wallet/Withdraw.h"

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/ui/EventSystem.h"

#include <optional>

namespace {

class WithdrawTest : public ActivityFixture {
protected:
    Withdraw& screen() { return *screens.withdraw; }

    // The balance is set before the screen opens, because the screen shows it as it starts.
    void openWithdraw(float balance)
    {
        gm->MyGameCoin = balance;
        open("OpenWithdrawButton");
    }
    // Writes the texts directly, past the input rules of the fields. That is how "20000x" or a
    // ten-digit amount can reach the checks, which typing would not allow.
    void fill(const std::string& amount, const std::string& email, const std::string& mobile)
    {
        screen().withdrawCoins->text = amount;
        screen().Email->text = email;
        screen().Mobile->text = mobile;
    }
    void choose(engine::Toggle* method) { method->set(true); }
    // Gives an empty text while the notice is hidden, even if its label still holds an earlier
    // message.
    std::string message() { return shown(screen().NotifyScreen) ? screen().Notifymessage->text : std::string(); }
};

TEST_F(WithdrawTest, StartShowsTheBalanceAndRefreshesIt)
{
    openWithdraw(1250);
    EXPECT_EQ(screen().TotalCoins->text, "1250");
    // One sync from the player state's start, one from this screen's.
    EXPECT_EQ(sentCount("SyncCoin.php"), 2u);
    // The balance of 1250 is not part of the sync: CoinA is 0.
    EXPECT_EQ(lastBody("SyncCoin.php"), "Email=test-device&CoinA=0");
    EXPECT_EQ(screen().payMethod, "Paytm");
    EXPECT_TRUE(screen().paytm->isOn);
    EXPECT_FALSE(screen().paypal->isOn);
    EXPECT_FALSE(screen().bank->isOn);
}

TEST_F(WithdrawTest, MessageTable)
{
    struct Case {
        const char* what;
        // A pointer to member, so the table can name a toggle before there is a screen to take it
        // from.
        engine::Toggle* Withdraw::*method;
        const char* amount;
        const char* email;
        const char* mobile;
        float balance;
        const char* message; // empty: the request goes out
        const char* sentMethod;
    };
    // Exactly ten characters, the shortest address accepted. The case "email of 9" drops the last
    // one and is refused.
    const char* email10 = "a@b.cdefgh";
    // Ten characters again, with a nine-digit number in the table as the refused neighbour.
    const char* mobile10 = "9876543210";
    // Refused cases have a balance well above the amount, so missing coins cannot be the cause.
    // The accepted ones have exactly the amount, which shows that an equal balance is enough. The
    // ten-digit amount would fit an int but counts as unreadable, so it gets the minimum message.
    const Case cases[] = {
        { "paytm 19999", &Withdraw::paytm, "19999", email10, mobile10, 90000, "Minimum 20,000 Coins", "" },
        { "gpay 19999", &Withdraw::bank, "19999", email10, mobile10, 90000, "Minimum 20,000 Coins", "" },
        { "paypal 19999", &Withdraw::paypal, "19999", email10, mobile10, 90000, "Minimum 20,000 Coins", "" },
        { "paytm 20000", &Withdraw::paytm, "20000", email10, mobile10, 20000, "", "Paytm" },
        { "gpay 20000", &Withdraw::bank, "20000", email10, mobile10, 20000, "", "GPay" },
        { "paypal 44999", &Withdraw::paypal, "44999", email10, mobile10, 90000, "Minimum 45,000 Coins", "" },
        { "paypal 45000", &Withdraw::paypal, "45000", email10, "payer@mail", 45000, "", "Paypal" },
        { "email of 9", &Withdraw::paytm, "20000", "a@b.cdefg", mobile10, 90000, "Enter Correct Email", "" },
        { "mobile of 9", &Withdraw::paytm, "20000", email10, "987654321", 90000, "Enter Correct Number", "" },
        { "unreadable amount", &Withdraw::paytm, "20000x", email10, mobile10, 90000, "Minimum 20,000 Coins", "" },
        { "ten digits", &Withdraw::paytm, "2000000000", email10, mobile10, 3e9f, "Minimum 20,000 Coins", "" },
        { "negative", &Withdraw::paytm, "-20000", email10, mobile10, 90000, "Minimum 20,000 Coins", "" },
        { "empty", &Withdraw::paytm, "", email10, mobile10, 90000, "Minimum 20,000 Coins", "" },
    };
    openWithdraw(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One screen serves all cases, so panels left open by the previous case have to be hidden
        // before the next is judged.
        screen().NotifyScreen->setActive(false);
        screen().SuccessPanel->setActive(false);
        gm->MyGameCoin = c.balance;
        choose(screen().*c.method);
        // Filled after the method is chosen, because a change between PayPal and the others swaps
        // the text of the Mobile field.
        fill(c.amount, c.email, c.mobile);
        const std::size_t before = sentCount("Withdraw.php");

        screen().WithdrawNow();
        if (*c.message) {
            EXPECT_EQ(message(), c.message);
            EXPECT_EQ(sentCount("Withdraw.php"), before);
            EXPECT_FALSE(shown(screen().SuccessPanel));
            // A failed check leaves every field as typed.
            EXPECT_EQ(screen().Email->text, c.email);
            EXPECT_EQ(screen().Mobile->text, c.mobile);
        } else {
            EXPECT_EQ(message(), "");
            ASSERT_EQ(sentCount("Withdraw.php"), before + 1);
            // The @ is percent-encoded in the body. One side of the comparison is made a
            // std::string because two char pointers would be compared by address, not by content.
            EXPECT_EQ(lastBody("Withdraw.php"), "Email=test-device&Phone=" + std::string(c.mobile == std::string("payer@mail") ? "payer%40mail" : c.mobile)
                    + "&Point=" + c.amount + "&Method=" + c.sentMethod);
            EXPECT_EQ(screen().payMethod, c.sentMethod);
            EXPECT_TRUE(shown(screen().SuccessPanel));
            EXPECT_EQ(screen().Email->text, "");
            EXPECT_EQ(screen().Mobile->text, "");
            // The amount stays while the address and number are cleared, so pressing again without
            // refilling fails at the address check.
            EXPECT_EQ(screen().withdrawCoins->text, c.amount);
        }
    }
}

TEST_F(WithdrawTest, NotEnoughCoinsSendsNothingAndTheFrameTickSaysSo)
{
    openWithdraw(19000);
    fill("20000", "a@b.cdefgh", "9876543210");
    screen().WithdrawNow();
    EXPECT_EQ(sentCount("Withdraw.php"), 0u);
    // WithdrawNow refuses in silence when coins are missing. The message appears only with the
    // next frame.
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(shown(screen().SuccessPanel));
    scene.frame(kFrame);
    EXPECT_EQ(message(), "You Dont Have Enough Coins");

    // Covered again: the balance message goes, and only that one.
    gm->MyGameCoin = 20000;
    scene.frame(kFrame);
    EXPECT_EQ(message(), "");
    gm->MyGameCoin = 100;
    // Both the amount and the address are wrong here, and the minimum message wins, so the amount
    // is checked first.
    fill("250", "short", "9876543210");
    screen().WithdrawNow();
    EXPECT_EQ(message(), "Minimum 20,000 Coins");
    fill("250", "short", "9876543210");
    gm->MyGameCoin = 10000;
    scene.frame(kFrame);
    // 10000 covers the 250, the same change that removed the balance message above, yet the
    // minimum message stays.
    EXPECT_EQ(message(), "Minimum 20,000 Coins");
}

// The frame tick shows the balance message again in every frame while the
// amount is above the balance: the message must leave the amount field within
// reach, or the player could never correct it.
TEST_F(WithdrawTest, TheBalanceMessageLeavesTheAmountFieldReachable)
{
    // Presses and typed text go through the event system here, so a panel covering the field would
    // really block it.
    auto& events = engine::ui::EventSystem::install(scene);
    openWithdraw(100);
    press(0, 470); // the amount field
    ASSERT_EQ(events.focusedField(), screen().withdrawCoins);
    scene.input().textEvent("250");
    scene.frame(kFrame);
    EXPECT_EQ(message(), "You Dont Have Enough Coins");

    press(0, -765); // its OK: gone, and back in the next frame
    EXPECT_EQ(message(), "You Dont Have Enough Coins");
    press(0, 470);
    ASSERT_EQ(events.focusedField(), screen().withdrawCoins);
    // Removes the last digit: 250 becomes 25, which the balance of 100 covers, so the message
    // goes.
    scene.input().keyEvent(engine::Key::Backspace, true);
    scene.frame(kFrame);
    scene.input().keyEvent(engine::Key::Backspace, false);
    scene.frame(kFrame);
    EXPECT_EQ(screen().withdrawCoins->text, "25");
    EXPECT_EQ(message(), "");
}

TEST_F(WithdrawTest, RupeesFollowTheTypedAmount)
{
    openWithdraw(100000);
    struct Case {
        const char* typed;
        const char* field;
        const char* rupees;
    };
    // A hundred coins make one rupee and the remainder is dropped: 250 gives 2, while 25 gives 0.
    const Case cases[] = {
        { "", "", "Rs.0" },
        { "2", "2", "Rs.0" },
        { "25", "25", "Rs.0" },
        { "250", "250", "Rs.2" },
        { "20000", "20000", "Rs.200" },
        { "12a3", "123", "Rs.1" },                  // the field takes digits only
        { "1234567890", "123456789", "Rs.1234567" }, // and 9 of them
    };
    for (const Case& c : cases) {
        // Cleared first, because typing adds to what the field already holds.
        screen().withdrawCoins->text.clear();
        screen().withdrawCoins->type(c.typed);
        scene.frame(kFrame);
        EXPECT_EQ(screen().withdrawCoins->text, c.field) << c.typed;
        EXPECT_EQ(screen().withdrawRupee->text, c.rupees) << c.typed;
    }
    // Text set around the field's rules is read without exceptions.
    screen().withdrawCoins->text = "99999999999999999999";
    scene.frame(kFrame);
    // Twenty digits cannot be read as an amount, and an unreadable amount shows as zero.
    EXPECT_EQ(screen().withdrawRupee->text, "Rs.0");
}

TEST_F(WithdrawTest, AmountParsing)
{
    // The limit is nine digits, leading zeros included, so "000020000" is read as 20000 while
    // 2147483647 is refused although it fits an int. Nine digits give at most 999999999, so an
    // accepted text cannot overflow. One sign may come first, but blanks, separators, exponents
    // and bytes outside ASCII are refused.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "20000", 20000 }, { "000020000", 20000 }, { "+5", 5 }, { "-20000", -20000 }, { "999999999", 999999999 },
        { "1234567890", std::nullopt }, { "2147483647", std::nullopt }, { "", std::nullopt }, { "-", std::nullopt },
        { "+", std::nullopt }, { "--5", std::nullopt }, { "+-5", std::nullopt }, { " 5", std::nullopt },
        { "5 ", std::nullopt }, { "1,000", std::nullopt }, { "1e5", std::nullopt }, { "\xd9\xa1", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Withdraw::parseAmount(text), expected) << '"' << text << '"';
}

TEST_F(WithdrawTest, MethodTogglesAreOneChoiceAndSetTheCaption)
{
    openWithdraw(0);
    choose(screen().paypal);
    EXPECT_FALSE(screen().paytm->isOn);
    EXPECT_FALSE(screen().bank->isOn);
    EXPECT_EQ(screen().Mobile->placeholder, "Enter Paypal ID");
    EXPECT_EQ(screen().mobileLabel->text, "Enter Paypal ID");

    // The chosen one cannot be switched off by itself.
    screen().paypal->set(false);
    // Switching off the chosen toggle through set has no effect, so the player always has a
    // method.
    EXPECT_TRUE(screen().paypal->isOn);

    choose(screen().bank);
    EXPECT_FALSE(screen().paypal->isOn);
    EXPECT_EQ(screen().Mobile->placeholder, "Enter Mobile Number");
    EXPECT_EQ(screen().mobileLabel->text, "Enter Mobile Number");

    // With none on (toggles set around the group), the method stays.
    screen().bank->isOn = false;
    fill("20000", "a@b.cdefgh", "9876543210");
    gm->MyGameCoin = 50000;
    screen().WithdrawNow();
    // Paytm is the method from the screen's start, not the last choice: GPay was chosen above and
    // is not sent.
    EXPECT_EQ(screen().payMethod, "Paytm");
    EXPECT_EQ(lastBody("Withdraw.php"), "Email=test-device&Phone=9876543210&Point=20000&Method=Paytm");
}

// The minimum comes with the method, before the player types a whole form;
// PayPal asks for its id once (it is the e-mail address), and a phone number
// typed for Paytm never lands in the PayPal id.
TEST_F(WithdrawTest, TheMethodShowsItsMinimumAndPaypalAsksForItsIdOnly)
{
    openWithdraw(60000);
    ASSERT_NE(screen().minimumLabel, nullptr);
    EXPECT_EQ(screen().minimumLabel->text, "Minimum 20,000 Coins (Rs.200)");
    EXPECT_TRUE(shown(&screen().Email->gameObject()));
    screen().Mobile->text = "9876543210";

    // The minimum in rupees follows the same rate of a hundred coins: 45000 gives 450.
    choose(screen().paypal);
    EXPECT_EQ(screen().minimumLabel->text, "Minimum 45,000 Coins (Rs.450)");
    EXPECT_FALSE(shown(&screen().Email->gameObject()));
    EXPECT_FALSE(shown(&screen().emailLabel->gameObject()));
    EXPECT_EQ(screen().Mobile->text, "") << "the phone number is no PayPal id";
    screen().Mobile->text = "player@example.com";

    choose(screen().bank);
    EXPECT_EQ(screen().minimumLabel->text, "Minimum 20,000 Coins (Rs.200)");
    EXPECT_TRUE(shown(&screen().Email->gameObject()));
    // Paytm and GPay share one remembered number and PayPal keeps its own id, so each text returns
    // when its method is chosen again.
    EXPECT_EQ(screen().Mobile->text, "9876543210") << "the phone number is back for GPay";
    choose(screen().paytm);
    EXPECT_EQ(screen().Mobile->text, "9876543210");
    choose(screen().paypal);
    EXPECT_EQ(screen().Mobile->text, "player@example.com");

    // The id alone passes the address check: no hidden Email field to fill.
    screen().withdrawCoins->text = "45000";
    // Emptied on purpose: the hidden field must not make the address check fail.
    screen().Email->text.clear();
    screen().WithdrawNow();
    EXPECT_EQ(lastBody("Withdraw.php"), "Email=test-device&Phone=player%40example.com&Point=45000&Method=Paypal");
    screen().Mobile->text = "short@x";
    // The amount of 45000 is still in its field and the balance still covers it, so this attempt
    // gets as far as the address check. "short@x" has only seven characters.
    screen().WithdrawNow();
    EXPECT_EQ(message(), "Enter Correct Email");
    EXPECT_EQ(sentCount("Withdraw.php"), 1u);
}

// The request took the coins: "not enough coins" beside "Request Sent" would
// tell the player the request failed. A new amount is checked again.
TEST_F(WithdrawTest, ASentRequestShowsRequestSentAloneUntilANewAmountIsTyped)
{
    openWithdraw(25000);
    fill("20000", "a@b.cdefgh", "9876543210");
    screen().WithdrawNow();
    // The answer leaves 5000 coins while the field still says 20000, which would normally bring up
    // the balance message in the next frame.
    answerAll("Withdraw.php", "5000");
    scene.runFor(1, kFrame);
    EXPECT_EQ(gm->MyGameCoin, 5000);
    EXPECT_TRUE(shown(screen().SuccessPanel));
    EXPECT_EQ(message(), "");

    screen().withdrawCoins->text = "6000";
    scene.frame(kFrame);
    EXPECT_EQ(message(), "You Dont Have Enough Coins");
    // Typing 6000 in between ended the exemption of the sent amount, so going back to 20000 is
    // checked against the 5000 like any other amount.
    screen().withdrawCoins->text = "20000";
    scene.frame(kFrame);
    EXPECT_EQ(message(), "You Dont Have Enough Coins") << "the same amount again is a new request";
}

TEST_F(WithdrawTest, WithdrawButtonChecksThreeSecondsAfterARefresh)
{
    openWithdraw(10000);
    // At this point 10000 coins do not cover the 20000. The withdrawal can only succeed if the
    // checks wait for the refreshed balance.
    fill("20000", "a@b.cdefgh", "9876543210");
    const std::size_t syncs = sentCount("SyncCoin.php");
    click(*screens.withdrawScreen, "WithdrawButton");
    EXPECT_EQ(sentCount("SyncCoin.php"), syncs + 1);
    EXPECT_EQ(lastBody("SyncCoin.php"), "Email=test-device&CoinA=0");

    // The refresh answers before the checks run: they use the new balance.
    answerAll("SyncCoin.php", "25000");
    // Stops one frame of 0.02 seconds before the delay ends, and the single frame below completes
    // it. Together they pin the moment of the request from both sides.
    scene.runFor(Withdraw::kRefreshSeconds - 0.02, 0.02);
    EXPECT_EQ(gm->MyGameCoin, 25000);
    EXPECT_EQ(sentCount("Withdraw.php"), 0u);
    scene.frame(0.02);
    EXPECT_EQ(sentCount("Withdraw.php"), 1u);
    EXPECT_TRUE(shown(screen().SuccessPanel));
}

TEST_F(WithdrawTest, TwoPressesWithinThreeSecondsSendOnce)
{
    openWithdraw(50000);
    fill("20000", "a@b.cdefgh", "9876543210");
    click(*screens.withdrawScreen, "WithdrawButton");
    scene.runFor(1, 0.02);
    click(*screens.withdrawScreen, "WithdrawButton");
    // Three seconds after the first press and two after the second, so only the first press has
    // come due.
    scene.runFor(2, 0.02);
    EXPECT_EQ(sentCount("Withdraw.php"), 1u);
    EXPECT_TRUE(shown(screen().SuccessPanel));
    scene.runFor(1, 0.02);
    EXPECT_EQ(sentCount("Withdraw.php"), 1u);
    // The second press comes due now. The first request cleared the address, so this check stops
    // there and sends nothing.
    EXPECT_EQ(message(), "Enter Correct Email");
}

TEST_F(WithdrawTest, TheAnswerCarriesTheNewBalance)
{
    openWithdraw(50000);
    fill("20000", "a@b.cdefgh", "9876543210");
    screen().WithdrawNow();
    // The body is the balance itself: 50000 less the 20000 asked for.
    answerAll("Withdraw.php", "30000");
    scene.frame(kFrame);
    EXPECT_EQ(gm->MyGameCoin, 30000);
    EXPECT_EQ(screen().TotalCoins->text, "30000");
    EXPECT_TRUE(shown(screen().SuccessPanel));
}

// The success panel shows at once; an answer that is not a balance, or no
// answer at all, takes it back and says so.
TEST_F(WithdrawTest, AFailedWithdrawalHidesTheSuccessPanel)
{
    const std::pair<const char*, const char*> answers[] = {
        { "refused", "Failed: not enough coins" },
        { "error page", "<html>500</html>" },
        { "no connection", nullptr },
    };
    openWithdraw(50000);
    for (const auto& [what, body] : answers) {
        SCOPED_TRACE(what);
        screen().NotifyScreen->setActive(false);
        // Filled anew in each round, because the request before it cleared the address and number.
        fill("20000", "a@b.cdefgh", "9876543210");
        screen().WithdrawNow();
        ASSERT_TRUE(shown(screen().SuccessPanel));
        if (body)
            answerAll("Withdraw.php", body);
        else
            failAll("Withdraw.php");
        scene.frame(kFrame);
        EXPECT_FALSE(shown(screen().SuccessPanel));
        EXPECT_EQ(message(), "Withdrawal failed, please try again");
        // A failure leaves the balance alone, which also lets the next round pass the coin check.
        EXPECT_EQ(gm->MyGameCoin, 50000);
    }
}

} // namespace
