#pragma once

#include "engine/Component.h"
#include "platform/ads/VideoAdService.h"

#include <string>

// What the two users of the video-ad service share: the service's listener
// callbacks (only a failed finish is noted; nothing pays) and leaving the
// service when the component goes.
class VideoAdsComponent : public engine::Component, public platform::ads::VideoAdListener {
public:
    static constexpr const char* kNotReady = "Rewarded video is not ready at the moment! Please try again later!";
    static constexpr const char* kDidNotFinish = "The ad did not finish due to an error.";

    std::string gameId;
    std::string mySurfacingId;
    bool testMode = false;

    void OnVideoAdsReady(const std::string& placement) override;
    void OnVideoAdsDidStart(const std::string& placement) override;
    void OnVideoAdsDidError(const std::string& message) override;
    void OnVideoAdsDidFinish(const std::string& placement, platform::ads::ShowResult result) override;

protected:
    platform::ads::VideoAdService* service() const;
    // Listens to the service and initialises it with gameId.
    void joinService();
    // Shows mySurfacingId when ready, with an impression report.
    void showWhenReady();
    void onDestroy() override;
};
