#include "app/activities/ScratchWin.h"

#include "app/activities/Eraser.h"
#include "app/activities/PrizeBand.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/ui/Layout.h"
#include "protocol/Endpoints.h"

#include <algorithm>
#include <string>

// The erasers sit at the top level of the scene, outside this screen, so they
// follow the screen by hand: hidden with it, shown again with it.
void ScratchWin::onEnable()
{
    for (engine::GameObject* eraser : Erasers)
        eraser->setActive(true);
}

void ScratchWin::onDisable()
{
    for (engine::GameObject* eraser : Erasers)
        eraser->setActive(false);
}

void ScratchWin::makeCardReadyForScratch()
{
    // The last card's turn store is unanswered: the turns left may be stale,
    // and a new card now could be a turn the player no longer has.
    if (Web::w && Web::w->requestOutstanding(protocol::endpoint::kScratchStore))
        return;
    stopAllTasks();
    waittoReady = {};
    isPressed = false;
    clearErasers();
    Prize = drawPrize();
    if (winLabel)
        winLabel->text = std::to_string(Prize);
    if (!waiting())
        waittoReady = startTask(WaitTimer());
}

int ScratchWin::drawPrize()
{
    switch (prizeBandFor(GameManager::GM ? GameManager::GM->MyGameCoin : 0.0f)) {
    case PrizeBand::Token:
        return kPrizes[static_cast<std::size_t>(random().intRange(6, 7))];
    case PrizeBand::Nothing:
        return 0;
    case PrizeBand::Full:
        break;
    }
    return kPrizes[static_cast<std::size_t>(random().intRange(0, static_cast<int>(kPrizes.size())))];
}

void ScratchWin::ScratchOff()
{
    canScratch = false;
}

engine::Task ScratchWin::WaitTimer()
{
    if (WaitPanel)
        WaitPanel->setActive(true);
    if (ScratchPanel)
        ScratchPanel->setActive(true);
    co_await engine::WaitSeconds { kCoverSeconds };
    if (WaitPanel)
        WaitPanel->setActive(false);
    co_await engine::WaitSeconds { kReadySeconds };
    canScratch = true;
    waittoReady = {};
}

engine::Task ScratchWin::PrizeWait()
{
    co_await engine::WaitSeconds { kPrizeWaitSeconds };
    WonPoint();
    waittoReady = {};
}

void ScratchWin::WonPoint()
{
    canScratch = false;
    if (ScratchPanel)
        ScratchPanel->setActive(false);
    if (winPanelLabel)
        winPanelLabel->text = std::to_string(Prize);
    if (WinPanel)
        WinPanel->setActive(true);
    if (Web::w) {
        Web::w->StoreCoin(Prize);
        Web::w->ScratchDataStore();
    }
}

void ScratchWin::update()
{
    const GameManager* gm = GameManager::GM;
    if (!gm)
        return;
    if (TotalCoin)
        TotalCoin->text = coinText(gm->MyGameCoin);
    if (chanceLeft)
        chanceLeft->text = std::to_string(gm->ScratchTurnLeft) + " Chances Left";

    if (gm->ScratchTurnLeft <= 0) {
        if (limitPanel)
            limitPanel->setActive(true);
        canScratch = false;
        clearErasers();
    }

    if (!canScratch)
        return;
    const engine::Input& in = input();
    if (in.pointerDown())
        isPressed = true;
    if (in.pointerUp())
        isPressed = false;
    if (!isPressed || in.screenWidth() <= 0 || in.screenHeight() <= 0) {
        lastRub_.reset();
        return;
    }
    placeEraser(engine::ui::Letterbox::fit(in.screenWidth(), in.screenHeight()).windowToCanvas(in.pointerPosition()));
    if (Erasers.size() > kErasersToWin && !waiting())
        waittoReady = startTask(PrizeWait());
}

void ScratchWin::placeEraser(engine::Vec2 at)
{
    if (!eraserTemplate)
        return;
    engine::GameObject& eraser = scene().clone(*eraserTemplate, nullptr);
    // The template is kept hidden so that it never shows as a stray rub.
    eraser.setActive(true);
    eraser.layout.position = at;
    eraser.layout.rotationZ = 0;
    Eraser* rub = eraser.getComponent<Eraser>();
    if (!rub)
        rub = &eraser.addComponent<Eraser>();
    rub->depth = kEraserDepth;
    // Joined to the rub of the frame before while the pointer stays down,
    // so that a fast swipe leaves a path, not a row of separate holes.
    if (auto* cutter = eraser.getComponent<engine::Cutter>())
        cutter->from = lastRub_;
    lastRub_ = at;
    Erasers.push_back(&eraser);
}

void ScratchWin::clearErasers()
{
    for (engine::GameObject* eraser : Erasers)
        scene().destroy(*eraser);
    Erasers.clear();
    lastRub_.reset();
}
