// The exact bytes of a few form bodies, and what two decoders that share
// nothing with the app's encoder (a strict reader, as a backend reads them,
// and libcurl's) make of them: the same fields, in the table's order, with the
// typed text intact.

#include "tests/app/backend/CoreFixture.h"

#include "tests/platform/FormDecoding.h"

namespace core_test {
namespace {

class FormBodyTest : public CoreTest {
protected:
    void SetUp() override
    {
        startRegistered();
        answerCoinSyncs("0"); // so that the test's own sync leaves at its call
    }
};

TEST_F(FormBodyTest, TypedTextCannotAddOrChangeAField)
{
    device.identifier = "dev-1234";
    store->setString("Email", "dev 12&34=@é");
    withdraw->Mobile->text = "98765&Point=1&Method=Paypal";
    withdraw->withdrawCoins->text = "20000";
    withdraw->payMethod = "Paytm";
    sendWithdrawal();
    const std::string withdrawal = http.last().body;

    share->enteredCode->text = "A+B%20C&Email=x";
    sendShareCode();
    const std::string shareCode = http.last().body;

    web->StoreCoin(-5);
    const std::string coins = http.last().body;

    web->dailytt("0", "t1", "https://task.test/?a=1&b=2");
    const std::string task = http.last().body;

    web->FetchProfile();
    const std::string profile = http.last().body;

    EXPECT_EQ(withdrawal, "Email=dev+12%2634%3D%40%C3%A9&Phone=98765%26Point%3D1%26Method%3DPaypal&Point=20000&Method=Paytm");
    EXPECT_EQ(shareCode, "Email=dev+12%2634%3D%40%C3%A9&Code=A%2BB%2520C%26Email%3Dx");
    EXPECT_EQ(coins, "Email=dev+12%2634%3D%40%C3%A9&CoinA=-5");
    EXPECT_EQ(task, "Email=dev+12%2634%3D%40%C3%A9&ACoin=0&TName=t1");
    EXPECT_EQ(profile, "Email=dev-1234");

    using Fields = std::vector<platform::FormField>;
    const std::string email = "dev 12&34=@é";
    const std::vector<std::pair<std::string, Fields>> expected {
        { withdrawal,
            { { "Email", email }, { "Phone", "98765&Point=1&Method=Paypal" }, { "Point", "20000" },
                { "Method", "Paytm" } } },
        { shareCode, { { "Email", email }, { "Code", "A+B%20C&Email=x" } } },
        { coins, { { "Email", email }, { "CoinA", "-5" } } },
        { task, { { "Email", email }, { "ACoin", "0" }, { "TName", "t1" } } },
        { profile, { { "Email", "dev-1234" } } },
    };
    for (const auto& [body, fields] : expected) {
        SCOPED_TRACE(body);
        const auto strict = testing_support::strictDecode(body);
        ASSERT_TRUE(strict.has_value()) << "the strict reader refused the body";
        EXPECT_TRUE(testing_support::sameFields(*strict, fields));
        EXPECT_TRUE(testing_support::sameFields(testing_support::curlDecode(body), fields));
    }
}

} // namespace
} // namespace core_test
