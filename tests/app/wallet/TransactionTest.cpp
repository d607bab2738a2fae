// The history screen: its rows found by tag and bound together, the history
// asked for when the screen starts, and every answer shape.

#include "tests/app/home/PromotionFixture.h"

#include "app/wallet/Transaction.h"

#include <algorithm>

namespace promotion_test {
namespace {

// Points at objects the scene owns. The tests index these by row number, so they can compare what
// the screen bound with what was built, whatever order the scene holds them in.
struct Row {
    engine::GameObject* panel = nullptr;
    engine::Label* amount = nullptr;
    engine::Label* date = nullptr;
};

// Kept apart from the gtest base so that a test body can make further instances, each with its own
// scene, log and requests.
class HistoryScene : public PromotionScene {
public:
    // Rows made in a scrambled scene order, laid out top to bottom by their
    // number, so the tag lookup returns them out of order.
    void build(std::vector<int> order = { 3, 0, 4, 1, 2 })
    {
        screen = &scene.createObject("TransactionScreen");
        history = &screen->addComponent<Transaction>();
        // The numbers in order must be exactly 0 to size minus one, each once. A larger number
        // would index past the end of rows, and a missing one would leave a Row with null
        // pointers.
        rows.resize(order.size());
        for (int number : order) {
            engine::GameObject& panel = screen->createChild("Row" + std::to_string(number));
            panel.setTag("Trans");
            // Row 0 lies at y 600, row 1 at 400 and row 4 at -200. Rows are 160 high and 200
            // apart, so no two overlap and the vertical order is unambiguous.
            panel.layout.position = { 0, 600 - 200.f * static_cast<float>(number) };
            panel.layout.size = { 900, 160 };
            Row& row = rows[static_cast<std::size_t>(number)];
            row.panel = &panel;
            // The date label first in scene order in odd rows.
            auto addLabel = [&](const char* name, const char* tag, float x) {
                engine::GameObject& object = panel.createChild(name);
                object.setTag(tag);
                object.layout.position = { x, 0 };
                object.layout.size = { 300, 100 };
                return &object.addComponent<engine::Label>();
            };
            // With the two labels created in alternating order, a binding by child position would
            // swap amount and date in rows 1 and 3.
            if (number % 2) {
                row.date = addLabel("Date", "dateT", 250);
                row.amount = addLabel("Points", "pointT", -250);
            } else {
                row.amount = addLabel("Points", "pointT", -250);
                row.date = addLabel("Date", "dateT", 250);
            }
        }
        // Deactivated before the load, so loading does not start the screen and the test decides
        // when the history is asked for.
        screen->setActive(false);
        scene.load();
    }

    void openScreen()
    {
        screen->setActive(true);
        frame();
    }

    // Gives one "amount@date" text for each visible row, in row number order. Hidden rows are left
    // out, so the length of the result also tells how many rows were shown.
    std::vector<std::string> shown()
    {
        std::vector<std::string> texts;
        for (const Row& row : rows) {
            if (row.panel->activeSelf())
                texts.push_back(row.amount->text + "@" + row.date->text);
        }
        return texts;
    }

