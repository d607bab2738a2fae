#include "platform/sdl/SceneRenderer.h"

#include "platform/sdl/RendererPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform::sdl {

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
        SDL_Texture* made
            = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_TARGET, width, height);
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
        const bool read
            = SDL_RenderReadPixels(renderer_, nullptr, PictureSet::kTextureFormat, shape.pixels.data(), width * 4) == 0;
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
        slot.texture = SDL_CreateTexture(
            renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_STREAMING, slot.width, slot.height);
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
    const bool direct
        = op.colour.r == 255 && op.colour.g == 255 && op.colour.b == 255 && op.colour.a == 255 && canWriteWindow();
    slot.pixels.resize(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
    slot.columns = out.w;
    slot.rows = out.h;
    auto rowAt
        = [&](int row) { return slot.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(out.w); };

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
        const int from = half < 0
            ? out.x + out.w
            : std::clamp(static_cast<int>(std::floor(static_cast<double>(cx) - half)), out.x, out.x + out.w);
        const int to = half < 0
            ? out.x + out.w
            : std::clamp(static_cast<int>(std::ceil(static_cast<double>(cx) + half)), from, out.x + out.w);
        std::fill(line, line + (from - out.x), 0u);
        std::fill(line + (to - out.x), line + out.w, 0u);
        if (from >= to)
            continue;
        if (fast && row % 2 == 1) {
            // The row above, within this row's own extent.
            std::memcpy(
                line + (from - out.x), rowAt(row - 1) + (from - out.x), static_cast<std::size_t>(to - from) * 4);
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
                const std::uint32_t value
                    = source[static_cast<std::uint32_t>(fy >> 16) * W + static_cast<std::uint32_t>(fx >> 16)];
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
    op.target = { static_cast<float>(out.x), static_cast<float>(out.y), static_cast<float>(out.w),
        static_cast<float>(out.h) };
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
                && (surface->format->format == SDL_PIXELFORMAT_RGB888
                    || surface->format->format == SDL_PIXELFORMAT_ARGB8888)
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
        auto* row = reinterpret_cast<std::uint32_t*>(
            static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch);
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
        const std::uint32_t* from
            = slot.pixels.data() + static_cast<std::size_t>(y - target.y) * static_cast<std::size_t>(slot.columns);
        auto* to = reinterpret_cast<std::uint32_t*>(
            static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch);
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
            std::memcpy(
                to + solidFrom, from + (solidFrom - target.x), static_cast<std::size_t>(solidTo - solidFrom) * 4);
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
            const std::uint32_t alpha
                = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]
                >> 24;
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
        SDL_Texture* made
            = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_TARGET, bounds.w, bounds.h);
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
        SDL_FRect inside { (static_cast<float>(bounds.w) - op.target.w) / 2,
            (static_cast<float>(bounds.h) - op.target.h) / 2, op.target.w, op.target.h };
        SDL_RenderCopyExF(
            renderer_, op.texture, op.source.w ? &op.source : nullptr, &inside, op.angle, nullptr, SDL_FLIP_NONE);
        SDL_SetTextureBlendMode(op.texture, blend);
        // A copy with no see-through pixel (a screen's background) is copied
        // onto the screen as it is, which is far cheaper than blending it.
        // A turned one is drawn only where it shows: a turned disc's corners
        // would otherwise widen every area it changes.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bounds.w) * static_cast<std::size_t>(bounds.h));
        const bool read
            = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), bounds.w * 4) == 0;
        bool opaque = op.colour.a == 255 && read;
        SDL_Rect content { 0, 0, bounds.w, bounds.h };
        if (read) {
            int x0 = bounds.w, y0 = bounds.h, x1 = -1, y1 = -1;
            for (int y = 0; y < bounds.h; ++y) {
                for (int x = 0; x < bounds.w; ++x) {
                    const std::uint8_t alpha = reinterpret_cast<const std::uint8_t*>(
                        &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bounds.w)
                            + static_cast<std::size_t>(x)])[3];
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
    const float left = std::round(cx - static_cast<float>(copy.width) / 2),
                top = std::round(cy - static_cast<float>(copy.height) / 2);
    op.texture = copy.texture;
    const bool whole = copy.content.w == copy.width && copy.content.h == copy.height;
    op.source = whole ? SDL_Rect {} : copy.content;
    op.target = { left + static_cast<float>(copy.content.x), top + static_cast<float>(copy.content.y),
        static_cast<float>(copy.content.w), static_cast<float>(copy.content.h) };
    op.angle = 0;
    op.version = copy.serial;
    op.turned = true;
    if (copy.radial.reach > 0)
        op.radial = { left + static_cast<float>(copy.width) / 2, top + static_cast<float>(copy.height) / 2,
            copy.radial.hole, copy.radial.solid, copy.radial.reach };
}

} // namespace platform::sdl
