#include "platform/sdl/SceneRenderer.h"

#include "platform/sdl/RendererPixels.h"

#include "engine/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace platform::sdl {

std::optional<SDL_Rect> SceneRenderer::changedArea()
{
    // Only a list of the same length lines up op for op; anything else (an
    // object shown or hidden) is drawn whole.
    if (ops_.size() != drawn_.size() || box_.windowWidth != drawnWidth_ || box_.windowHeight != drawnHeight_)
        return std::nullopt;
    SDL_Rect area { 0, 0, 0, 0 };
    turningOnly_ = true;
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        const Op& now = ops_[i];
        const Op& before = drawn_[i];
        if (now == before)
            continue;
        turningOnly_ = turningOnly_ && now.turned && before.turned;
        // A cover being rubbed changes where the finger went, not all over.
        if (now.cover && now.cover == before.cover) {
            Op same = before;
            same.version = now.version;
            std::optional<SDL_Rect> rubbed = now.cover->changedSince(before.version);
            if (same == now && rubbed && now.cover->width > 0 && now.cover->height > 0) {
                const float sx = now.target.w / static_cast<float>(now.cover->width);
                const float sy = now.target.h / static_cast<float>(now.cover->height);
                const int x0 = static_cast<int>(std::floor(now.target.x + static_cast<float>(rubbed->x) * sx)) - 2;
                const int y0 = static_cast<int>(std::floor(now.target.y + static_cast<float>(rubbed->y) * sy)) - 2;
                const int x1
                    = static_cast<int>(std::ceil(now.target.x + static_cast<float>(rubbed->x + rubbed->w) * sx)) + 2;
                const int y1
                    = static_cast<int>(std::ceil(now.target.y + static_cast<float>(rubbed->y + rubbed->h) * sy)) + 2;
                area = unite(area, { x0, y0, x1 - x0, y1 - y0 });
                continue;
            }
        }
        area = unite(area, boundsOf(now.target, now.angle));
        area = unite(area, boundsOf(before.target, before.angle));
    }
    SDL_Rect window { 0, 0, box_.windowWidth, box_.windowHeight };
    SDL_Rect clipped;
    if (!SDL_IntersectRect(&area, &window, &clipped))
        return SDL_Rect { 0, 0, 0, 0 };
    return clipped;
}

namespace {

std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

std::uint64_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Composites are kept up to this many bytes: a turning ring's phases fit.
constexpr std::size_t kCompositeBudget = 24u << 20;
// How many of the latest changed areas are remembered, to spot one that
// comes back: more than a turning picture's phases.
constexpr std::size_t kRecentAreas = 48;
// Frames a kept drawing must have gone unshown before it makes room: more
// than a turning picture has phases.
constexpr std::uint64_t kCompositeRest = 20;

} // namespace

std::vector<SceneRenderer::Op> SceneRenderer::opsTouching(const SDL_Rect& area) const
{
    std::vector<Op> touching;
    for (const Op& op : ops_) {
        SDL_Rect bounds = boundsOf(op.target, op.angle);
        if (SDL_HasIntersection(&bounds, &area))
            touching.push_back(op);
    }
    return touching;
}

bool SceneRenderer::copyComposite(const SDL_Rect& area, const std::vector<Op>& touching)
{
    for (Composite& composite : composites_) {
        if (!SDL_RectEquals(&composite.area, &area) || composite.ops != touching)
            continue;
        composite.lastSeen = generation_;
        SDL_RenderCopy(renderer_, composite.texture, nullptr, &area);
        return true;
    }
    return false;
}

void SceneRenderer::keepComposite(const SDL_Rect& area, std::vector<Op> touching, std::uint64_t signature)
{
    // Only an area seen before is kept, or one where only turning pictures
    // changed (they turn through a few phases): most other changes (a
    // rubbed cover, a counting balance) never come back, and reading pixels
    // back costs.
    const bool seen
        = turningOnly_ || std::find(recentAreas_.begin(), recentAreas_.end(), signature) != recentAreas_.end();
    recentAreas_.push_back(signature);
    if (recentAreas_.size() > kRecentAreas)
        recentAreas_.pop_front();
    const std::size_t bytes = static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h) * 4;
    if (!seen || bytes > kCompositeBudget / 4)
        return;
    // Room is made from drawings not shown for a while; ones in use stay:
    // a cycle of phases larger than the budget then keeps what fits instead
    // of pushing out each drawing just before it comes back.
    while (compositeBytes_ + bytes > kCompositeBudget) {
        auto oldest = std::min_element(composites_.begin(), composites_.end(),
            [](const Composite& a, const Composite& b) { return a.lastSeen < b.lastSeen; });
        if (oldest == composites_.end() || oldest->lastSeen + kCompositeRest > generation_)
            return;
        forgetComposite(static_cast<std::size_t>(oldest - composites_.begin()));
    }
    std::vector<std::uint8_t> pixels(bytes);
    if (SDL_RenderReadPixels(renderer_, &area, PictureSet::kTextureFormat, pixels.data(), area.w * 4) != 0)
        return;
    SDL_Texture* texture
        = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_STATIC, area.w, area.h);
    if (!texture)
        return;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), area.w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    composites_.push_back({ area, std::move(touching), texture, generation_ });
    compositeBytes_ += bytes;
}