    engine::GameObject* screen = nullptr;
    Transaction* history = nullptr;
    std::vector<Row> rows;
};

class TransactionTest : public ::testing::Test, public HistoryScene { };

TEST_F(TransactionTest, StartingTheScreenBindsTheRowsAsksForTheHistoryAndHidesTheRows)
{
    build();
    EXPECT_EQ(Transaction::T, history);
    // Loading alone must send nothing. Only the opening below may cause the request.
    EXPECT_TRUE(requestsTo("Trans.php").empty());
    openScreen();
    ASSERT_EQ(requestsTo("Trans.php").size(), 1u);
    EXPECT_EQ(http.request(last("Trans.php")).body, "Email=" + device.identifier);
    ASSERT_EQ(history->TransPanel.size(), 5u);
    // The index follows the layout from top to bottom. Rows were created as 3, 0, 4, 1, 2, so
    // plain scene order would already fail at index 0.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(history->TransPanel[i], rows[i].panel) << i;
        EXPECT_EQ(history->PointLabel[i], rows[i].amount) << i;
        EXPECT_EQ(history->DateLabel[i], rows[i].date) << i;
        EXPECT_FALSE(rows[i].panel->activeSelf());
    }
    // Asked for again at each opening: a withdrawal made meanwhile shows.
    screen->setActive(false);
    openScreen();
    // The count includes the request from the first opening, which was never answered.
    ASSERT_EQ(requestsTo("Trans.php").size(), 2u);
    answer("Trans.php", "20000|2027-01-02");
    EXPECT_TRUE(rows[0].panel->activeSelf());
    EXPECT_EQ(rows[0].amount->text, "20000");
}

TEST_F(TransactionTest, EveryAnswerShapeFillsTheRowsItShould)
{
    // A body is a list of items split at the bars, read as amount and date in turn. "100|d1|200"
    // has three items, so it gives one full pair and one leftover amount. A body that starts with
    // "Failed" shows no row even when bars in it would make pairs, as with the four items of
    // "Failed: unknown device|a|b|c".
    struct Case {
        std::string body;
        std::vector<std::string> rows;
    } cases[] = {
        { "100|d1|200|d2|300|d3|400|d4|500|d5|600", { "100@d1", "200@d2", "300@d3", "400@d4", "500@d5" } },
        { "100|d1|200|d2|300|d3|400|d4|500|d5|600|d6|700", { "100@d1", "200@d2", "300@d3", "400@d4", "500@d5" } },
        { "100|d1|200|d2|300|d3|400|d4|500|d5", { "100@d1", "200@d2", "300@d3", "400@d4", "500@d5" } },
        { "20000 pending|2026-12-24|45000 paid|2026-12-20", { "20000 pending@2026-12-24", "45000 paid@2026-12-20" } },
        { "100|d1|200", { "100@d1" } },
        { "Failed", {} },
        { "Failed: unknown device|a|b|c", {} },
        { "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A new scene for each case, so rows shown by one answer cannot pass for rows shown by the
        // next.
        HistoryScene fresh;
        fresh.build();
        fresh.openScreen();
        const auto mark = fresh.logMark();
        fresh.answer("Trans.php", c.body);
        EXPECT_EQ(fresh.shown(), c.rows);
        // The item list is filled for failures too. It holds one item more than there are bars, so
        // the empty body leaves a single item and the long failure text leaves four.
        EXPECT_EQ(fresh.history->TransList.size(), std::count(c.body.begin(), c.body.end(), '|') + 1u);
        auto lines = fresh.logSince(mark);
        // The frame's own line of the body, then the counts and the text.
        ASSERT_GE(lines.size(), 4u);
        // Both counts stay 5 for every body, the empty one included, so they do not depend on the
        // answer.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
            (std::vector<std::string> { "5", "5", c.body }));
    }
}

TEST_F(TransactionTest, AnOddItemAndRowsTheScreenLacksAreSkippedWithALogLine)
{
    // Three rows meet an answer of five full pairs and one odd amount. The first three pairs are
    // shown, and the fourth and fifth each log that they have no row, which makes the two lines
    // counted below.
    build({ 1, 0, 2 });
    openScreen();
    auto mark = logMark();
    answer("Trans.php", "100|d1|200|d2|300|d3|400|d4|500|d5|600");
    EXPECT_EQ(shown(), (std::vector<std::string> { "100@d1", "200@d2", "300@d3" }));
    auto lines = logSince(mark);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("has no row") != std::string::npos; }),
        2);

    // A second scene with the usual five rows, so the only thing left over is the amount without a
    // date.
    HistoryScene odd;
    odd.build();
    odd.openScreen();
    mark = odd.logMark();
    odd.answer("Trans.php", "100|d1|200");
    lines = odd.logSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Trans.php: the last item \"200\" has no date; not shown"),
        lines.end());
}

// Here the labels are siblings of the panels rather than their children, so the hierarchy does not
// tell which label belongs to which row.
TEST_F(TransactionTest, LabelsLaidOverTheirRowInsteadOfInsideItAreBoundByPlace)
{
    screen = &scene.createObject("TransactionScreen");
    history = &screen->addComponent<Transaction>();
    // All labels first, bottom row first; the panels after them, top row last.
    std::vector<engine::Label*> amounts(2), dates(2);
    // Building the bottom row first means that a pairing by creation order would put the first
    // answer pair into row 1.
    for (int number : { 1, 0 }) {
        for (const char* tag : { "pointT", "dateT" }) {
            engine::GameObject& object = screen->createChild(std::string(tag) + std::to_string(number));
            object.setTag(tag);
            object.layout.position = { std::string(tag) == "pointT" ? -250.f : 250.f, 300.f - 300.f * number };
            object.layout.size = { 200, 80 };
            (std::string(tag) == "pointT" ? amounts : dates)[static_cast<std::size_t>(number)]
                = &object.addComponent<engine::Label>();
        }
    }
    std::vector<engine::GameObject*> panels(2);
    for (int number : { 1, 0 }) {
        engine::GameObject& panel = screen->createChild("Panel" + std::to_string(number));
        panel.setTag("Trans");
        // The panel shares its y with its two labels: 300 for row 0 and 0 for row 1. At 200 high
        // the panels do not overlap, so each label lies over one panel only.
        panel.layout.position = { 0, 300.f - 300.f * number };
        panel.layout.size = { 900, 200 };
        panels[static_cast<std::size_t>(number)] = &panel;
    }
    // The screen is left active in this test, so the first frame after the load starts it and
    // sends the request.
    scene.load();
    frame();
    answer("Trans.php", "100|d1|200|d2");
    EXPECT_EQ(amounts[0]->text, "100");
    EXPECT_EQ(dates[0]->text, "d1");
    EXPECT_EQ(amounts[1]->text, "200");
    EXPECT_EQ(dates[1]->text, "d2");
    EXPECT_TRUE(panels[0]->activeSelf());
    EXPECT_TRUE(panels[1]->activeSelf());
}

TEST_F(TransactionTest, AFailedRequestLeavesTheRowsHidden)
{
    build();
    openScreen();
    http.fail(last("Trans.php"), "Cannot connect to destination host");
    frame();
    EXPECT_TRUE(shown().empty());
    // A failed request leaves no items at all, unlike an empty answer, which leaves one empty
    // item.
    EXPECT_TRUE(history->TransList.empty());
}

} // namespace
} // namespace promotion_test
