#pragma once

namespace engine {
class GameObject;
}
class EarnMorePanel;
class Transaction;
class WinnerList;
struct AppSceneContext;

// The withdrawal history, the earn-more panel with its promotion cards and
// the winners list, each a screen of its own opened from the home screen.
struct PromotionScreens {
    engine::GameObject* transactionScreen = nullptr;
    engine::GameObject* earnMoreScreen = nullptr;
    engine::GameObject* winnerListScreen = nullptr;

    Transaction* transaction = nullptr;
    EarnMorePanel* earnMore = nullptr;
    WinnerList* winnerList = nullptr;
};

// Builds the three screens (hidden) with context.addScreen, their buttons on
// the home screen, and registers their operations: "ActivityScreens"
// OpenTransaction, OpenEarnMorePanel and OpenWinnerList, and the controllers'
// own under their class names ("EarnMorePanel" tapCard N, ...).
void buildPromotionScreens(AppSceneContext& context, PromotionScreens& out);
