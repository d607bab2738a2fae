/*
 * Starts a picture download into myImage whenever the top-banner answer delivers an address,
 * through a handler registered from awake to onDestroy.
 */
#include "app/home/loadRawImage.h"

#include "app/backend/Web.h"
#include "app/home/PictureDownload.h"

#include "engine/GameObject.h"
#include "engine/Widgets.h"

void loadRawImage::awake()
{
    l = this;
    Web::screens.topBannerImage.set(this, [this](const std::string& url) { loadImageNow(url); });
    if (!myImage)
        myImage = getComponent<engine::RawImage>();
}

void loadRawImage::onDestroy()
{
    Web::screens.topBannerImage.clear(this);
    if (l == this)
        l = nullptr;
}

void loadRawImage::loadImageNow(const std::string& url)
{
    startTask(DownloadImage(url));
}

engine::Task loadRawImage::DownloadImage(std::string url)
{
    // Not a coroutine itself: it returns downloadPicture's task, which loadImageNow starts.
    return downloadPicture(*this, std::move(url), myImage);
}
