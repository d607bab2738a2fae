#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "engine/Vec2.h"
#include "engine/Widgets.h"

#include <array>
#include <optional>
#include <vector>

// The scratch card. A card's prize is drawn when it is prepared; the player
// rubs the cover away, one eraser per frame in which the pointer is held, and
// once more than 300 erasers are placed the prize is paid after 6 s. What the
// erasers uncover is not looked at: rubbing is counted, not measured.
class ScratchWin : public engine::Component {
public:
    engine::Label* TotalCoin = nullptr;
    engine::GameObject* WaitPanel = nullptr;
    engine::GameObject* eraserTemplate = nullptr;
    bool isPressed = false;
    int Prize = 0;
    engine::Label* winLabel = nullptr;
    engine::GameObject* ScratchPanel = nullptr;
    engine::GameObject* WinPanel = nullptr;
    engine::Label* winPanelLabel = nullptr;
    std::vector<engine::GameObject*> Erasers;
    bool canScratch = false;
    engine::TaskHandle waittoReady;
    engine::Label* chanceLeft = nullptr;
    engine::GameObject* limitPanel = nullptr;

    static constexpr std::array<int, 7> kPrizes { 10, 11, 12, 13, 14, 15, 1 };
    static constexpr std::size_t kErasersToWin = 300; // the card pays at the first eraser beyond this
    static constexpr float kEraserDepth = 25;
    static constexpr double kCoverSeconds = 2;
    static constexpr double kReadySeconds = 1;
    static constexpr double kPrizeWaitSeconds = 6;

    void makeCardReadyForScratch();
    void ScratchOff();
    void WonPoint();

    engine::Task WaitTimer();
    engine::Task PrizeWait();

protected:
    void update() override;
    void onEnable() override;
    void onDisable() override;

private:
    int drawPrize();
    void placeEraser(engine::Vec2 at);
    void clearErasers();
    bool waiting() const { return isRunning(waittoReady); }

    // Where the last rub of an unbroken stroke was placed, in canvas units.
    std::optional<engine::Vec2> lastRub_;
};
