#pragma once

#include "engine/Component.h"
#include "engine/Task.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {
struct RawImage;
}

// One promotion card of the earn-more panel: a picture and the link it
// opens. A tap asks the backend whether the task may still be done; the
// panel handles the answer. Cards are copies of a template; the card binds
// its own button, and a copy rebinds it to itself.
class TaskCard : public engine::Cloneable<TaskCard> {
public:
    // The card's picture; a copy uses the raw image at the same place in it.
    engine::RawImage* myImage = nullptr;
    std::string openLink;
    std::int32_t myIndex = 0;

    void loadImageNow(const std::string& url);
    engine::Task DownloadImage(std::string url);
    // What the card's button calls.
    void ontap();

protected:
    void awake() override;

private:
    std::string imagePath_;
    bool imageKnown_ = false;
    // Which of the button's handlers is this card's, once bound.
    std::size_t handlerSlot_ = 0;
    bool bound_ = false;
};
