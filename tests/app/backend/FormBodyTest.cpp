// The exact bytes of a few form bodies, and what an independent decoder
// (Python's urllib.parse, as a PHP-style backend would read them) makes of
// them: the same fields, in the table's order, with the typed text intact.

#include "SpineFixture.h"

#include "app/backend/AnswerReading.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace spine_test {
namespace {

// Decodes form bodies with python3, one JSON list of pairs per body; nothing
// when python3 is not there.
std::optional<std::vector<std::vector<std::pair<std::string, std::string>>>> decodeWithPython(
    const std::vector<std::string>& bodies, const std::filesystem::path& folder)
{
    const auto input = folder / "bodies.txt";
    {
        std::ofstream out(input, std::ios::binary);
        for (const auto& body : bodies)
            out << body << '\n';
    }
    const std::string command = "python3 -c '"
                                "import sys, urllib.parse\n"
                                "for line in open(sys.argv[1], encoding=\"ascii\"):\n"
                                "    pairs = urllib.parse.parse_qsl(line.rstrip(\"\\n\"), keep_blank_values=True, "
                                "strict_parsing=False, encoding=\"utf-8\", errors=\"strict\")\n"
                                "    print(\"\\x1e\".join(k + \"\\x1f\" + v for k, v in pairs).encode(\"utf-8\").hex())\n"
                                "' "
        + input.string() + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    std::array<char, 4096> buffer {};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    if (::pclose(pipe) != 0)
        return std::nullopt;

    auto unhex = [](const std::string& hex) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    };
    std::vector<std::vector<std::pair<std::string, std::string>>> decoded;
    for (const std::string& line : splitOn(output, '\n')) {
        if (line.empty() && decoded.size() == bodies.size())
            break;
        std::vector<std::pair<std::string, std::string>> pairs;
        const std::string text = unhex(line);
        if (!text.empty()) {
            for (const std::string& pair : splitOn(text, '\x1e')) {
                auto parts = splitOn(pair, '\x1f');
                pairs.emplace_back(parts.at(0), parts.size() > 1 ? parts[1] : "");
            }
        }
        decoded.push_back(std::move(pairs));
    }
    return decoded;
}

class FormBodyTest : public SpineTest {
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
    web->WithdrawNow();
    const std::string withdrawal = http.last().body;

    share->enteredCode->text = "A+B%20C&Email=x";
    web->ShareWinData();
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

    auto decoded = decodeWithPython({ withdrawal, shareCode, coins, task, profile }, folder.path());
    if (!decoded)
        GTEST_SKIP() << "python3 is not available to decode the bodies";
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const std::string email = "dev 12&34=@é";
    ASSERT_EQ(decoded->size(), 5u);
    EXPECT_EQ((*decoded)[0],
        (Pairs { { "Email", email }, { "Phone", "98765&Point=1&Method=Paypal" }, { "Point", "20000" }, { "Method", "Paytm" } }));
    EXPECT_EQ((*decoded)[1], (Pairs { { "Email", email }, { "Code", "A+B%20C&Email=x" } }));
    EXPECT_EQ((*decoded)[2], (Pairs { { "Email", email }, { "CoinA", "-5" } }));
    EXPECT_EQ((*decoded)[3], (Pairs { { "Email", email }, { "ACoin", "0" }, { "TName", "t1" } }));
    EXPECT_EQ((*decoded)[4], (Pairs { { "Email", "dev-1234" } }));
}

} // namespace
} // namespace spine_test
