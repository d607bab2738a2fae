/*
 * Draws a picture with holes rubbed through it by erasers, keeping for each object the scaled
 * pixels, an uncut copy and a texture. cover() turns the erasers into strokes in cover pixels,
 * cuts those not yet applied, uploads the touched part and hands the texture to piece(). Each
 * upload takes a new version from serial_ and records the rectangle it changed, which
 * changedSince() uses to tell how far an earlier version differs.
 */
#include "platform/sdl/SceneRenderer.h"

#include "platform/sdl/RendererPixels.h"

#include "engine/GameObject.h"
#include "engine/draw/Stroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace platform::sdl {

using engine::Color;
using engine::GameObject;
using engine::ui::Rect;
using engine::ui::Transform;

// Follows the change records from the newest back, uniting their rectangles until one starts at
// the asked version. With records 5 to 8 and 8 to 9, asking since 5 unites both and since 8 takes
// only the last. No value means the chain does not reach that version, because its record was
// dropped or the texture was rebuilt.
std::optional<SDL_Rect> SceneRenderer::Cover::changedSince(std::uint64_t since) const
{
    if (since == version)
        return SDL_Rect { 0, 0, 0, 0 };
    SDL_Rect area { 0, 0, 0, 0 };
    std::uint64_t reached = version;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        if (it->to != reached)
            return std::nullopt;
        area = unite(area, it->touched);
        reached = it->from;
        if (reached == since)
            return area;
    }
    return std::nullopt;
}

void SceneRenderer::cover(
    const std::string& name, const GameObject& object, const Rect& local, const Transform& toCanvas, Color colour)
{
    const engine::draw::Bitmap* base = pictures_.bitmap(name);
    if (!base) {
        picture(name, local, toCanvas, colour);
        return;
    }
    // Kept at the size it is drawn, the same whole pixels piece() gives an
    // upright rectangle: drawn with no stretching, and a rub changes only
    // the window pixels under it.
    const engine::Vec2 centre = box_.canvasToWindow(toCanvas.apply(local.centre()));
    const float drawnW = local.width * box_.scale, drawnH = local.height * box_.scale;
    // The size is the difference of the two rounded edges, so it depends on position: a width of
    // 10.4 gives 11 pixels from 0.3 but 10 from 0.
    const int W
        = std::max(1, static_cast<int>(std::round(centre.x - drawnW / 2 + drawnW) - std::round(centre.x - drawnW / 2)));
    const int H
        = std::max(1, static_cast<int>(std::round(centre.y - drawnH / 2 + drawnH) - std::round(centre.y - drawnH / 2)));
    Cover& state = covers_[&object];
    state.lastSeen = generation_;
    // A rebuild also forgets the applied strokes, so all current ones are cut again below. After a
    // failed upload the texture stays null and the next call retries.
    if (!state.texture || state.width != W || state.height != H) {
        SDL_DestroyTexture(state.texture);
        state = Cover {};
        state.lastSeen = generation_;
        state.texture = PictureSet::upload(renderer_, W, H, nullptr, SDL_TEXTUREACCESS_STATIC);
        if (!state.texture)
            return;
        state.width = W;
        state.height = H;
        state.whole = scaledPixels(*base, W, H);
        state.pixels = state.whole;
        PictureSet::update(state.texture, { 0, 0, W, H }, state.pixels.data(), W * 4);
        state.version = ++serial_;
    }

    // Every cutter over the cover, in cover pixels (y down).
    auto toCover = [&](engine::Vec2 canvas) {
        engine::Vec2 p = toCanvas.applyInverse(canvas);
        return engine::Vec2 { (p.x - local.left) / local.width * static_cast<float>(W),
            (local.top() - p.y) / local.height * static_cast<float>(H) };
    };
    std::map<const GameObject*, Stroke> current;
    for (const Eraser& eraser : erasers_) {
        Stroke stroke { toCover(eraser.from), toCover(eraser.centre),
            { eraser.radii.x / local.width * static_cast<float>(W),
                eraser.radii.y / local.height * static_cast<float>(H) } };
        // The reach counts the stroke's length to both sides of its end, so this test may keep a
        // stroke that misses the cover but drops none that touches it.
        const float reachX = stroke.radii.x + std::abs(stroke.to.x - stroke.from.x);
        const float reachY = stroke.radii.y + std::abs(stroke.to.y - stroke.from.y);
        if (stroke.to.x + reachX < 0 || stroke.to.y + reachY < 0 || stroke.to.x - reachX > static_cast<float>(W)
            || stroke.to.y - reachY > static_cast<float>(H))
            continue;
        current[eraser.object] = stroke;
    }
    // Cutters only ever add holes, until a new card takes them away (or the
    // cover moves): then the cover is whole again.
    bool reset = std::any_of(state.applied.begin(), state.applied.end(), [&](const auto& item) {
        // One hole cannot be filled alone: if an applied stroke moved or left the cover, all
        // pixels are restored and every current stroke is cut again.
        auto it = current.find(item.first);
        return it == current.end() || !(it->second == item.second);
    });
    bool changed = reset;
    if (reset) {
        state.pixels = state.whole;
        state.applied.clear();
    }
    SDL_Rect touched { 0, 0, 0, 0 };
    for (const auto& [eraser, stroke] : current) {
        if (!state.applied.emplace(eraser, stroke).second)
            continue;
        changed = true;
        engine::draw::eraseStroke(state.pixels, W, H, stroke.from, stroke.to, stroke.radii);
        const float x0 = std::min(stroke.from.x, stroke.to.x) - stroke.radii.x,
                    x1 = std::max(stroke.from.x, stroke.to.x) + stroke.radii.x;
        const float y0 = std::min(stroke.from.y, stroke.to.y) - stroke.radii.y,
                    y1 = std::max(stroke.from.y, stroke.to.y) + stroke.radii.y;
        // Leaves a margin for soft or rounded edges: a stroke from 10.4 to 20.6 gives start 9 and
        // width 14, columns 9 to 22.
        touched = unite(touched,
            { static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                static_cast<int>(std::ceil(x1 - x0)) + 3, static_cast<int>(std::ceil(y1 - y0)) + 3 });
    }
    if (changed) {
        // Only the rubbed part goes up again, unless the cover was renewed.
        const SDL_Rect whole { 0, 0, W, H };
        SDL_Rect part;
        if (reset || !SDL_IntersectRect(&touched, &whole, &part))
            part = whole;
        PictureSet::update(state.texture, part,
            state.pixels.data()
                + (static_cast<std::size_t>(part.y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(part.x))
                    * 4,
            W * 4);
        const std::uint64_t from = state.version;
        state.version = ++serial_;
        // Versions come from a shared counter and may skip numbers, so each record names both its
        // ends.
        state.changes.push_back({ from, state.version, part });
        if (state.changes.size() > 32)
            state.changes.pop_front();
    }
    // Its pixels change while rubbed: no copy of it is kept.
    changing_ = true;
    piece(state.texture, nullptr, local, toCanvas, colour, state.version);
    changing_ = false;
    // piece() may have added no op, so the last one is checked before it is tied to this cover.
    if (!ops_.empty() && ops_.back().texture == state.texture)
        ops_.back().cover = &state;
}

} // namespace platform::sdl
