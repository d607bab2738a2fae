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
// Four window pixels, byte by byte, and each byte widened to 16 bits.
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Channels = std::uint16_t __attribute__((vector_size(32)));
// Spun pixels are stepped through in 16.16 fixed point.
constexpr double kFixedOne = 65536.0;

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
        Upright shape;
        shape.width = width;
        shape.height = height;
        shape.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        bool read = false;
        SDL_Texture* made
            = drawnAlone(op, width, height, nullptr, 0, PictureSet::kTextureFormat, shape.pixels.data(), read);
        if (!made)
            return nullptr;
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
    slot.columns = out.w;
    slot.rows = out.h;

    // Each window pixel takes the upright pixel that turns onto it (the
    // nearest): cheap enough for every frame of a turning wheel, whose
    // edges move too fast to show the steps. At rest it is drawn from a
    // smooth copy again.
    const double radians = static_cast<double>(op.angle) * 3.14159265358979323846 / 180.0;
    slot.c = std::cos(radians);
    slot.s = std::sin(radians);
    slot.stepX = static_cast<std::int64_t>(std::llround(slot.c * kFixedOne));
    slot.stepY = static_cast<std::int64_t>(std::llround(-slot.s * kFixedOne));
    slot.shape = shape;
    slot.out = out;
    slot.cx = static_cast<double>(cx);
    slot.cy = static_cast<double>(cy);
    slot.r2 = static_cast<double>(radius) * static_cast<double>(radius);
    // A radius that stays a pixel inside the picture's half width and height
    // never samples off it.
    slot.inside = radius + 2 <= static_cast<float>(std::min(width, height)) / 2;
    // Turning fast (more than a few degrees a frame), it is sampled at every
    // other pixel and row, each sample drawn twice each way: the eye cannot
    // follow detail that moves so far between frames, and it costs a quarter.
    slot.fast = shape->lastGeneration + 1 == generation_ && shape->lastAngle != op.angle
        && std::abs(std::remainder(op.angle - shape->lastAngle, 360.f)) > 3.f;
    shape->lastAngle = op.angle;
    shape->lastGeneration = generation_;
    slot.serial = ++serial_;
    // Written straight into the window, it is turned at draw time and only
    // where it is drawn: much of a wheel may lie under a card.
    if (!direct) {
        slot.pixels.resize(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
        for (int row = 0; row < out.h; ++row)
            std::memcpy(slot.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(out.w),
                spunRow(slot, row, out.x, out.x + out.w), static_cast<std::size_t>(out.w) * 4);
        SDL_UpdateTexture(slot.texture, &part, slot.pixels.data(), out.w * 4);
    }
    op.spun = direct ? &slot : nullptr;
    op.texture = slot.texture;
    op.source = part;
    op.target = { static_cast<float>(out.x), static_cast<float>(out.y), static_cast<float>(out.w),
        static_cast<float>(out.h) };
    op.angle = 0;
    op.version = slot.serial;
    op.turned = false;
    // Nearest pixels come from up to a pixel's diagonal away.
    op.radial = { cx, cy, std::max(0.f, shape->radial.hole - 1.5f), std::max(0.f, shape->radial.solid - 1.5f),
        shape->radial.reach + 1.5f };
    return true;
}

std::pair<int, int> SceneRenderer::spunExtent(const SpunSlot& slot, int row)
{
    const SDL_Rect& out = slot.out;
    const double dy = out.y + row + 0.5 - slot.cy;
    const double half = dy * dy < slot.r2 ? std::sqrt(slot.r2 - dy * dy) : -1;
    if (half < 0)
        return { out.x + out.w, out.x + out.w };
    const int from = std::clamp(static_cast<int>(std::floor(slot.cx - half)), out.x, out.x + out.w);
    const int to = std::clamp(static_cast<int>(std::ceil(slot.cx + half)), from, out.x + out.w);
    return { from, to };
}

