/*
 * Takes one picture from address to widget in a single coroutine: download, status check,
 * decoding, hand-over of the texture. A step that fails logs and ends the task, so target is
 * touched only by the last line.
 */
#include "app/home/PictureDownload.h"

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "platform/http/HttpClient.h"
#include "platform/image/TextureDecoder.h"

namespace {

// The smallest HTTP status that is an error.
constexpr long kFirstErrorStatus = 400;

} // namespace

// url is taken by value because the coroutine needs its own copy across the wait; a reference
// could outlive the caller's string. owner and target are only borrowed and must still exist when
// the download resumes.
engine::Task downloadPicture(engine::Component& owner, std::string url, engine::RawImage* target)
{
    auto* http = owner.scene().service<platform::HttpClient>();
    if (!http) {
        owner.log().info("No HTTP client: the picture " + url + " is not downloaded");
        co_return;
    }
    const platform::HttpResponse response = co_await http->download(url);
    if (response.connectionError) {
        owner.log().info(response.error);
        co_return;
    }
    // Unlike the backend's answers, an error page is no picture.
    if (response.status >= kFirstErrorStatus) {
        owner.log().info("The requested URL returned error: " + std::to_string(response.status));
        co_return;
    }
    auto* decoder = owner.scene().service<platform::TextureDecoder>();
    if (!decoder) {
        owner.log().info("No picture decoder: the picture " + url + " is not shown");
        co_return;
    }
    platform::DecodedTexture decoded = decoder->decode(response.body);
    if (!decoded.ok()) {
        owner.log().info(decoded.error);
        co_return;
    }
    // With a null target the picture is still fetched and decoded, then dropped.
    if (target)
        target->texture = std::move(decoded.texture);
}
