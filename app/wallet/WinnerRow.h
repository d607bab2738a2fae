#pragma once

#include "engine/Component.h"

#include <string>
#include <vector>

namespace engine {
struct Label;
}

// One row of the winners list: a name, a mobile number with its last five
// digits hidden and an amount, all drawn at random when the row starts. Rows
// are copies of a template; each copy fills its own labels.
class WinnerRow : public engine::Cloneable<WinnerRow> {
public:
    static constexpr int kUserNames = 496;
    static constexpr int kFirstNumbers = 12;
    static constexpr int kSecondNumbers = 15;
    static constexpr int kLowestAmount = 500;
    static constexpr int kAmountLimit = 9000; // never reached

    engine::Label* Name = nullptr;
    engine::Label* Number = nullptr;
    engine::Label* Amt = nullptr;

    // Built when the row is made, every row its own copies.
    std::vector<std::string> MixFirstNumberList;
    std::vector<std::string> MixSecondNumberList;
    std::vector<std::string> UserNameList;

    WinnerRow();

protected:
    void awake() override;
    void start() override;

private:
    // Where the labels lie under the row, so a copy finds its own.
    std::string namePath_, numberPath_, amtPath_;
    bool nameKnown_ = false, numberKnown_ = false, amtKnown_ = false;
};