void SceneRenderer::sampleSpunRow(const SpunSlot& slot, int row, int x0, int x1, std::uint32_t* line)
{
    const auto [from, to] = spunExtent(slot, row);
    const int start = std::clamp(from, x0, x1), end = std::clamp(to, start, x1);
    std::fill(line, line + (start - x0), 0u);
    std::fill(line + (end - x0), line + (x1 - x0), 0u);
    if (start >= end)
        return;
    const Upright& shape = *slot.shape;
    const std::uint32_t* source = shape.pixels.data();
    const int width = shape.width, height = shape.height;
    const std::uint32_t W = static_cast<std::uint32_t>(width), H = static_cast<std::uint32_t>(height);
    // The sample grid starts at the row's first pixel; a fast row takes
    // one sample per pair of pixels from there.
    const double dy = slot.out.y + row + 0.5 - slot.cy;
    const double dx = from + 0.5 - slot.cx;
    const int stride = slot.fast ? 2 : 1;
    const std::int64_t strideX = slot.stepX * stride, strideY = slot.stepY * stride;
    const std::int64_t skipped = (start - from) / stride;
    auto fx = static_cast<std::int64_t>(std::llround((slot.c * dx + slot.s * dy + width / 2.0) * kFixedOne))
        + skipped * strideX;
    auto fy = static_cast<std::int64_t>(std::llround((-slot.s * dx + slot.c * dy + height / 2.0) * kFixedOne))
        + skipped * strideY;
    std::uint32_t* pixel = line + (start - x0);
    int x = start;
    auto sample = [&] {
        const auto ix = static_cast<std::uint32_t>(fx >> 16), iy = static_cast<std::uint32_t>(fy >> 16);
        return ix < W && iy < H ? source[iy * W + ix] : 0u;
    };
    if (slot.fast && (x - from) % 2 == 1) {
        // The second pixel of a pair cut by x0.
        *pixel++ = sample();
        ++x;
        fx += strideX;
        fy += strideY;
    }
    const bool inside = slot.inside;
    if (slot.fast) {
        if (inside) {
            for (; x + 2 <= end; x += 2, fx += strideX, fy += strideY) {
                const std::uint32_t value
                    = source[static_cast<std::uint32_t>(fy >> 16) * W + static_cast<std::uint32_t>(fx >> 16)];
                *pixel++ = value;
                *pixel++ = value;
            }
        }
        for (; x + 2 <= end; x += 2, fx += strideX, fy += strideY) {
            const std::uint32_t value = sample();
            *pixel++ = value;
            *pixel++ = value;
        }
        if (x < end)
            *pixel = sample();
        return;
    }
    if (inside) {
        for (; x < end; ++x, fx += strideX, fy += strideY)
            *pixel++ = source[static_cast<std::uint32_t>(fy >> 16) * W + static_cast<std::uint32_t>(fx >> 16)];
        return;
    }
    for (; x < end; ++x, fx += strideX, fy += strideY)
        *pixel++ = sample();
}

const std::uint32_t* SceneRenderer::spunRow(const SpunSlot& slot, int row, int x0, int x1)
{
    const auto n = static_cast<std::size_t>(x1 - x0);
    if (spunLine_.size() < n) {
        spunLine_.resize(n);
        spunCopy_.resize(n);
    }
    const int sampled = slot.fast && row % 2 == 1 ? row - 1 : row;
    if (spunLineSerial_ != slot.serial || spunLineRow_ != sampled || spunLineX0_ != x0 || spunLineX1_ != x1) {
        sampleSpunRow(slot, sampled, x0, x1, spunLine_.data());
        spunLineSerial_ = slot.serial;
        spunLineRow_ = sampled;
        spunLineX0_ = x0;
        spunLineX1_ = x1;
    }
    if (sampled == row)
        return spunLine_.data();
    // A fast odd row repeats the row above within its own extent.
    const auto [from, to] = spunExtent(slot, row);
    const int start = std::clamp(from, x0, x1), end = std::clamp(to, start, x1);
    std::fill(spunCopy_.begin(), spunCopy_.begin() + (start - x0), 0u);
    std::copy(spunLine_.begin() + (start - x0), spunLine_.begin() + (end - x0), spunCopy_.begin() + (start - x0));
    std::fill(spunCopy_.begin() + (end - x0), spunCopy_.begin() + static_cast<std::ptrdiff_t>(n), 0u);
    return spunCopy_.data();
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
    return writeWindow_ == 1 && writeWindowAllowed_ && !SDL_GetRenderTarget(renderer_);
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
    // Each channel in its own 16 bits, four pixels at a time (alpha is not
    // kept by the window); x / 255 as (x + x / 256) / 256, which is exact
    // for these sums and never carries out of 16 bits.
    const std::uint16_t a = op.colour.a, keep = static_cast<std::uint16_t>(255 - a);
    const std::uint16_t addB = static_cast<std::uint16_t>(op.colour.b * a + 0x80),
                        addG = static_cast<std::uint16_t>(op.colour.g * a + 0x80),
                        addR = static_cast<std::uint16_t>(op.colour.r * a + 0x80);
    const Channels add { addB, addG, addR, 0, addB, addG, addR, 0, addB, addG, addR, 0, addB, addG, addR, 0 };
    const Bytes opaque { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };
    auto dim = [&](std::uint32_t q) {
        const std::uint32_t channels[3] = { q & 0xffu, (q >> 8) & 0xffu, (q >> 16) & 0xffu };
        const std::uint32_t adds[3] = { addB, addG, addR };
        std::uint32_t out = 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t x = channels[i] * keep + adds[i];
            out |= ((x + (x >> 8)) >> 8) << (8 * i);
        }
        return out;
    };
    for (int y = part.y; y < part.y + part.h; ++y) {
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        int x = part.x;
        for (; x + 4 <= part.x + part.w; x += 4) {
            Bytes four;
            std::memcpy(&four, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof four);
            Channels wide = __builtin_convertvector(four, Channels) * keep + add;
            wide = (wide + (wide >> 8)) >> 8;
            four = __builtin_convertvector(wide, Bytes) | opaque;
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &four, sizeof four);
        }
        for (; x < part.x + part.w; ++x) {
            std::uint32_t q;
            std::memcpy(&q, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
            q = dim(q);
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &q, 4);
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
        // From the part's first column.
        const std::uint32_t* from = spunRow(slot, y - target.y, part.x, part.x + part.w);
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
                const std::uint32_t p = from[x - part.x];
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
                to + solidFrom, from + (solidFrom - part.x), static_cast<std::size_t>(solidTo - solidFrom) * 4);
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

