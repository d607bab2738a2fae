/*
 * Pins down the order in which a scene calls its components' hooks, and how objects are cloned,
 * destroyed and found. Most tests attach a recorder to some objects, drive the scene by loading
 * it, running frames and switching objects on or off, then compare the journal with the expected
 * list. One journal is shared by all recorders of a test, so it shows the order across objects as
 * well as within one. Nothing ticks between frames, which lets a test tell immediate hooks from
 * those that wait for the next frame.
 */
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::GameObject;
using engine::Scene;

// Records every hook it gets into a shared journal as "name:hook".
class Recorder : public engine::Cloneable<Recorder> {
public:
    // The journal is borrowed, not owned. The tests declare it before the scene, so it is
    // destroyed after the scene and its recorders. A cloned recorder keeps the pointer and the
    // label, and its entries look like those of its template.
    Recorder(std::vector<std::string>* journal, std::string label) : journal_(journal), label_(std::move(label)) { }

    std::vector<std::string>* journal_;
    std::string label_;

protected:
    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
    void onApplicationFocus(bool focus) override { note(focus ? "focus" : "blur"); }

private:
    void note(const char* hook) { journal_->push_back(label_ + ":" + hook); }
};

// Picks out one label's hooks in order and strips the prefix: for "h", the line "h:awake" gives
// "awake". The colon is part of the match, so a label that merely begins with the same letters is
// not taken.
std::vector<std::string> only(const std::vector<std::string>& journal, const std::string& label)
{
    std::vector<std::string> out;
    for (const auto& line : journal) {
        if (line.rfind(label + ":", 0) == 0)
            out.push_back(line.substr(label.size() + 1));
    }
    return out;
}

using Hooks = std::vector<std::string>;

TEST(Lifecycle, LoadRunsCreationHooksOfAllThenStartsOfShownThenFocus)
{
    std::vector<std::string> journal;
    Scene scene;
    auto& a = scene.createObject("a");
    a.addComponent<Recorder>(&journal, "a");
    auto& hidden = scene.createObject("hidden");
    hidden.addComponent<Recorder>(&journal, "h");
    hidden.setActive(false);
    // The child is created after the hidden object but belongs to the first root, so a depth-first
    // walk reaches it second.
    auto& child = scene.createObject("child", &a);
    child.addComponent<Recorder>(&journal, "c");

    scene.load();
    // Every creation hook comes before any start hook, hidden objects included,
    // in scene order (depth first).
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ((Hooks { journal[0], journal[1], journal[2] }), (Hooks { "a:awake", "c:awake", "h:awake" }));
    // Loading ends with the focus hook and includes no update; the first tick belongs to the first
    // frame.
    EXPECT_EQ(only(journal, "a"), (Hooks { "awake", "enable", "start", "focus" }));
    EXPECT_EQ(only(journal, "c"), (Hooks { "awake", "enable", "start", "focus" }));
    EXPECT_EQ(only(journal, "h"), (Hooks { "awake" }));

    scene.frame(0.1);
    EXPECT_EQ(only(journal, "h"), (Hooks { "awake" }));

    // First shown: enable at once, start just before its first tick.
    hidden.setActive(true);
    // No frame has run since the object was shown, so start and update must still be absent.
    EXPECT_EQ(only(journal, "h"), (Hooks { "awake", "enable" }));
    scene.frame(0.1);
    EXPECT_EQ(only(journal, "h"), (Hooks { "awake", "enable", "start", "update" }));

    // Hidden again and shown again: no second start.
    hidden.setActive(false);
    scene.frame(0.1);
    hidden.setActive(true);
    scene.frame(0.1);
    EXPECT_EQ(only(journal, "h"), (Hooks { "awake", "enable", "start", "update", "disable", "enable", "update" }));
}

TEST(Lifecycle, FocusChangesReachShownComponentsOnly)
{
    std::vector<std::string> journal;
    Scene scene;
    scene.createObject("a").addComponent<Recorder>(&journal, "a");
    auto& hidden = scene.createObject("h");
    hidden.addComponent<Recorder>(&journal, "h");
    hidden.setActive(false);
    scene.load();
    scene.setFocus(false);
    scene.setFocus(true);
    // The first focus comes from loading, the blur and the second focus from the two calls above.
    EXPECT_EQ(only(journal, "a"), (Hooks { "awake", "enable", "start", "focus", "blur", "focus" }));
    EXPECT_EQ(only(journal, "h"), (Hooks { "awake" }));
}

TEST(Lifecycle, HidingAParentDisablesItsSubtree)
{
    std::vector<std::string> journal;
    Scene scene;
    auto& parent = scene.createObject("p");
    auto& child = scene.createObject("c", &parent);
    child.addComponent<Recorder>(&journal, "c");
    scene.load();
    parent.setActive(false);
    // The child itself was never switched off; it counts as inactive because its parent is.
    EXPECT_FALSE(child.activeInHierarchy());
    scene.frame(0.1);
    parent.setActive(true);
    scene.frame(0.1);
    // The frame run while the parent was hidden adds nothing, so the only update comes from the
    // last frame. Start ran during loading and is not repeated.
    EXPECT_EQ(only(journal, "c"), (Hooks { "awake", "enable", "start", "focus", "disable", "enable", "update" }));
}

