#pragma once

#include "engine/Component.h"
#include "engine/Task.h"

#include <string>

namespace engine {
struct RawImage;
}

// The top banner of the home screen: a picture downloaded from the address
// that the top-banner answer names.
class loadRawImage : public engine::Component {
public:
    static inline loadRawImage* l = nullptr;

    // The banner picture; the raw image on this object when the scene sets
    // none.
    engine::RawImage* myImage = nullptr;

    // Starts downloading the picture at url into the banner.
    void loadImageNow(const std::string& url);

    engine::Task DownloadImage(std::string url);

protected:
    void awake() override;
    void onDestroy() override;
};
