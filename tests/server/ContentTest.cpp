#include "store/ContentKeys.hpp"
#include "store/StoreFactory.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::InProcessServer;

// Keeps empty pieces, so a trailing separator counts: "a|b|" gives "a", "b" and "", and an empty
// text gives one empty piece. The size checks below depend on this.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        // On the last piece end is npos, so the length is far too large and substr cuts it to what
        // is left.
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// A fresh database answers every content endpoint with something a local
// set-up can show, and its pictures are served by this server.
TEST(ServerContent, DefaultsWorkOutOfTheBox)
{
    InProcessServer server;
    const std::string base = "http://zorvane.test:8080";

    const auto ads = split(server.get("FacebookAdUnits.php").body, '|');
    EXPECT_EQ(ads.size(), 3u);
    for (const auto& id : ads)
        EXPECT_FALSE(id.empty());
    EXPECT_FALSE(server.get("ShareLink.php").body.empty());
    EXPECT_EQ(server.get("PrivacyLink.php").body, base + "/static/privacy.html");
    EXPECT_EQ(split(server.get("Notification.php").body, ',').size(), 2u);
    EXPECT_EQ(split(server.get("dailylinks.php").body, ','),
              (std::vector<std::string>{base + "/static/task1.html", base + "/static/task2.html"}));
    EXPECT_EQ(split(server.get("gamedailybanner.php").body, ',').size(), 2u);
    EXPECT_EQ(server.get("homeBannerLink.php").body, base + "/static/home.html");
    EXPECT_FALSE(server.get("TopText.php").body.empty());
    EXPECT_EQ(server.send("POST", "/zorvane2/NewDesign/hidez.php").body, "1");
    EXPECT_EQ(server.get("Qureka.php").body, "0");
    EXPECT_EQ(server.get("TopBannerImage.php").body, base + "/static/top.png");

    const auto banners = split(server.get("bannersRefer.php").body, '|');
    // Must stop the test on a wrong count, because the loop reads the pieces as picture, link,
    // picture, link.
    ASSERT_EQ(banners.size(), 4u);
    for (std::size_t i = 0; i < banners.size(); ++i) {
        ASSERT_TRUE(banners[i].starts_with(base + "/static/")) << banners[i];
        // Dropping the base leaves a path such as "/static/top.png". The prefix check above has to
        // come first, since substr throws when the text is shorter than the base.
        const auto served = server.send("GET", banners[i].substr(base.size()));
        EXPECT_EQ(served.status, 200) << banners[i];
        EXPECT_EQ(served.contentType, i % 2 == 0 ? "image/png" : "text/html; charset=utf-8");
    }
    for (const auto& link : split(server.get("dailylinks.php").body, ','))
        EXPECT_EQ(server.send("GET", link.substr(base.size())).status, 200) << link;
}

class ServerContentStores : public ::testing::TestWithParam<testing::StoreKind> {};
ZORVANE_ON_BOTH_STORES(ServerContentStores);

TEST_P(ServerContentStores, OperatorValuesAreAnsweredAsStored)
{
    InProcessServer server(GetParam());
    auto opened = openOperatorStore(server.databaseUrl());
    ASSERT_TRUE(opened) << opened.message();
    auto& operators = *opened.value();
    ASSERT_TRUE(operators.setContent("top_text", "Line one\nLine two, \"quoted\" & <b>", "cli:test", 0));
    ASSERT_TRUE(operators.setContent("banners", "https://cdn.example/a.png|https://example.org/a|/static/banner2.png|", "cli:test", 0));
    ASSERT_TRUE(operators.setContent("quiz_banner", "1 ", "cli:test", 0));
    EXPECT_FALSE(operators.setContent("players", "x", "cli:test", 0));

    EXPECT_EQ(server.get("TopText.php").body, "Line one\nLine two, \"quoted\" & <b>");
    EXPECT_EQ(server.get("bannersRefer.php").body,
              "https://cdn.example/a.png|https://example.org/a|http://zorvane.test:8080/static/banner2.png|");
    EXPECT_EQ(server.get("Qureka.php").body, "1 ");
}

TEST(ServerContent, AddressesFollowTheListeningAddressByDefault)
{
    auto settings = InProcessServer::testSettings();
    settings.publicUrl.clear();
    InProcessServer server(settings);
    // Set after construction, when the configured address is empty, and still used in the answer.
    server.app().setPublicBaseUrl("http://127.0.0.1:41234");
    EXPECT_EQ(server.get("TopBannerImage.php").body, "http://127.0.0.1:41234/static/top.png");
}

} // namespace
} // namespace zorvane::server
