#include "platform/sdl/SceneRenderer.h"

#include "engine/Canvas.h"
#include "engine/Scene.h"
#include "engine/draw/Stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform::sdl {

using engine::Color;
using engine::GameObject;
using engine::ui::Rect;
using engine::ui::Transform;

namespace {

Uint8 channel(float v)
{
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

SDL_Color toSdl(Color c)
{
    return { channel(c.r), channel(c.g), channel(c.b), channel(c.a) };
}

template <class T>
T* enabled(const GameObject& object)
{
    T* component = object.getComponent<T>();
    return component && component->enabled() ? component : nullptr;
}


} // namespace

bool SceneRenderer::Op::operator==(const Op& o) const
{
    return texture == o.texture && source.x == o.source.x && source.y == o.source.y && source.w == o.source.w
        && source.h == o.source.h && target.x == o.target.x && target.y == o.target.y && target.w == o.target.w
        && target.h == o.target.h && angle == o.angle && colour.r == o.colour.r && colour.g == o.colour.g
        && colour.b == o.colour.b && colour.a == o.colour.a && version == o.version && clip.x == o.clip.x
        && clip.y == o.clip.y && clip.w == o.clip.w && clip.h == o.clip.h && cover == o.cover;
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, Fonts& fonts, PictureSet& pictures)
    : renderer_(renderer)
    , fonts_(fonts)
    , pictures_(pictures)
{
}

SceneRenderer::~SceneRenderer()
{
    for (auto& [object, cover] : covers_)
        SDL_DestroyTexture(cover.texture);
    for (auto& [key, raw] : raws_)
        SDL_DestroyTexture(raw.texture);
    for (auto& [key, copy] : turned_)
        SDL_DestroyTexture(copy.texture);
    for (Composite& composite : composites_)
        SDL_DestroyTexture(composite.texture);
    for (SpunSlot& slot : spun_)
        SDL_DestroyTexture(slot.texture);
}

bool SceneRenderer::prepare(engine::Scene& scene, int outputWidth, int outputHeight)
{
    ++generation_;
    box_ = engine::ui::Letterbox::fit(outputWidth, outputHeight);
    ops_.clear();
    spunUsed_ = 0;
    pressDown_ = 0;
    erasers_.clear();
    clip_ = {};
    pictures_.useRegistry(&scene.pictures());
    for (GameObject* root : scene.roots())
        collectErasers(*root);
    for (GameObject* root : scene.roots())
        visit(*root);
    forgetUnused();
    fonts_.endGeneration();
    return !(ops_ == drawn_ && outputWidth == drawnWidth_ && outputHeight == drawnHeight_);
}

namespace {

// The window pixels an op can touch: its rectangle turned about its centre.
SDL_Rect boundsOf(const SDL_FRect& target, float angle)
{
    const float radians = angle * 3.14159265f / 180.f;
    const float c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const float w = target.w * c + target.h * s, h = target.w * s + target.h * c;
    const float cx = target.x + target.w / 2, cy = target.y + target.h / 2;
    const int x0 = static_cast<int>(std::floor(cx - w / 2)) - 2, y0 = static_cast<int>(std::floor(cy - h / 2)) - 2;
    const int x1 = static_cast<int>(std::ceil(cx + w / 2)) + 2, y1 = static_cast<int>(std::ceil(cy + h / 2)) + 2;
    return { x0, y0, x1 - x0, y1 - y0 };
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b)
{
    if (a.w <= 0 || a.h <= 0)
        return b;
    SDL_Rect out;
    SDL_UnionRect(&a, &b, &out);
    return out;
}

} // namespace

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
                const int x1 = static_cast<int>(std::ceil(now.target.x + static_cast<float>(rubbed->x + rubbed->w) * sx)) + 2;
                const int y1 = static_cast<int>(std::ceil(now.target.y + static_cast<float>(rubbed->y + rubbed->h) * sy)) + 2;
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
    const bool seen = turningOnly_ || std::find(recentAreas_.begin(), recentAreas_.end(), signature) != recentAreas_.end();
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
    SDL_Texture* texture = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_STATIC, area.w, area.h);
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
    SDL_RenderCopyExF(renderer_, op.texture, op.source.w ? &op.source : nullptr, &op.target, op.angle, nullptr,
        SDL_FLIP_NONE);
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
        const int x1 = static_cast<int>(std::floor(op.target.x + op.target.w)), y1 = static_cast<int>(std::floor(op.target.y + op.target.h));
        if (opaque && x1 - x0 >= 64 && y1 - y0 >= 64)
            occluders.push_back({ i, { x0, y0, x1 - x0, y1 - y0 } });
    }
    std::vector<SDL_Rect> parts;
    const SDL_Rect window { 0, 0, box_.windowWidth, box_.windowHeight };
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        if (ops_[i] == drawn_[i])
            continue;
        std::vector<SDL_Rect> pieces { boundsOf(ops_[i].target, ops_[i].angle), boundsOf(drawn_[i].target, drawn_[i].angle) };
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
        const SDL_Rect square { static_cast<int>(std::ceil(over.radial.cx - half)), static_cast<int>(std::ceil(over.radial.cy - half)),
            static_cast<int>(2 * half) - 1, static_cast<int>(2 * half) - 1 };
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
        SDL_FRect canvas { box_.offsetX, box_.offsetY, engine::Canvas::kWidth * box_.scale, engine::Canvas::kHeight * box_.scale };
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
        signature = mix(mix(mix(mix(signature, static_cast<std::uint64_t>(area->x)), static_cast<std::uint64_t>(area->y)),
                            static_cast<std::uint64_t>(area->w)),
            static_cast<std::uint64_t>(area->h));
        for (const Op& op : touching) {
            signature = mix(signature, reinterpret_cast<std::uintptr_t>(op.texture));
            signature = mix(signature, op.version);
            for (float v : { op.target.x, op.target.y, op.target.w, op.target.h, op.angle })
                signature = mix(signature, bitsOf(v));
            for (int v : { op.source.x, op.source.y, op.source.w, op.source.h, op.clip.x, op.clip.y, op.clip.w, op.clip.h })
                signature = mix(signature, static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
            signature = mix(signature, (std::uint64_t { op.colour.r } << 24) | (std::uint64_t { op.colour.g } << 16)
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

void SceneRenderer::collectErasers(GameObject& object)
{
    if (!object.activeSelf() || object.destroyed())
        return;
    if (auto* cutter = enabled<engine::Cutter>(object)) {
        Transform toCanvas = engine::ui::objectToCanvas(object);
        Rect local = engine::ui::localRect(object);
        engine::Vec2 centre = toCanvas.apply(local.centre());
        erasers_.push_back({ &object, centre, { local.width / 2, local.height / 2 }, cutter->from.value_or(centre) });
    }
    for (GameObject* child : object.children())
        collectErasers(*child);
}

void SceneRenderer::visit(GameObject& object)
{
    if (!object.activeSelf() || object.destroyed())
        return;
    // A held button sinks a little with its caption, besides its darker
    // shade: the finger feels it go down.
    const float outerPress = pressDown_;
    if (auto* button = enabled<engine::Button>(object); button && button->pressed && button->interactable)
        pressDown_ += kPressDepth;
    drawObject(object);
    const SDL_Rect outer = clip_;
    if (enabled<engine::RectMask>(object)) {
        const Rect local = engine::ui::localRect(object);
        const Transform toCanvas = engine::ui::objectToCanvas(object);
        const engine::Vec2 a = box_.canvasToWindow(toCanvas.apply({ local.left, local.top() }));
        const engine::Vec2 b = box_.canvasToWindow(toCanvas.apply({ local.right(), local.bottom }));
        SDL_Rect mask { static_cast<int>(std::lround(std::min(a.x, b.x))), static_cast<int>(std::lround(std::min(a.y, b.y))),
            static_cast<int>(std::lround(std::fabs(b.x - a.x))), static_cast<int>(std::lround(std::fabs(b.y - a.y))) };
        SDL_Rect both {};
        if (outer.w == 0)
            both = mask;
        else if (!SDL_IntersectRect(&outer, &mask, &both))
            both = { mask.x, mask.y, 0, 0 };
        // An empty clip would mean "none": nothing of the children shows then.
        if (both.w <= 0 || both.h <= 0) {
            pressDown_ = outerPress;
            return;
        }
        clip_ = both;
    }
    for (GameObject* child : object.children())
        visit(*child);
    clip_ = outer;
    pressDown_ = outerPress;
}

Rect SceneRenderer::fitted(const Rect& box, int width, int height)
{
    if (width <= 0 || height <= 0 || box.width <= 0 || box.height <= 0)
        return box;
    const float scale = std::min(box.width / static_cast<float>(width), box.height / static_cast<float>(height));
    const float w = static_cast<float>(width) * scale, h = static_cast<float>(height) * scale;
    return { box.left + (box.width - w) / 2, box.bottom + (box.height - h) / 2, w, h };
}

void SceneRenderer::drawObject(GameObject& object)
{
    const Transform toCanvas = engine::ui::objectToCanvas(object);
    const Rect local = engine::ui::localRect(object);

    // A button shows its state through the graphics on its own object, the
    // way a phone's toolkit tints a button's target graphic.
    auto* button = enabled<engine::Button>(object);
    float shade = 1, fade = 1;
    if (button && !button->interactable) {
        shade = 0.78f;
        fade = 0.5f;
    } else if (button && button->pressed) {
        shade = 0.78f;
    }
    auto state = [&](Color c) { return Color { c.r * shade, c.g * shade, c.b * shade, c.a * fade }; };

    bool graphic = false;
    if (auto* panel = enabled<engine::Panel>(object)) {
        graphic = true;
        if (panel->picture.empty())
            piece(pictures_.white(), nullptr, local, toCanvas, state(panel->color));
        else
            picture(panel->picture, local, toCanvas, state(panel->color));
    }
    if (auto* image = enabled<engine::Image>(object)) {
        graphic = true;
        symmetry_ = image->symmetryDegrees;
        picture(image->picture, local, toCanvas, state(image->tint));
        symmetry_ = 0;
    }
    if (auto* masked = enabled<engine::MaskedImage>(object)) {
        graphic = true;
        cover(masked->picture, object, local, toCanvas, state(masked->tint));
    }
    if (auto* raw = enabled<engine::RawImage>(object); raw && raw->texture) {
        graphic = true;
        // A downloaded picture (a banner, a promotion) keeps its shape: the
        // whole of it, as large as fits its box, centred; never stretched
        // (a round coin on it stays round) nor cut (its words stay whole).
        if (const RawTexture* made = rawTexture(raw->texture))
            piece(made->texture, nullptr, fitted(local, raw->texture->width, raw->texture->height), toCanvas, state(raw->tint),
                made->serial);
    }
    auto* field = enabled<engine::InputField>(object);
    auto* toggleWidget = enabled<engine::Toggle>(object);
    if (button && !graphic && !field && !toggleWidget)
        skinned(Skin::Button, local, toCanvas, state(Color::rgb(232, 232, 238)));
    if (field)
        inputField(*field, graphic, local, toCanvas);
    if (toggleWidget)
        toggle(*toggleWidget, local, toCanvas);
    if (auto* text = enabled<engine::Label>(object))
        label(*text, local, toCanvas);
}

void SceneRenderer::piece(SDL_Texture* texture, const SDL_Rect* source, const Rect& local, const Transform& toCanvas,
    Color colour, std::uint64_t version)
{
    if (!texture || local.width <= 0 || local.height <= 0)
        return;
    Op op;
    op.texture = texture;
    if (source)
        op.source = *source;
    engine::Vec2 centre = box_.canvasToWindow(toCanvas.apply(local.centre()));
    centre.y += pressDown_ * box_.scale;
    float w = local.width * box_.scale;
    float h = local.height * box_.scale;
    op.target = { centre.x - w / 2, centre.y - h / 2, w, h };
    op.angle = -toCanvas.angleDegrees();
    if (symmetry_ > 0) {
        op.angle = std::fmod(op.angle, symmetry_);
        if (op.angle < 0)
            op.angle += symmetry_;
    }
    const float quarterTurns = op.angle / 90.f;
    const bool upright = std::fmod(op.angle, 180.f) == 0;
    const bool squareOnQuarter = quarterTurns == std::round(quarterTurns) && std::abs(w - h) < 0.01f;
    if (upright || squareOnQuarter) {
        // Edges on whole pixels: pieces that meet (a nine-slice's, a board's
        // tiles) then share their edge at any scale, with no seam between.
        const float left = std::round(op.target.x), top = std::round(op.target.y);
        op.target = { left, top, std::round(op.target.x + w) - left, std::round(op.target.y + h) - top };
        if (op.target.w <= 0 || op.target.h <= 0)
            return;
    }
    op.colour = toSdl(colour);
    op.clip = clip_;
    op.version = version;
    if (op.colour.a == 0)
        return;
    if (cacheTurned_ && !changing_ && op.angle != 0 && !seenLately(turnedKey(op))) {
        if (!spinPiece(op))
            ops_.push_back(op);
        else if (op.target.w > 0)
            ops_.push_back(op);
        return;
    }
    // A plain upright rectangle stays a fill: cheaper than any copy of it.
    const bool plain = texture == pictures_.white() && op.angle == 0;
    if (cacheTurned_ && !changing_ && !plain && (op.angle != 0 || scaled(op)))
        useTurnedCopy(op);
    ops_.push_back(op);
}

bool SceneRenderer::scaled(const Op& op) const
{
    int w = op.source.w, h = op.source.h;
    if (w == 0 && SDL_QueryTexture(op.texture, nullptr, nullptr, &w, &h) != 0)
        return false;
    return std::abs(static_cast<float>(w) - op.target.w) > 0.01f || std::abs(static_cast<float>(h) - op.target.h) > 0.01f;
}

SceneRenderer::TurnedKey SceneRenderer::turnedKey(const Op& op) const
{
    return { op.texture, op.version, op.source.x, op.source.y, op.source.w, op.source.h,
        static_cast<int>(std::lround(op.target.w * 4)), static_cast<int>(std::lround(op.target.h * 4)),
        static_cast<int>(std::lround(op.angle * 100)) };
}

namespace {

// A turned op listed again within this many frames is kept as a copy: more
// than a turning ring's phases.
constexpr std::uint64_t kSightingFrames = 60;

} // namespace

bool SceneRenderer::seenLately(const TurnedKey& key)
{
    if (turned_.count(key))
        return true;
    // A picture that turns through a few phases (it says how symmetric it
    // is) is kept at each phase it comes back to; any other only once it
    // stands still, at the angle where it rests.
    auto [it, first] = sightings_.emplace(key, generation_);
    const std::uint64_t within = symmetry_ > 0 ? kSightingFrames : 1;
    const bool seen = !first && it->second + within >= generation_ && it->second != generation_;
    it->second = generation_;
    return seen;
}

SceneRenderer::Upright* SceneRenderer::upright(const Op& op, int width, int height)
{
    const UprightKey key { op.texture, op.version, op.source.x, op.source.y, op.source.w, op.source.h, width, height };
    auto it = uprights_.find(key);
    if (it == uprights_.end()) {
        SDL_Texture* made = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_TARGET, width, height);
        if (!made)
            return nullptr;
        Upright shape;
        shape.width = width;
        shape.height = height;
        shape.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        SDL_Texture* before = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, made);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(op.texture, &blend);
        SDL_SetTextureBlendMode(op.texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(op.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(op.texture, 255);
        SDL_RenderCopy(renderer_, op.texture, op.source.w ? &op.source : nullptr, nullptr);
        SDL_SetTextureBlendMode(op.texture, blend);
        const bool read = SDL_RenderReadPixels(renderer_, nullptr, PictureSet::kTextureFormat, shape.pixels.data(), width * 4) == 0;
        SDL_SetRenderTarget(renderer_, before);
        SDL_DestroyTexture(made);
        if (!read)
            return nullptr;
        shape.radial = radialOf(shape.pixels.data(), width, height);
        it = uprights_.emplace(key, std::move(shape)).first;
    }
    it->second.lastSeen = generation_;
    return &it->second;
}

bool SceneRenderer::spinPiece(Op& op)
{
    const int width = std::max(1, static_cast<int>(std::lround(op.target.w)));
    const int height = std::max(1, static_cast<int>(std::lround(op.target.h)));
    Upright* shape = upright(op, width, height);
    if (!shape)
        return false;
    const float cx = op.target.x + op.target.w / 2, cy = op.target.y + op.target.h / 2;
    const float radius = shape->radial.reach;
    // Where its pixels can be: within its radius, and within its turned
    // rectangle, and on the window.
    const SDL_Rect turned = boundsOf(op.target, op.angle);
    const SDL_Rect round { static_cast<int>(std::floor(cx - radius)), static_cast<int>(std::floor(cy - radius)),
        static_cast<int>(std::ceil(2 * radius)) + 2, static_cast<int>(std::ceil(2 * radius)) + 2 };
    const SDL_Rect window { 0, 0, box_.windowWidth, box_.windowHeight };
    SDL_Rect near {}, out {};
    if (!SDL_IntersectRect(&turned, &round, &near) || !SDL_IntersectRect(&near, &window, &out)) {
        op.target.w = 0; // nothing of it shows
        return true;
    }
    if (spunUsed_ == spun_.size())
        spun_.emplace_back();
    SpunSlot& slot = spun_[spunUsed_];
    if (!slot.texture || slot.width < out.w || slot.height < out.h) {
        SDL_DestroyTexture(slot.texture);
        slot.width = std::max(slot.width, out.w);
        slot.height = std::max(slot.height, out.h);
        slot.texture = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_STREAMING, slot.width, slot.height);
        if (!slot.texture) {
            slot = SpunSlot {};
            return false;
        }
        SDL_SetTextureBlendMode(slot.texture, SDL_BLENDMODE_BLEND);
    }
    ++spunUsed_;
    const SDL_Rect part { 0, 0, out.w, out.h };
    // White and opaque, it goes straight into a software window's pixels;
    // else through its texture.
    const bool direct = op.colour.r == 255 && op.colour.g == 255 && op.colour.b == 255 && op.colour.a == 255 && canWriteWindow();
    slot.pixels.resize(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
    slot.columns = out.w;
    slot.rows = out.h;
    auto rowAt = [&](int row) { return slot.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(out.w); };

    // Each window pixel takes the upright pixel that turns onto it (the
    // nearest): cheap enough for every frame of a turning wheel, whose
    // edges move too fast to show the steps. At rest it is drawn from a
    // smooth copy again.
    const double radians = static_cast<double>(op.angle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    constexpr double kOne = 65536.0;
    const auto stepX = static_cast<std::int64_t>(std::llround(c * kOne));
    const auto stepY = static_cast<std::int64_t>(std::llround(-s * kOne));
    const auto* source = shape->pixels.data();
    const std::uint32_t W = static_cast<std::uint32_t>(width), H = static_cast<std::uint32_t>(height);
    const double r2 = static_cast<double>(radius) * static_cast<double>(radius);
    // Turning fast (more than a few degrees a frame), it is sampled at every
    // other pixel and row, each sample drawn twice each way: the eye cannot
    // follow detail that moves so far between frames, and it costs a quarter.
    const bool fast = shape->lastGeneration + 1 == generation_ && shape->lastAngle != op.angle
        && std::abs(std::remainder(op.angle - shape->lastAngle, 360.f)) > 3.f;
    shape->lastAngle = op.angle;
    shape->lastGeneration = generation_;
    const int stride = fast ? 2 : 1;
    // A radius that stays a pixel inside the picture's half width and height
    // never samples off it.
    const bool inside = radius + 2 <= static_cast<float>(std::min(width, height)) / 2;
    for (int row = 0; row < out.h; ++row) {
        std::uint32_t* line = rowAt(row);
        const double dy = out.y + row + 0.5 - static_cast<double>(cy);
        const double half = dy * dy < r2 ? std::sqrt(r2 - dy * dy) : -1;
        const int from = half < 0 ? out.x + out.w : std::clamp(static_cast<int>(std::floor(static_cast<double>(cx) - half)), out.x, out.x + out.w);
        const int to = half < 0 ? out.x + out.w : std::clamp(static_cast<int>(std::ceil(static_cast<double>(cx) + half)), from, out.x + out.w);
        std::fill(line, line + (from - out.x), 0u);
        std::fill(line + (to - out.x), line + out.w, 0u);
        if (from >= to)
            continue;
        if (fast && row % 2 == 1) {
            // The row above, within this row's own extent.
            std::memcpy(line + (from - out.x), rowAt(row - 1) + (from - out.x), static_cast<std::size_t>(to - from) * 4);
            continue;
        }
        const double dx = from + 0.5 - static_cast<double>(cx);
        auto fx = static_cast<std::int64_t>(std::llround((c * dx + s * dy + width / 2.0) * kOne));
        auto fy = static_cast<std::int64_t>(std::llround((-s * dx + c * dy + height / 2.0) * kOne));
        std::uint32_t* pixel = line + (from - out.x);
        const std::int64_t strideX = stepX * stride, strideY = stepY * stride;
        int x = from;
        if (inside && fast) {
            // Within the picture's own square every sample lies on it.
            for (; x + 2 <= to; x += 2, fx += strideX, fy += strideY) {
                const std::uint32_t value = source[static_cast<std::uint32_t>(fy >> 16) * W + static_cast<std::uint32_t>(fx >> 16)];
                *pixel++ = value;
                *pixel++ = value;
            }
        } else if (inside) {
            for (; x < to; ++x, fx += stepX, fy += stepY)
                *pixel++ = source[static_cast<std::uint32_t>(fy >> 16) * W + static_cast<std::uint32_t>(fx >> 16)];
        }
        for (; x + stride <= to; x += stride, fx += strideX, fy += strideY) {
            const auto ix = static_cast<std::uint32_t>(fx >> 16), iy = static_cast<std::uint32_t>(fy >> 16);
            const std::uint32_t value = ix < W && iy < H ? source[iy * W + ix] : 0;
            *pixel++ = value;
            if (fast)
                *pixel++ = value;
        }
        for (; x < to; ++x, fx += stepX, fy += stepY) {
            const auto ix = static_cast<std::uint32_t>(fx >> 16), iy = static_cast<std::uint32_t>(fy >> 16);
            *pixel++ = ix < W && iy < H ? source[iy * W + ix] : 0;
        }
    }
    if (!direct)
        SDL_UpdateTexture(slot.texture, &part, slot.pixels.data(), out.w * 4);
    op.spun = direct ? &slot : nullptr;
    op.texture = slot.texture;
    op.source = part;
    op.target = { static_cast<float>(out.x), static_cast<float>(out.y), static_cast<float>(out.w), static_cast<float>(out.h) };
    op.angle = 0;
    op.version = ++serial_;
    op.turned = false;
    // Nearest pixels come from up to a pixel's diagonal away.
    op.radial = { cx, cy, std::max(0.f, shape->radial.hole - 1.5f), std::max(0.f, shape->radial.solid - 1.5f),
        shape->radial.reach + 1.5f };
    return true;
}

Uint32 SceneRenderer::windowFormat()
{
    if (!canWriteWindow())
        return 0;
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    return surface && surface->format ? surface->format->format : 0;
}

bool SceneRenderer::canWriteWindow()
{
    if (writeWindow_ < 0) {
        SDL_RendererInfo info {};
        SDL_Window* window = SDL_RenderGetWindow(renderer_);
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        const bool software = SDL_GetRendererInfo(renderer_, &info) == 0 && std::string_view(info.name) == "software";
        // Both keep a pixel as 0xAARRGGBB, as the textures made here do.
        writeWindow_ = software && surface && surface->format
                && (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888)
            ? 1
            : 0;
    }
    return writeWindow_ == 1 && !SDL_GetRenderTarget(renderer_);
}

void SceneRenderer::dimWindow(const Op& op, const std::optional<SDL_Rect>& clip)
{
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface)
        return;
    SDL_RenderFlush(renderer_);
    // Whole pixels the way SDL's own fill takes them.
    const SDL_Rect target { static_cast<int>(op.target.x), static_cast<int>(op.target.y),
        std::max(1, static_cast<int>(op.target.w)), std::max(1, static_cast<int>(op.target.h)) };
    SDL_Rect limit = clip.value_or(SDL_Rect { 0, 0, surface->w, surface->h });
    const SDL_Rect whole { 0, 0, surface->w, surface->h };
    SDL_Rect part;
    if (!SDL_IntersectRect(&limit, &whole, &limit) || !SDL_IntersectRect(&target, &limit, &part))
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    // Two channels at a time, each in its own 16 bits: red and blue, then
    // green (alpha is not kept by the window); x / 255 as (x + x / 256) / 256.
    const std::uint32_t a = op.colour.a, keep = 255 - a;
    const std::uint32_t addRB = ((op.colour.r * a) << 16 | (op.colour.b * a)) + 0x00800080u;
    const std::uint32_t addG = op.colour.g * a + 0x80u;
    for (int y = part.y; y < part.y + part.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = part.x; x < part.x + part.w; ++x) {
            const std::uint32_t q = row[x];
            std::uint32_t rb = (q & 0x00ff00ffu) * keep + addRB;
            rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
            std::uint32_t g = ((q >> 8) & 0xffu) * keep + addG;
            g = ((g + (g >> 8)) >> 8) & 0xffu;
            row[x] = 0xff000000u | rb | (g << 8);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

void SceneRenderer::writeSpun(const Op& op, const std::optional<SDL_Rect>& clip)
{
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface)
        return;
    // What SDL has queued lands first: the spun pixels go over it.
    SDL_RenderFlush(renderer_);
    const SpunSlot& slot = *op.spun;
    const SDL_Rect target { static_cast<int>(op.target.x), static_cast<int>(op.target.y), slot.columns, slot.rows };
    SDL_Rect limit = clip.value_or(SDL_Rect { 0, 0, surface->w, surface->h });
    const SDL_Rect whole { 0, 0, surface->w, surface->h };
    SDL_Rect part;
    if (!SDL_IntersectRect(&limit, &whole, &limit) || !SDL_IntersectRect(&target, &limit, &part))
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const Op::Radial& r = op.radial;
    for (int y = part.y; y < part.y + part.h; ++y) {
        const std::uint32_t* from = slot.pixels.data() + static_cast<std::size_t>(y - target.y) * static_cast<std::size_t>(slot.columns);
        auto* to = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        // The opaque middle of the row, copied as it is.
        int solidFrom = part.x + part.w, solidTo = part.x + part.w;
        const float dy = static_cast<float>(y) + 0.5f - r.cy;
        if (r.solid > 1 && dy * dy < (r.solid - 1) * (r.solid - 1)) {
            const float half = std::sqrt((r.solid - 1) * (r.solid - 1) - dy * dy);
            solidFrom = std::clamp(static_cast<int>(std::ceil(r.cx - half)), part.x, part.x + part.w);
            solidTo = std::clamp(static_cast<int>(std::floor(r.cx + half)), solidFrom, part.x + part.w);
        }
        auto blendRun = [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = from[x - target.x];
                const std::uint32_t a = p >> 24;
                if (a == 0)
                    continue;
                if (a == 255) {
                    to[x] = p;
                    continue;
                }
                const std::uint32_t q = to[x];
                auto channel = [&](int shift) {
                    const std::uint32_t over = (p >> shift) & 0xffu, under = (q >> shift) & 0xffu;
                    return ((over * a + under * (255 - a) + 127) / 255) << shift;
                };
                to[x] = 0xff000000u | channel(16) | channel(8) | channel(0);
            }
        };
        blendRun(part.x, solidFrom);
        if (solidTo > solidFrom)
            std::memcpy(to + solidFrom, from + (solidFrom - target.x), static_cast<std::size_t>(solidTo - solidFrom) * 4);
        blendRun(solidTo, part.x + part.w);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

SceneRenderer::Op::Radial SceneRenderer::radialOf(const std::uint32_t* pixels, int width, int height)
{
    // Per pixel, the nearest and farthest of its corners from the centre.
    const float cx = static_cast<float>(width) / 2, cy = static_cast<float>(height) / 2;
    float hole2 = 1e30f, solid2 = 1e30f, reach2 = 0;
    for (int y = 0; y < height; ++y) {
        const float y0 = static_cast<float>(y) - cy, y1 = y0 + 1;
        const float nearY = y0 > 0 ? y0 : (y1 < 0 ? -y1 : 0), farY = std::max(std::abs(y0), std::abs(y1));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alpha = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] >> 24;
            const float x0 = static_cast<float>(x) - cx, x1 = x0 + 1;
            const float nearX = x0 > 0 ? x0 : (x1 < 0 ? -x1 : 0), farX = std::max(std::abs(x0), std::abs(x1));
            const float near2 = nearX * nearX + nearY * nearY;
            if (alpha != 255)
                solid2 = std::min(solid2, near2);
            if (alpha != 0) {
                hole2 = std::min(hole2, near2);
                reach2 = std::max(reach2, farX * farX + farY * farY);
            }
        }
    }
    Op::Radial radial;
    radial.hole = hole2 >= 1e30f ? 0 : std::sqrt(hole2);
    radial.solid = solid2 >= 1e30f ? std::sqrt(cx * cx + cy * cy) : std::sqrt(solid2);
    radial.reach = std::sqrt(reach2) + 1;
    return radial;
}

void SceneRenderer::drawRadial(const Op& op, const std::optional<SDL_Rect>& area)
{
    constexpr int kTile = 64;
    const SDL_Rect whole { static_cast<int>(op.target.x), static_cast<int>(op.target.y), static_cast<int>(op.target.w),
        static_cast<int>(op.target.h) };
    const int sourceX = op.source.w ? op.source.x : 0, sourceY = op.source.w ? op.source.y : 0;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(op.texture, &blend);
    const Op::Radial& r = op.radial;
    for (int ty = 0; ty < whole.h; ty += kTile) {
        for (int tx = 0; tx < whole.w; tx += kTile) {
            SDL_Rect tile { whole.x + tx, whole.y + ty, std::min(kTile, whole.w - tx), std::min(kTile, whole.h - ty) };
            if (area && !SDL_HasIntersection(&tile, &*area))
                continue;
            const float x0 = static_cast<float>(tile.x) - r.cx, x1 = x0 + static_cast<float>(tile.w);
            const float y0 = static_cast<float>(tile.y) - r.cy, y1 = y0 + static_cast<float>(tile.h);
            const float nearX = x0 > 0 ? x0 : (x1 < 0 ? -x1 : 0), nearY = y0 > 0 ? y0 : (y1 < 0 ? -y1 : 0);
            const float farX = std::max(std::abs(x0), std::abs(x1)), farY = std::max(std::abs(y0), std::abs(y1));
            const float nearest = std::sqrt(nearX * nearX + nearY * nearY);
            const float farthest = std::sqrt(farX * farX + farY * farY);
            if (farthest <= r.hole || nearest >= r.reach)
                continue;
            const bool opaque = farthest <= r.solid && op.colour.a == 255;
            SDL_SetTextureBlendMode(op.texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            const SDL_Rect source { sourceX + tx, sourceY + ty, tile.w, tile.h };
            SDL_RenderCopy(renderer_, op.texture, &source, &tile);
        }
    }
    SDL_SetTextureBlendMode(op.texture, blend);
}

void SceneRenderer::useTurnedCopy(Op& op)
{
    // Drawing a turned or stretched picture costs SDL's software renderer a
    // scaled (and a turned) copy of it, made anew each frame, and a slow
    // blend; one made here once per angle and size is then only blended.
    const TurnedKey key = turnedKey(op);
    auto it = turned_.find(key);
    if (it == turned_.end()) {
        // Upright copies are the target's whole pixels, so that nine-slice
        // pieces still meet exactly.
        SDL_Rect bounds = op.angle == 0
            ? SDL_Rect { 0, 0, static_cast<int>(std::lround(op.target.w)), static_cast<int>(std::lround(op.target.h)) }
            : boundsOf({ 0, 0, op.target.w, op.target.h }, op.angle);
        if (bounds.w <= 0 || bounds.h <= 0)
            return;
        SDL_Texture* made = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_TARGET, bounds.w, bounds.h);
        if (!made)
            return;
        SDL_Texture* before = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, made);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(op.texture, &blend);
        // Copied as it is, alpha included: blended later, once.
        SDL_SetTextureBlendMode(op.texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(op.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(op.texture, 255);
        SDL_FRect inside { (static_cast<float>(bounds.w) - op.target.w) / 2, (static_cast<float>(bounds.h) - op.target.h) / 2,
            op.target.w, op.target.h };
        SDL_RenderCopyExF(renderer_, op.texture, op.source.w ? &op.source : nullptr, &inside, op.angle, nullptr, SDL_FLIP_NONE);
        SDL_SetTextureBlendMode(op.texture, blend);
        // A copy with no see-through pixel (a screen's background) is copied
        // onto the screen as it is, which is far cheaper than blending it.
        // A turned one is drawn only where it shows: a turned disc's corners
        // would otherwise widen every area it changes.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bounds.w) * static_cast<std::size_t>(bounds.h));
        const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), bounds.w * 4) == 0;
        bool opaque = op.colour.a == 255 && read;
        SDL_Rect content { 0, 0, bounds.w, bounds.h };
        if (read) {
            int x0 = bounds.w, y0 = bounds.h, x1 = -1, y1 = -1;
            for (int y = 0; y < bounds.h; ++y) {
                for (int x = 0; x < bounds.w; ++x) {
                    const std::uint8_t alpha = reinterpret_cast<const std::uint8_t*>(
                        &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bounds.w) + static_cast<std::size_t>(x)])[3];
                    opaque = opaque && alpha == 255;
                    if (alpha == 0)
                        continue;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
            if (x1 >= x0 && op.angle != 0)
                content = { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
        }
        SDL_SetRenderTarget(renderer_, before);
        SDL_SetTextureBlendMode(made, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        // An opaque copy in the window's own format is copied onto it row by
        // row as it is, rather than pixel by pixel with its alpha masked off.
        if (opaque && op.angle == 0 && windowFormat() != 0) {
            const Uint32 format = windowFormat();
            std::vector<std::uint32_t> converted(pixels.size());
            SDL_Texture* same = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, bounds.w, bounds.h);
            if (same
                && SDL_ConvertPixels(bounds.w, bounds.h, SDL_PIXELFORMAT_RGBA32, pixels.data(), bounds.w * 4, format,
                       converted.data(), bounds.w * 4)
                    == 0
                && SDL_UpdateTexture(same, nullptr, converted.data(), bounds.w * 4) == 0) {
                SDL_SetTextureBlendMode(same, SDL_BLENDMODE_NONE);
                SDL_DestroyTexture(made);
                made = same;
            } else {
                SDL_DestroyTexture(same);
            }
        }
        Turned made_ { made, bounds.w, bounds.h, content, ++serial_, generation_, {} };
        if (read && op.angle != 0)
            made_.radial = radialOf(pixels.data(), bounds.w, bounds.h);
        it = turned_.emplace(key, made_).first;
    }
    Turned& copy = it->second;
    copy.lastSeen = generation_;
    const float cx = op.target.x + op.target.w / 2, cy = op.target.y + op.target.h / 2;
    const float left = std::round(cx - static_cast<float>(copy.width) / 2), top = std::round(cy - static_cast<float>(copy.height) / 2);
    op.texture = copy.texture;
    const bool whole = copy.content.w == copy.width && copy.content.h == copy.height;
    op.source = whole ? SDL_Rect {} : copy.content;
    op.target = { left + static_cast<float>(copy.content.x), top + static_cast<float>(copy.content.y),
        static_cast<float>(copy.content.w), static_cast<float>(copy.content.h) };
    op.angle = 0;
    op.version = copy.serial;
    op.turned = true;
    if (copy.radial.reach > 0)
        op.radial = { left + static_cast<float>(copy.width) / 2, top + static_cast<float>(copy.height) / 2, copy.radial.hole,
            copy.radial.solid, copy.radial.reach };
}

void SceneRenderer::picture(const std::string& name, const Rect& local, const Transform& toCanvas, Color colour)
{
    const Picture* found = pictures_.find(name);
    if (!found) {
        if (unknownPictures_.insert(name).second)
            std::fprintf(stderr, "window: no picture named \"%s\"; drawn as a plain rectangle\n", name.c_str());
        piece(pictures_.white(), nullptr, local, toCanvas, colour);
        return;
    }
    drawPicture(*found, local, toCanvas, colour);
}

void SceneRenderer::skinned(Skin which, const Rect& local, const Transform& toCanvas, Color colour)
{
    if (const Picture* found = pictures_.skin(which))
        drawPicture(*found, local, toCanvas, colour);
}

void SceneRenderer::drawPicture(const Picture& found, const Rect& local, const Transform& toCanvas, Color colour)
{
    if (found.border > 0)
        nineSlice(found, local, toCanvas, colour);
    else
        piece(found.texture, nullptr, local, toCanvas, colour);
}

void SceneRenderer::nineSlice(const Picture& pic, const Rect& local, const Transform& toCanvas, Color colour)
{
    // Corners keep one canvas unit per picture pixel, so rounded corners stay
    // round on any size; small rectangles shrink them to fit.
    const int B = pic.border;
    const float b = std::min({ static_cast<float>(B), local.width / 2, local.height / 2 });
    const int srcX[4] = { 0, B, pic.width - B, pic.width };
    const int srcY[4] = { 0, B, pic.height - B, pic.height }; // from the top
    const float dstX[4] = { local.left, local.left + b, local.right() - b, local.right() };
    const float dstY[4] = { local.top(), local.top() - b, local.bottom + b, local.bottom }; // downwards
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            Rect part { dstX[column], dstY[row + 1], dstX[column + 1] - dstX[column], dstY[row] - dstY[row + 1] };
            if (part.width <= 0.01f || part.height <= 0.01f)
                continue;
            SDL_Rect source { srcX[column], srcY[row], srcX[column + 1] - srcX[column], srcY[row + 1] - srcY[row] };
            piece(pic.texture, &source, part, toCanvas, colour);
        }
    }
}

void SceneRenderer::label(const engine::Label& text, const Rect& local, const Transform& toCanvas)
{
    if (text.text.empty() || box_.scale <= 0)
        return;
    int pixels = std::max(1, static_cast<int>(std::lround(text.fontSize * box_.scale)));
    int wrap = std::max(1, static_cast<int>(std::floor(local.width * box_.scale)));
    Fonts::Align align = text.align == engine::TextAlign::Left ? Fonts::Align::Left
        : text.align == engine::TextAlign::Right               ? Fonts::Align::Right
                                                               : Fonts::Align::Center;
    const Fonts::Text* rendered = fonts_.text(renderer_, text.text, pixels, text.bold, wrap, align);
    if (!rendered)
        return;
    float w = static_cast<float>(rendered->width) / box_.scale;
    float h = static_cast<float>(rendered->height) / box_.scale;
    float x = align == Fonts::Align::Left ? local.left
        : align == Fonts::Align::Right    ? local.right() - w
                                          : local.left + (local.width - w) / 2;
    float y = local.bottom + (local.height - h) / 2;
    piece(rendered->texture, nullptr, { x, y, w, h }, toCanvas, text.color, rendered->serial);
}

void SceneRenderer::inputField(const engine::InputField& field, bool hasBackground, const Rect& local,
    const Transform& toCanvas)
{
    if (!hasBackground)
        skinned(Skin::Field, local, toCanvas, field.focused ? Color::rgb(255, 255, 255) : Color::rgb(248, 248, 250));
    const float pad = std::min(18.f, local.width * 0.05f);
    const float available = std::max(0.f, local.width - 2 * pad);
    int pixels = std::max(1, static_cast<int>(std::lround(local.height * 0.42f * box_.scale)));
    bool empty = field.text.empty();
    const std::string& shown = empty ? field.placeholder : field.text;
    float textWidth = 0;
    const float caretHeight = local.height * 0.56f;
    if (const Fonts::Text* rendered = fonts_.text(renderer_, shown, pixels, false, 0, Fonts::Align::Left)) {
        float w = static_cast<float>(rendered->width) / box_.scale;
        float h = static_cast<float>(rendered->height) / box_.scale;
        SDL_Rect source { 0, 0, rendered->width, rendered->height };
        if (w > available) {
            // Long text shows its end, where the caret is.
            int visible = std::max(1, static_cast<int>(available * box_.scale));
            source = { empty ? 0 : rendered->width - visible, 0, visible, rendered->height };
            w = static_cast<float>(visible) / box_.scale;
        }
        piece(rendered->texture, &source, { local.left + pad, local.bottom + (local.height - h) / 2, w, h }, toCanvas,
            empty ? Color::rgb(150, 150, 160) : Color::rgb(30, 30, 40), rendered->serial);
        textWidth = empty ? 0 : w;
    }
    if (field.focused && (millis_ / 530) % 2 == 0) {
        Rect caret { local.left + pad + textWidth + 2, local.bottom + (local.height - caretHeight) / 2, 4, caretHeight };
        piece(pictures_.white(), nullptr, caret, toCanvas, Color::rgb(30, 30, 40));
    }
}

void SceneRenderer::toggle(const engine::Toggle& widget, const Rect& local, const Transform& toCanvas)
{
    float side = std::min(local.height, local.width);
    float box = side * 0.8f;
    Rect check { local.left + (side - box) / 2, local.bottom + (local.height - box) / 2, box, box };
    skinned(Skin::Checkbox, check, toCanvas, Color::white());
    if (widget.isOn)
        skinned(Skin::Check, check, toCanvas, Color::white());
}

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

void SceneRenderer::cover(const std::string& name, const GameObject& object, const Rect& local,
    const Transform& toCanvas, Color colour)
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
    const int W = std::max(1, static_cast<int>(std::round(centre.x - drawnW / 2 + drawnW) - std::round(centre.x - drawnW / 2)));
    const int H = std::max(1, static_cast<int>(std::round(centre.y - drawnH / 2 + drawnH) - std::round(centre.y - drawnH / 2)));
    Cover& state = covers_[&object];
    state.lastSeen = generation_;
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
            { eraser.radii.x / local.width * static_cast<float>(W), eraser.radii.y / local.height * static_cast<float>(H) } };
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
        const float x0 = std::min(stroke.from.x, stroke.to.x) - stroke.radii.x, x1 = std::max(stroke.from.x, stroke.to.x) + stroke.radii.x;
        const float y0 = std::min(stroke.from.y, stroke.to.y) - stroke.radii.y, y1 = std::max(stroke.from.y, stroke.to.y) + stroke.radii.y;
        touched = unite(touched, { static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                                     static_cast<int>(std::ceil(x1 - x0)) + 3, static_cast<int>(std::ceil(y1 - y0)) + 3 });
    }
    if (changed) {
        // Only the rubbed part goes up again, unless the cover was renewed.
        const SDL_Rect whole { 0, 0, W, H };
        SDL_Rect part;
        if (reset || !SDL_IntersectRect(&touched, &whole, &part))
            part = whole;
        PictureSet::update(state.texture, part,
            state.pixels.data() + (static_cast<std::size_t>(part.y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(part.x)) * 4,
            W * 4);
        const std::uint64_t from = state.version;
        state.version = ++serial_;
        state.changes.push_back({ from, state.version, part });
        if (state.changes.size() > 32)
            state.changes.pop_front();
    }
    // Its pixels change while rubbed: no copy of it is kept.
    changing_ = true;
    piece(state.texture, nullptr, local, toCanvas, colour, state.version);
    changing_ = false;
    if (!ops_.empty() && ops_.back().texture == state.texture)
        ops_.back().cover = &state;
}

