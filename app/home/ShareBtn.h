#pragma once

#include "engine/Component.h"

// Lets any button start the home screen's share flow.
class ShareBtn : public engine::Component {
public:
    void Share();
};
