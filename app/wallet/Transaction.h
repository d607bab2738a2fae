#pragma once

#include "engine/Component.h"

#include <string>

// The withdrawal history screen. Declared here with what the history answer
// reaches; the rows are built with that screen.
class Transaction : public engine::Component {
public:
    static inline Transaction* T = nullptr;

    // Fills the rows from the whole answer text. Empty until the history
    // screen is built.
    virtual void ShowTransactions(const std::string& /*s*/) { }

protected:
    void awake() override { T = this; }
    void onDestroy() override
    {
        if (T == this)
            T = nullptr;
    }
};