void SceneRenderer::forgetComposite(std::size_t index)
{
    Composite& composite = composites_[index];
    compositeBytes_ -= static_cast<std::size_t>(composite.area.w) * static_cast<std::size_t>(composite.area.h) * 4;
    SDL_DestroyTexture(composite.texture);
    composites_.erase(composites_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool SceneRenderer::covers(const Op& op, const SDL_Rect& area) const
{
    if (op.angle != 0 || op.colour.a != 255 || op.clip.w || op.radial.reach > 0)
        return false;
    if (op.target.x > static_cast<float>(area.x) || op.target.y > static_cast<float>(area.y)
        || op.target.x + op.target.w < static_cast<float>(area.x + area.w)
        || op.target.y + op.target.h < static_cast<float>(area.y + area.h))
        return false;
    if (op.texture == pictures_.white())
        return true;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    return op.turned && SDL_GetTextureBlendMode(op.texture, &blend) == 0 && blend == SDL_BLENDMODE_NONE;
}

void SceneRenderer::drawOp(const Op& op, const std::optional<SDL_Rect>& wanted)
{
    if (op.texture == pictures_.white() && op.angle == 0 && op.colour.a < 255 && canWriteWindow()) {
        dimWindow(op, wanted);
        return;
    }
    if (op.texture == pictures_.white() && op.angle == 0) {
        // A plain rectangle (a panel, a dim layer) is a fill: SDL's
        // software renderer blends a colour far faster than a tinted
        // texture.
        SDL_SetRenderDrawBlendMode(renderer_, op.colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, op.colour.r, op.colour.g, op.colour.b, op.colour.a);
        SDL_RenderFillRectF(renderer_, &op.target);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return;
    }
    if (op.spun) {
        writeSpun(op, wanted);
        return;
    }
    const bool white = op.colour.r == 255 && op.colour.g == 255 && op.colour.b == 255 && op.colour.a == 255;
    if (op.runs && op.angle == 0 && white && canWriteWindow()) {
        writeTurned(op, wanted);
        return;
    }
    SDL_SetTextureColorMod(op.texture, op.colour.r, op.colour.g, op.colour.b);
    SDL_SetTextureAlphaMod(op.texture, op.colour.a);
    if (op.radial.reach > 0 && op.angle == 0) {
        drawRadial(op, wanted);
        return;
    }
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(op.texture, &blend);
    // An opaque copy drawn faded (a disabled button) must blend after all.
    const bool fadeOpaque = blend == SDL_BLENDMODE_NONE && op.colour.a < 255;
    if (fadeOpaque)
        SDL_SetTextureBlendMode(op.texture, SDL_BLENDMODE_BLEND);
    SDL_RenderCopyExF(
        renderer_, op.texture, op.source.w ? &op.source : nullptr, &op.target, op.angle, nullptr, SDL_FLIP_NONE);
    if (fadeOpaque)
        SDL_SetTextureBlendMode(op.texture, SDL_BLENDMODE_NONE);
}

namespace {

// What is left of a rectangle outside another: up to four pieces.
void subtract(const SDL_Rect& from, const SDL_Rect& hole, std::vector<SDL_Rect>& out)
{
    SDL_Rect overlap;
    if (!SDL_IntersectRect(&from, &hole, &overlap)) {
        out.push_back(from);
        return;
    }
    if (overlap.y > from.y)
        out.push_back({ from.x, from.y, from.w, overlap.y - from.y });
    if (overlap.y + overlap.h < from.y + from.h)
        out.push_back({ from.x, overlap.y + overlap.h, from.w, from.y + from.h - overlap.y - overlap.h });
    if (overlap.x > from.x)
        out.push_back({ from.x, overlap.y, overlap.x - from.x, overlap.h });
    if (overlap.x + overlap.w < from.x + from.w)
        out.push_back({ overlap.x + overlap.w, overlap.y, from.x + from.w - overlap.x - overlap.w, overlap.h });
}

} // namespace

std::vector<SDL_Rect> SceneRenderer::visibleChanges() const
{
    // Opaque upright ops that stayed as they were, and the whole window
    // pixels they cover.
    struct Occluder {
        std::size_t index;
        SDL_Rect rect;
    };
    std::vector<Occluder> occluders;
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        const Op& op = ops_[i];
        if (!(op == drawn_[i]) || op.angle != 0 || op.colour.a != 255 || op.clip.w || op.radial.reach > 0)
            continue;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        const bool opaque = op.texture == pictures_.white()
            || (op.turned && SDL_GetTextureBlendMode(op.texture, &blend) == 0 && blend == SDL_BLENDMODE_NONE);
        const int x0 = static_cast<int>(std::ceil(op.target.x)), y0 = static_cast<int>(std::ceil(op.target.y));
        const int x1 = static_cast<int>(std::floor(op.target.x + op.target.w)),
                  y1 = static_cast<int>(std::floor(op.target.y + op.target.h));
        if (opaque && x1 - x0 >= 64 && y1 - y0 >= 64)
            occluders.push_back({ i, { x0, y0, x1 - x0, y1 - y0 } });
    }
    std::vector<SDL_Rect> parts;
    const SDL_Rect window { 0, 0, box_.windowWidth, box_.windowHeight };
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        if (ops_[i] == drawn_[i])
            continue;
        std::vector<SDL_Rect> pieces { boundsOf(ops_[i].target, ops_[i].angle),
            boundsOf(drawn_[i].target, drawn_[i].angle) };
        for (const Occluder& over : occluders) {
            if (over.index <= i)
                continue;
            std::vector<SDL_Rect> left;
            for (const SDL_Rect& piece : pieces)
                subtract(piece, over.rect, left);
            pieces = std::move(left);
        }
        for (SDL_Rect piece : pieces)
            if (SDL_IntersectRect(&piece, &window, &piece))
                parts.push_back(piece);
    }
    // Overlapping parts become one, so that nothing is drawn twice.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < parts.size() && !merged; ++a)
            for (std::size_t b = a + 1; b < parts.size() && !merged; ++b)
                if (SDL_HasIntersection(&parts[a], &parts[b])) {
                    SDL_UnionRect(&parts[a], &parts[b], &parts[a]);
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                }
    }
    return parts;
}

