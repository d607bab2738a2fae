#include "app/wallet/Transaction.h"

#include "app/backend/AnswerReading.h"
#include "app/backend/Web.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "engine/ui/Layout.h"

#include <algorithm>

namespace {

constexpr const char* kRowTag = "Trans";
constexpr const char* kAmountTag = "pointT";
constexpr const char* kDateTag = "dateT";

engine::Vec2 canvasCentre(const engine::GameObject& object)
{
    // Canvas coordinates make objects under different parents comparable.
    return engine::ui::objectToCanvas(object).apply(engine::ui::localRect(object).centre());
}

// The row a label belongs to: the row panel it lies in, or else the one
// whose rectangle holds its centre (a label laid over its row, not inside it).
engine::GameObject* rowOf(const engine::GameObject& label, const std::vector<engine::GameObject*>& rows)
{
    for (const engine::GameObject* up = label.parent(); up; up = up->parent()) {
        auto found = std::find(rows.begin(), rows.end(), up);
        if (found != rows.end())
            return *found;
    }
    const engine::Vec2 centre = canvasCentre(label);
    // The rows arrive sorted, so where rectangles overlap the upper row gets the label.
    for (engine::GameObject* row : rows) {
        if (engine::ui::containsCanvasPoint(*row, centre))
            return row;
    }
    return nullptr;
}

} // namespace

void Transaction::awake()
{
    T = this;
    Web::screens.transactions.set(this, [this](const std::string& body) { ShowTransactions(body); });
}

void Transaction::onDestroy()
{
    Web::screens.transactions.clear(this);
    if (T == this)
        T = nullptr;
}

void Transaction::start()
{
    collectRows();
    askForHistory();
    for (std::size_t i = 0; i < TransPanel.size() && i < kRows; ++i)
        TransPanel[i]->setActive(false);
}

// A withdrawal made since the last visit is in the list when the screen
// opens again. The first showing is the start hook's.
void Transaction::onEnable()
{
    if (asked_)
        askForHistory();
}

void Transaction::askForHistory()
{
    asked_ = true;
    if (Web::w)
        Web::w->TransFetch();
    else
        log().info("Transaction: Web is missing; the history is not asked for");
}

// Whatever order the tag lookup gives, row i is the i-th row panel from the
// top of the screen, and its labels are the tagged ones that belong to it.
void Transaction::collectRows()
{
    std::vector<engine::GameObject*> rows = scene().findAllWithTag(kRowTag);
    std::stable_sort(rows.begin(), rows.end(), [](const engine::GameObject* a, const engine::GameObject* b) {
        const engine::Vec2 pa = canvasCentre(*a);
        const engine::Vec2 pb = canvasCentre(*b);
        // A larger y is higher on the canvas; rows at equal height go left to right.
        return pa.y != pb.y ? pa.y > pb.y : pa.x < pb.x;
    });

    TransPanel = rows;
    // Null entries hold the places, so index i means the same row in all three vectors.
    PointLabel.assign(rows.size(), nullptr);
    DateLabel.assign(rows.size(), nullptr);
    const std::pair<const char*, std::vector<engine::Label*>*> kinds[] = {
        { kAmountTag, &PointLabel },
        { kDateTag, &DateLabel },
    };
    for (const auto& [tag, labels] : kinds) {
        for (engine::GameObject* object : scene().findAllWithTag(tag)) {
            auto* label = object->getComponent<engine::Label>();
            engine::GameObject* row = label ? rowOf(*object, rows) : nullptr;
            if (!row) {
                log().info(std::string("Transaction: ") + object->name() + " (" + tag + ") belongs to no row; left out");
                continue;
            }
            const auto index = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), row) - rows.begin());
            // The first label found for a row keeps its place.
            if ((*labels)[index]) {
                log().info(std::string("Transaction: a second ") + tag + " label in " + row->name() + "; left out");
                continue;
            }
            (*labels)[index] = label;
        }
    }
}

void Transaction::ShowTransactions(const std::string& s)
{
    log().info(std::to_string(PointLabel.size()));
    log().info(std::to_string(DateLabel.size()));
    log().info(s);
    TransList = splitOn(s, '|');

    // More than ten items fill just the five rows: of 12 items, 0 to 9 are shown. This path does
    // not look for "Failed".
    if (TransList.size() > 2 * kRows) {
        for (std::size_t row = 0; row < kRows; ++row)
            fillRow(row, TransList[2 * row], TransList[2 * row + 1]);
        return;
    }
    // front() needs at least one item in the list. A failure answer leaves the rows as they were.
    if (containsText(TransList.front(), "Failed"))
        return;
    // Integer division drops an unpaired item: 5 items give 2 pairs, and the fifth is logged
    // below.
    const std::size_t pairs = TransList.size() / 2;
    for (std::size_t row = 0; row < pairs; ++row)
        fillRow(row, TransList[2 * row], TransList[2 * row + 1]);
    if (TransList.size() % 2 != 0)
        log().info("Trans.php: the last item \"" + TransList.back() + "\" has no date; not shown");
}

void Transaction::fillRow(std::size_t row, const std::string& amount, const std::string& date)
{
    // Each index is checked before its use, and all three parts before any is written, so no row
    // appears half filled.
    if (row >= TransPanel.size() || !TransPanel[row] || row >= PointLabel.size() || !PointLabel[row]
        || row >= DateLabel.size() || !DateLabel[row]) {
        log().info("Trans.php: the screen has no row " + std::to_string(row) + " with both labels; skipped");
        return;
    }
    PointLabel[row]->text = amount;
    DateLabel[row]->text = date;
    TransPanel[row]->setActive(true);
}
