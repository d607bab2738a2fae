#pragma once

#include <string>

namespace platform::ads {

enum class ShowResult { Failed, Skipped, Finished };

// Receives the video-ad service's callbacks, on the main thread. Every
// listener hears every placement.
class VideoAdListener {
public:
    virtual void OnVideoAdsReady(const std::string& placement) = 0;
    virtual void OnVideoAdsDidStart(const std::string& placement) = 0;
    virtual void OnVideoAdsDidError(const std::string& message) = 0;
    virtual void OnVideoAdsDidFinish(const std::string& placement, ShowResult result) = 0;

protected:
    ~VideoAdListener() = default;
};

// A video-ad service: placements by name under a game id.
class VideoAdService {
public:
    virtual ~VideoAdService() = default;

    virtual void addListener(VideoAdListener* listener) = 0;
    virtual void removeListener(VideoAdListener* listener) = 0;
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool isReady(const std::string& placement) = 0;
    virtual void show(const std::string& placement) = 0;
};

} // namespace platform::ads