TEST(Lifecycle, CloneUnderParentCopiesComponentsAndRunsCreationAtOnce)
{
    std::vector<std::string> journal;
    Scene scene;
    auto& board = scene.createObject("board");
    auto& tmpl = scene.createObject("tile");
    tmpl.setTag("cell");
    tmpl.layout.size = { 30, 30 };
    tmpl.addComponent<Recorder>(&journal, "t");
    tmpl.addComponent<engine::Image>().picture = "snake/empty";
    scene.createObject("mark", &tmpl).addComponent<engine::Label>().text = "x";
    // The template is hidden before loading, so it never gets enabled or ticked, and what the
    // journal holds after the clear comes from the copy.
    tmpl.setActive(false);
    scene.load();
    journal.clear();

    GameObject& copy = scene.clone(tmpl, &board);
    copy.setActive(true);
    EXPECT_EQ(copy.parent(), &board);
    EXPECT_EQ(copy.name(), "tile");
    EXPECT_EQ(copy.tag(), "cell");
    EXPECT_EQ(copy.layout.size, (engine::Vec2 { 30, 30 }));
    ASSERT_NE(copy.getComponent<engine::Image>(), nullptr);
    // The copy must have a picture component of its own, or changing one tile would change them
    // all.
    EXPECT_NE(copy.getComponent<engine::Image>(), tmpl.getComponent<engine::Image>());
    EXPECT_EQ(copy.getComponent<engine::Image>()->picture, "snake/empty");
    ASSERT_EQ(copy.children().size(), 1u);
    EXPECT_EQ(copy.findChild("mark")->getComponent<engine::Label>()->text, "x");
    // No frame has run yet: creation and enabling happen within the calls above, while start waits
    // for the next frame.
    EXPECT_EQ(journal, (Hooks { "t:awake", "t:enable" }));

    scene.frame(0.1);
    EXPECT_EQ(journal, (Hooks { "t:awake", "t:enable", "t:start", "t:update" }));
    // The board comes first in scene order, and with it the copy.
    EXPECT_EQ(scene.findAllWithTag("cell"), (std::vector<GameObject*> { &copy, &tmpl }));
}

TEST(Lifecycle, DestroyHappensAtTheEndOfTheFrame)
{
    std::vector<std::string> journal;
    Scene scene;
    auto& doomed = scene.createObject("doomed");
    doomed.addComponent<Recorder>(&journal, "d");
    scene.createObject("kid", &doomed).addComponent<Recorder>(&journal, "k");
    scene.load();
    scene.destroy(doomed);
    // Lookups stop finding the object at once, although its disable and destroy hooks have yet to
    // run.
    EXPECT_EQ(scene.find("doomed"), nullptr);
    scene.frame(0.1);
    // No tick once destroyed; the hooks run as the frame ends.
    EXPECT_EQ(only(journal, "d"), (Hooks { "awake", "enable", "start", "focus", "disable", "destroy" }));
    EXPECT_EQ(only(journal, "k"), (Hooks { "awake", "enable", "start", "focus", "disable", "destroy" }));
    EXPECT_TRUE(scene.roots().empty());
    scene.frame(0.1);
    // Still the same six entries, so the destroy hooks ran just once.
    EXPECT_EQ(only(journal, "d").size(), 6u);
}

TEST(Lifecycle, FindByNameAndTagInSceneOrder)
{
    Scene scene;
    auto& first = scene.createObject("root1");
    auto& deep = scene.createObject("row", &first);
    deep.setTag("Trans");
    // Being hidden does not take an object out of the searches: this one is still found below, by
    // name and by tag.
    deep.setActive(false);
    auto& second = scene.createObject("root2");
    auto& other = scene.createObject("row", &second);
    other.setTag("Trans");
    scene.load();
    // Two objects share the name, and the one that comes first in scene order wins.
    EXPECT_EQ(scene.find("row"), &deep);
    EXPECT_EQ(scene.findWithTag("Trans"), &deep);
    EXPECT_EQ(scene.findAllWithTag("Trans"), (std::vector<GameObject*> { &deep, &other }));
    EXPECT_EQ(first.findChild("row"), &deep);
    EXPECT_EQ(scene.find("nothing"), nullptr);
}

TEST(Lifecycle, NonCloneableComponentMakesCloneFail)
{
    // Deriving straight from Component, without Cloneable, leaves the scene no way to copy it, and
    // cloning must say so with an exception instead of dropping the component.
    struct Plain : engine::Component { };
    Scene scene;
    auto& object = scene.createObject("o");
    object.addComponent<Plain>();
    scene.load();
    EXPECT_THROW(scene.clone(object, nullptr), std::logic_error);
}

} // namespace