namespace {

// SDL's own blend of a see-through pixel over the window's, with each part
// rounded down on its own, and the window's alpha opaque; a pixel that is
// fully opaque or fully clear is copied or left as SDL does.
std::uint32_t blendPixelLikeSdl(std::uint32_t p, std::uint32_t q)
{
    const std::uint32_t alpha = p >> 24, keep = 255 - alpha;
    if (alpha == 0)
        return q;
    if (alpha == 255)
        return p;
    std::uint32_t out = 0xff000000u;
    for (int channel = 0; channel < 24; channel += 8)
        out |= ((((p >> channel) & 0xffu) * alpha >> 8) + (((q >> channel) & 0xffu) * keep >> 8)) << channel;
    return out;
}

void blendLikeSdl(const std::uint32_t* from, std::uint32_t* to, int count)
{
    int x = 0;
    // Four pixels at a time, each channel in its own 16 bits.
    const Channels full { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 };
    const Channels alphaLane { 0, 0, 0, 0xffff, 0, 0, 0, 0xffff, 0, 0, 0, 0xffff, 0, 0, 0, 0xffff };
    const Channels none {};
    for (; x + 4 <= count; x += 4) {
        Bytes over, under;
        std::memcpy(&over, from + x, sizeof over);
        std::memcpy(&under, to + x, sizeof under);
        const Channels p = __builtin_convertvector(over, Channels), q = __builtin_convertvector(under, Channels);
        const Channels alpha = __builtin_shufflevector(p, p, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
        Channels out = ((p * alpha) >> 8) + ((q * (full - alpha)) >> 8);
        const Channels clear = alpha == none, opaque = alpha == full;
        out = (out & ~(clear | opaque)) | (q & clear) | (p & opaque);
        out |= alphaLane & ~clear; // the window's alpha: opaque, or left
        const Bytes result = __builtin_convertvector(out, Bytes);
        std::memcpy(to + x, &result, sizeof result);
    }
    for (; x < count; ++x)
        to[x] = blendPixelLikeSdl(from[x], to[x]);
}

} // namespace

void SceneRenderer::listRuns(Turned& copy, const std::vector<std::uint32_t>& rgba)
{
    std::vector<std::uint32_t> argb(rgba.size());
    if (SDL_ConvertPixels(copy.width, copy.height, SDL_PIXELFORMAT_RGBA32, rgba.data(), copy.width * 4,
            PictureSet::kTextureFormat, argb.data(), copy.width * 4)
        != 0)
        return;
    CopyRuns& runs = copy.runs;
    runs.rowStart.reserve(static_cast<std::size_t>(copy.height) + 1);
    for (int y = 0; y < copy.height; ++y) {
        runs.rowStart.push_back(runs.runs.size());
        const std::uint32_t* row = argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(copy.width);
        // Stretches of one kind (clear, opaque, see-through); short clear or
        // opaque ones go into the blended runs around them, where they cost
        // less than a run of their own.
        constexpr int kShortest = 16;
        auto kind = [](std::uint32_t pixel) { return pixel >> 24 == 0 ? 0 : pixel >> 24 == 255 ? 1 : 2; };
        for (int x = 0; x < copy.width;) {
            const int which = kind(row[x]);
            int end = x + 1;
            while (end < copy.width && kind(row[end]) == which)
                ++end;
            const bool alone = end - x >= kShortest || which == 2;
            if (which == 0 && alone) {
                x = end;
                continue;
            }
            const bool opaque = which == 1 && alone;
            if (!opaque && runs.runs.size() > runs.rowStart.back() && !runs.runs.back().opaque
                && runs.runs.back().to == x)
                runs.runs.back().to = end;
            else
                runs.runs.push_back({ x, end, opaque, runs.pixels.size() });
            runs.pixels.insert(runs.pixels.end(), row + x, row + end);
            x = end;
        }
    }
    runs.rowStart.push_back(runs.runs.size());
    runs.pixels.shrink_to_fit();
    runs.runs.shrink_to_fit();
}

void SceneRenderer::writeTurned(const Op& op, const std::optional<SDL_Rect>& clip)
{
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface)
        return;
    const SDL_Rect target { static_cast<int>(op.target.x), static_cast<int>(op.target.y),
        static_cast<int>(op.target.w), static_cast<int>(op.target.h) };
    SDL_Rect limit = clip.value_or(SDL_Rect { 0, 0, surface->w, surface->h });
    const SDL_Rect whole { 0, 0, surface->w, surface->h };
    SDL_Rect part;
    if (!SDL_IntersectRect(&limit, &whole, &limit) || !SDL_IntersectRect(&target, &limit, &part))
        return;
    // What SDL has queued lands first: these pixels go over it.
    SDL_RenderFlush(renderer_);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const CopyRuns& runs = *op.runs;
    // Copy columns are window columns plus shift.
    const int shift = (op.source.w ? op.source.x : 0) - target.x;
    const int firstRow = (op.source.w ? op.source.y : 0) - target.y;
    for (int y = part.y; y < part.y + part.h; ++y) {
        const auto row = static_cast<std::size_t>(firstRow + y);
        auto* to = reinterpret_cast<std::uint32_t*>(
            static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        const int lo = part.x + shift, hi = part.x + part.w + shift;
        for (std::size_t i = runs.rowStart[row]; i < runs.rowStart[row + 1]; ++i) {
            const CopyRuns::Run& run = runs.runs[i];
            if (run.from >= hi)
                break;
            const int a = std::max(run.from, lo), b = std::min(run.to, hi);
            if (a >= b)
                continue;
            const std::uint32_t* from = runs.pixels.data() + run.offset + (a - run.from);
            if (run.opaque)
                std::memcpy(to + (a - shift), from, static_cast<std::size_t>(b - a) * 4);
            else
                blendLikeSdl(from, to + (a - shift), b - a);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

SDL_Texture* SceneRenderer::drawnAlone(const Op& op, int width, int height, const SDL_FRect* into, double angle,
    Uint32 format, std::uint32_t* pixels, bool& read)
{
    read = false;
    SDL_Texture* made = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!made)
        return nullptr;
    SDL_Texture* before = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, made);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(op.texture, &blend);
    SDL_SetTextureBlendMode(op.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(op.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(op.texture, 255);
    const SDL_Rect* source = op.source.w ? &op.source : nullptr;
    if (into)
        SDL_RenderCopyExF(renderer_, op.texture, source, into, angle, nullptr, SDL_FLIP_NONE);
    else
        SDL_RenderCopy(renderer_, op.texture, source, nullptr);
    SDL_SetTextureBlendMode(op.texture, blend);
    read = SDL_RenderReadPixels(renderer_, nullptr, format, pixels, width * 4) == 0;
    SDL_SetRenderTarget(renderer_, before);
    return made;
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
        const SDL_FRect inside { (static_cast<float>(bounds.w) - op.target.w) / 2,
            (static_cast<float>(bounds.h) - op.target.h) / 2, op.target.w, op.target.h };
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bounds.w) * static_cast<std::size_t>(bounds.h));
        bool read = false;
        SDL_Texture* made
            = drawnAlone(op, bounds.w, bounds.h, &inside, op.angle, SDL_PIXELFORMAT_RGBA32, pixels.data(), read);
        if (!made)
            return;
        // A copy with no see-through pixel (a screen's background) is copied
        // onto the screen as it is, which is far cheaper than blending it.
        // A turned one is drawn only where it shows: a turned disc's corners
        // would otherwise widen every area it changes.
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
        Turned made_ { made, bounds.w, bounds.h, content, ++serial_, generation_, {}, {} };
        if (read && op.angle != 0)
            made_.radial = radialOf(pixels.data(), bounds.w, bounds.h);
        // A see-through turned copy (a ring of lights) drawn by SDL is
        // blended pixel by pixel, its opaque middle too; written into the
        // window it is copied where opaque and left where nothing shows.
        if (read && op.angle != 0 && !opaque && canWriteWindow())
            listRuns(made_, pixels);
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
    op.runs = copy.runs.rowStart.empty() ? nullptr : &copy.runs;
    if (copy.radial.reach > 0)
        op.radial = { left + static_cast<float>(copy.width) / 2, top + static_cast<float>(copy.height) / 2,
            copy.radial.hole, copy.radial.solid, copy.radial.reach };
}

} // namespace platform::sdl
