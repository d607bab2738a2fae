// The winners list: ten generated rows, each filling its own labels.

#include "tests/app/home/PromotionFixture.h"

#include "app/wallet/WinnerList.h"
#include "app/wallet/WinnerRow.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace promotion_test {
namespace {

// The row is made without a scene or a game object, so the lists must be there from construction
// on and not wait for a start.
TEST(WinnerRowLists, TheBuiltInListsAreExactlyAsGiven)
{
    WinnerRow row;
    EXPECT_EQ(row.MixFirstNumberList, (std::vector<std::string> { "998", "823", "745", "693", "923", "953", "884",
                                          "723", "799", "820", "999", "881" }));
    EXPECT_EQ(row.MixSecondNumberList, (std::vector<std::string> { "99", "23", "45", "63", "67", "25", "34", "12",
                                           "59", "50", "69", "11", "19", "29", "41" }));
    ASSERT_EQ(row.UserNameList.size(), 496u);
    // A set drops repeats, so an equal size proves that no name occurs twice.
    EXPECT_EQ(std::set<std::string>(row.UserNameList.begin(), row.UserNameList.end()).size(), 496u);
    for (const auto& name : row.UserNameList) {
        SCOPED_TRACE(name);
        ASSERT_GE(name.size(), 2u);
        ASSERT_LE(name.size(), 11u);
        // The cast matters because the character functions are undefined for negative values,
        // which a plain char may hold.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0])));
        EXPECT_TRUE(std::all_of(name.begin() + 1, name.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); }));
    }
}

class WinnerListTest : public ::testing::Test, public PromotionScene {
protected:
    void SetUp() override
    {
        screen = &scene.createObject("WinnerListScreen");
        list = &screen->addComponent<WinnerList>();
        container = &screen->createChild("Rows");
        // A child that is there beforehand shows that the list appends: the heading stays at index
        // 0 and the made rows take 1 to 10.
        container->createChild("Heading");
        engine::GameObject& row = screen->createChild("RowTemplate");
        templateRow = &row.addComponent<WinnerRow>();
        templateRow->Name = &row.createChild("Name").addComponent<engine::Label>();
        templateRow->Number = &row.createChild("Number").addComponent<engine::Label>();
        // The amount label sits one level deeper than the other two, so a copied row must find its
        // own labels below its direct children as well.
        engine::GameObject& amount = row.createChild("AmountBox");
        templateRow->Amt = &amount.createChild("Amt").addComponent<engine::Label>();
        // The template is inactive while the made rows must be active, so the list has to switch
        // its copies on. The template's own name label must also stay empty.
        row.setActive(false);
        list->parent = container;
        list->rowTemplate = &row;
        // The references above are set before the load, and the list starts only once a test
        // activates the screen.
        screen->setActive(false);
        scene.load();
    }

    engine::GameObject* screen = nullptr;
    WinnerList* list = nullptr;
    engine::GameObject* container = nullptr;
    WinnerRow* templateRow = nullptr;
};

TEST_F(WinnerListTest, TenRowsAfterWhatTheListHeldEachWithItsOwnDraws)
{
    screen->setActive(true);
    // The list starts in this frame, its new rows before their first tick.
    frame();
    frame();
    ASSERT_EQ(container->children().size(), 11u);
    EXPECT_EQ(container->children().front()->name(), "Heading");
    std::set<std::string> amounts;
    for (std::size_t i = 1; i < 11; ++i) {
        engine::GameObject* row = container->children()[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(row->activeInHierarchy());
        auto* winner = row->getComponent<WinnerRow>();
        ASSERT_NE(winner, nullptr);
        // Its own labels, not the template's.
        ASSERT_EQ(winner->Name, row->findChild("Name")->getComponent<engine::Label>());
        ASSERT_EQ(winner->Amt, row->findChild("Amt")->getComponent<engine::Label>());
        const auto& names = winner->UserNameList;
        EXPECT_NE(std::find(names.begin(), names.end(), winner->Name->text), names.end());

        const std::string& number = winner->Number->text;
        // Three digits from the first list, two from the second and five x characters, for example
        // "998" and "99" giving "99899xxxxx".
        ASSERT_EQ(number.size(), 10u);
        const auto& first = winner->MixFirstNumberList;
        const auto& second = winner->MixSecondNumberList;
        EXPECT_NE(std::find(first.begin(), first.end(), number.substr(0, 3)), first.end());
        EXPECT_NE(std::find(second.begin(), second.end(), number.substr(3, 2)), second.end());
        EXPECT_EQ(number.substr(5), "xxxxx");

        const int amount = std::stoi(winner->Amt->text);
        // stoi stops at the first character it cannot read, so "500.5" would pass as 500. Turning
        // the number back into text catches that, and leading zeros too.
        EXPECT_EQ(std::to_string(amount), winner->Amt->text);
        EXPECT_GE(amount, 500);
        // The upper bound is exclusive, so 8999 is the largest amount allowed.
        EXPECT_LT(amount, 9000);
        amounts.insert(winner->Amt->text);
    }
    // Ten equal amounts would mean that the rows share one draw.
    EXPECT_GT(amounts.size(), 1u);
    EXPECT_EQ(templateRow->Name->text, "");
    // Made once: showing the list again adds none.
    screen->setActive(false);
    screen->setActive(true);
    frame();
    // Still the heading and ten rows.
    EXPECT_EQ(container->children().size(), 11u);
}

} // namespace
} // namespace promotion_test