std::vector<std::uint8_t> SceneRenderer::scaledPixels(const engine::draw::Bitmap& bitmap, int width, int height)
{
    std::vector<std::uint8_t> rgba = bitmap.rgba8();
    if (bitmap.width() == width && bitmap.height() == height)
        return rgba;
    // Scaled the way the renderer would scale it on each frame.
    SDL_Texture* source = PictureSet::upload(renderer_, bitmap.width(), bitmap.height(), rgba.data(), SDL_TEXTUREACCESS_STATIC);
    SDL_Texture* target = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    if (source && target) {
        SDL_Texture* before = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, target);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, source, nullptr, nullptr);
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, scaled.data(), width * 4);
        SDL_SetRenderTarget(renderer_, before);
    }
    SDL_DestroyTexture(source);
    SDL_DestroyTexture(target);
    return scaled;
}

const SceneRenderer::RawTexture* SceneRenderer::rawTexture(const std::shared_ptr<const engine::Texture>& texture)
{
    auto it = raws_.find(texture.get());
    if (it != raws_.end()) {
        if (it->second.source.lock() == texture) {
            it->second.lastSeen = generation_;
            return &it->second;
        }
        SDL_DestroyTexture(it->second.texture);
        raws_.erase(it);
    }
    const engine::Texture& t = *texture;
    if (t.width <= 0 || t.height <= 0
        || t.rgba.size() != static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4)
        return nullptr;
    SDL_Texture* made = PictureSet::upload(renderer_, t.width, t.height, t.rgba.data(), SDL_TEXTUREACCESS_STATIC);
    if (!made)
        return nullptr;
    return &(raws_[texture.get()] = RawTexture { texture, made, generation_, ++serial_ });
}

void SceneRenderer::forgetUnused()
{
    if (generation_ % 60 != 0)
        return;
    const std::uint64_t keep = 120;
    for (std::size_t i = composites_.size(); i-- > 0;)
        if (composites_[i].lastSeen + keep < generation_)
            forgetComposite(i);
    std::erase_if(covers_, [&](auto& item) {
        if (item.second.lastSeen + keep >= generation_)
            return false;
        SDL_DestroyTexture(item.second.texture);
        return true;
    });
    std::erase_if(turned_, [&](auto& item) {
        if (item.second.lastSeen + keep >= generation_)
            return false;
        SDL_DestroyTexture(item.second.texture);
        return true;
    });
    std::erase_if(sightings_, [&](auto& item) { return item.second + keep < generation_; });
    std::erase_if(uprights_, [&](auto& item) { return item.second.lastSeen + keep < generation_; });
    std::erase_if(raws_, [&](auto& item) {
        if (item.second.lastSeen + keep >= generation_ && !item.second.source.expired())
            return false;
        SDL_DestroyTexture(item.second.texture);
        return true;
    });
}

} // namespace platform::sdl
