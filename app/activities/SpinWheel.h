#pragma once

#include "app/activities/WheelScreen.h"
#include "protocol/Endpoints.h"

#include <array>

// The everyday wheel: the segment on which it stops decides the prize.
class SpinWheel : public WheelScreen {
public:
    static inline SpinWheel* s = nullptr;

    // Prize of each segment, in the order of SpinAngles.
    static constexpr std::array<int, 10> kPrizes { 5, 10, 15, 18, 20, 22, 25, 30, 5, 0 };

    // The prize of the segment whose centre lies at this angle; 0 for any
    // other angle.
    static int prizeAtAngle(float degrees);

    void SpinPrize() override;

protected:
    void awake() override;
    void onDestroy() override;
    int turnsLeft() const override;
    int chooseSegment() override;
    std::string_view turnStoreFile() const override { return protocol::endpoint::kSpinStore; }
};