std::optional<SDL_Rect> SceneRenderer::hiddenUnder(std::size_t index, const Op& op) const
{
    constexpr float kLeast = 64; // smaller squares are not worth the extra draws
    const SDL_Rect bounds = boundsOf(op.target, op.angle);
    for (std::size_t later = index + 1; later < ops_.size(); ++later) {
        const Op& over = ops_[later];
        if (over.radial.solid < kLeast || over.colour.a != 255 || over.clip.w)
            continue;
        const float half = over.radial.solid / std::sqrt(2.f) - 1;
        const SDL_Rect square { static_cast<int>(std::ceil(over.radial.cx - half)),
            static_cast<int>(std::ceil(over.radial.cy - half)), static_cast<int>(2 * half) - 1,
            static_cast<int>(2 * half) - 1 };
        if (SDL_HasIntersection(&square, &bounds))
            return square;
    }
    return std::nullopt;
}

void SceneRenderer::drawArea(const std::optional<SDL_Rect>& area)
{
    // A turning wheel changes a part of the screen: the rest stays as drawn.
    if (area)
        SDL_RenderSetClipRect(renderer_, &*area);
    // What lies under an opaque op that covers the whole area (a screen's
    // background) is not drawn at all.
    const SDL_Rect everything = area.value_or(SDL_Rect { 0, 0, box_.windowWidth, box_.windowHeight });
    std::size_t first = 0;
    for (std::size_t i = ops_.size(); i-- > 0;) {
        if (covers(ops_[i], everything)) {
            first = i;
            break;
        }
    }
    if (first == 0 && !(ops_.size() > 0 && covers(ops_[0], everything))) {
        SDL_SetRenderDrawColor(renderer_, 18, 18, 24, 255);
        if (area)
            SDL_RenderFillRect(renderer_, &*area);
        else
            SDL_RenderClear(renderer_);
        // The canvas itself, between the letterbox bars.
        SDL_FRect canvas { box_.offsetX, box_.offsetY, engine::Canvas::kWidth * box_.scale,
            engine::Canvas::kHeight * box_.scale };
        SDL_SetRenderDrawColor(renderer_, 238, 240, 246, 255);
        SDL_RenderFillRectF(renderer_, &canvas);
    }
    // The clip in force: the changed area, narrowed per op to its mask's.
    std::optional<SDL_Rect> applied = area;
    for (std::size_t index = first; index < ops_.size(); ++index) {
        const Op& op = ops_[index];
        if (area) {
            SDL_Rect bounds = boundsOf(op.target, op.angle);
            if (!SDL_HasIntersection(&bounds, &*area))
                continue;
        }
        std::optional<SDL_Rect> wanted = area;
        if (op.clip.w) {
            SDL_Rect both = op.clip;
            if (area && !SDL_IntersectRect(&op.clip, &*area, &both))
                continue;
            wanted = both;
        }
        if (wanted.has_value() != applied.has_value() || (wanted && !SDL_RectEquals(&*wanted, &*applied))) {
            SDL_RenderSetClipRect(renderer_, wanted ? &*wanted : nullptr);
            applied = wanted;
        }
        // Inside the square within an opaque round picture drawn later (a
        // wheel's face) nothing of this op would show.
        if (const std::optional<SDL_Rect> hidden = hiddenUnder(index, op)) {
            const SDL_Rect around = wanted.value_or(SDL_Rect { 0, 0, box_.windowWidth, box_.windowHeight });
            std::vector<SDL_Rect> parts;
            subtract(around, *hidden, parts);
            for (const SDL_Rect& part : parts) {
                SDL_RenderSetClipRect(renderer_, &part);
                drawOp(op, part);
            }
            SDL_RenderSetClipRect(renderer_, wanted ? &*wanted : nullptr);
            continue;
        }
        drawOp(op, wanted);
    }
    if (applied)
        SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneRenderer::draw(bool keepUnchanged)
{
    std::optional<SDL_Rect> area = keepUnchanged ? changedArea() : std::nullopt;
    lastArea_ = area.value_or(SDL_Rect { 0, 0, box_.windowWidth, box_.windowHeight });
    lastCopied_ = false;
    // Kept drawings are of one window size.
    if (box_.windowWidth != drawnWidth_ || box_.windowHeight != drawnHeight_)
        while (!composites_.empty())
            forgetComposite(composites_.size() - 1);
    if (area && (area->w <= 0 || area->h <= 0)) {
        drawn_ = ops_;
        return;
    }
    // Changes under something opaque that stays (an ad's card over a
    // turning wheel) show only around it: just those parts are drawn.
    if (area) {
        std::vector<SDL_Rect> parts = visibleChanges();
        long long partsArea = 0;
        for (const SDL_Rect& part : parts)
            partsArea += static_cast<long long>(part.w) * part.h;
        if (partsArea * 10 < static_cast<long long>(area->w) * area->h * 7) {
            for (const SDL_Rect& part : parts)
                drawArea(part);
            lastArea_ = parts.empty() ? SDL_Rect { 0, 0, 0, 0 } : parts.front();
            drawn_ = ops_;
            return;
        }
    }
    // The same area showing the same ops as once before: what was drawn
    // then is what would be drawn now.
    std::vector<Op> touching;
    std::uint64_t signature = 0;
    if (area && cacheTurned_) {
        touching = opsTouching(*area);
        if (copyComposite(*area, touching)) {
            lastCopied_ = true;
            drawn_ = ops_;
            return;
        }
        signature
            = mix(mix(mix(mix(signature, static_cast<std::uint64_t>(area->x)), static_cast<std::uint64_t>(area->y)),
                      static_cast<std::uint64_t>(area->w)),
                static_cast<std::uint64_t>(area->h));
        for (const Op& op : touching) {
            signature = mix(signature, reinterpret_cast<std::uintptr_t>(op.texture));
            signature = mix(signature, op.version);
            for (float v : { op.target.x, op.target.y, op.target.w, op.target.h, op.angle })
                signature = mix(signature, bitsOf(v));
            for (int v :
                { op.source.x, op.source.y, op.source.w, op.source.h, op.clip.x, op.clip.y, op.clip.w, op.clip.h })
                signature = mix(signature, static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
            signature = mix(signature,
                (std::uint64_t { op.colour.r } << 24) | (std::uint64_t { op.colour.g } << 16)
                    | (std::uint64_t { op.colour.b } << 8) | op.colour.a);
        }
    }
    drawArea(area);
    if (area && cacheTurned_)
        keepComposite(*area, std::move(touching), signature);
    drawn_ = ops_;
    drawnWidth_ = box_.windowWidth;
    drawnHeight_ = box_.windowHeight;
}

} // namespace platform::sdl
