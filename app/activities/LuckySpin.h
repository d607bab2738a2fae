#pragma once

#include "app/activities/WheelScreen.h"
#include "protocol/Endpoints.h"

#include <array>

// The lucky wheel stops on a random segment, but what it pays depends only on
// how many lucky spins this screen object has made: the 3rd, 6th, 7th, 18th
// and 20th pay, the rest pay nothing. The count is never stored, so it starts
// again whenever the screen is created anew.
class LuckySpin : public WheelScreen {
public:
    static inline LuckySpin* l = nullptr;

    int count = 0;

    // Spins counted from 0 that pay.
    static constexpr std::array<int, 5> kLuckyCounts { 2, 5, 6, 17, 19 };
    static constexpr int kLuckyPrize = 50;
    static constexpr int kTokenPrize = 1;

    void SpinPrize() override;

protected:
    void awake() override;
    void onDestroy() override;
    int turnsLeft() const override;
    int chooseSegment() override;
    std::string_view turnStoreFile() const override { return protocol::endpoint::kLuckySpin; }
};
