#include "app/home/EarnMorePanel.h"

#include "app/backend/AnswerReading.h"
#include "app/backend/Web.h"
#include "app/home/TaskCard.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "platform/device/Device.h"

void EarnMorePanel::awake()
{
    e = this;
    Web::screens.taskValues.set(
        this, [this](const std::string& body, const std::string& link) { getDataAfterFetch(body, link); });
}

void EarnMorePanel::onDestroy()
{
    Web::screens.taskValues.clear(this);
    if (e == this)
        e = nullptr;
}

void EarnMorePanel::start()
{
    buildCards();
}

void EarnMorePanel::buildCards()
{
    if (!Web::w || Web::w->dataLinks.empty()) {
        log().info("EarnMorePanel: the banners have not arrived; no cards");
        return;
    }
    if (!cardTemplate || !parent) {
        log().info("EarnMorePanel: no card template or container; no cards");
        return;
    }
    const std::vector<std::string> links = Web::w->dataLinks;
    // Testing i + 1 keeps the link's index in range: five entries give pairs at 0 and 2, and the
    // lone entry 4 is left out.
    for (std::size_t i = 0; i + 1 < links.size(); i += 2) {
        engine::GameObject& copy = scene().clone(*cardTemplate, parent);
        // The template may wait hidden in the scene; its copies are the list.
        copy.setActive(true);
        auto* card = copy.getComponent<TaskCard>();
        if (!card) {
            log().info("EarnMorePanel: the card template has no TaskCard; no cards");
            // Every further copy would lack the TaskCard too, so this one is removed and the loop
            // ends.
            scene().destroy(copy);
            return;
        }
        card->loadImageNow(links[i]);
        card->openLink = links[i + 1];
        card->myIndex = count;
        ++count;
        cards_.push_back(card);
    }
    // A picture without its link would open nothing when tapped.
    if (links.size() % 2 != 0)
        log().info("bannersRefer.php: the last picture " + links.back() + " has no link; no card for it");
}

void EarnMorePanel::getDataAfterFetch(const std::string& s, const std::string& link)
{
    // An answer that yields no number ends here: no panel, no link and no reward.
    const auto allowed = readIntegerAnswer(log(), "fetchValues.php", s);
    if (!allowed)
        return;
    if (*allowed <= 0) {
        if (limitPanel)
            limitPanel->setActive(true);
        return;
    }
    if (auto* device = scene().service<platform::Device>())
        device->openUrl(link);
    if (!Web::w) {
        log().info("EarnMorePanel: Web is missing; the reward cannot be paid");
        return;
    }
    Web::w->startTask(CheckWAitTimer());
}

engine::Task EarnMorePanel::CheckWAitTimer()
{
    co_await engine::WaitSeconds { kRewardWaitSeconds };
    // Web and the panel are both looked up after the wait, since either may have gone during it.
    if (Web::w)
        Web::w->StoreCoin(kReward);
    // Only while the panel is open: a closed panel would show it on its next
    // opening, long after the reward.
    if (e && e->winPanel && e->gameObject().activeInHierarchy())
        e->winPanel->setActive(true);
}

void EarnMorePanel::tapCard(int n)
{
    for (TaskCard* card : cards_) {
        if (card->myIndex != n)
            continue;
        // Clicking the button runs all its handlers, as a real tap does; only a card without a
        // button is called directly.
        if (auto* button = card->getComponent<engine::Button>())
            button->click();
        else
            card->ontap();
        return;
    }
    log().info("EarnMorePanel: there is no card " + std::to_string(n));
}
