#pragma once

#include "engine/Component.h"

#include <string>
#include <vector>

namespace engine {
class GameObject;
struct Label;
} // namespace engine

// The withdrawal history screen: up to five rows of an amount and a date, as
// the backend lists them. The rows are found by tag when the screen starts;
// the history is asked for then, and again each time the screen is shown.
class Transaction : public engine::Component {
public:
    static inline Transaction* T = nullptr;

    // Row i is TransPanel[i] with PointLabel[i] and DateLabel[i].
    std::vector<engine::GameObject*> TransPanel;
    std::vector<engine::Label*> PointLabel;
    std::vector<engine::Label*> DateLabel;
    // The items of the last answer.
    std::vector<std::string> TransList;

    static constexpr int kRows = 5;

    // Fills the rows from the whole answer text: items separated by "|", read
    // as amount and date pairs.
    void ShowTransactions(const std::string& s);

protected:
    void awake() override;
    void start() override;
    void onEnable() override;
    void onDestroy() override;

private:
    void askForHistory();
    bool asked_ = false;
    void collectRows();
    void fillRow(std::size_t row, const std::string& amount, const std::string& date);
};
