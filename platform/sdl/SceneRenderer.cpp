/*
 * Turns a scene's tree of widgets into a flat list of textured rectangles in window pixels, and
 * tells whether that list differs from the one drawn last. prepare() walks the tree twice, first
 * gathering erasers, then visiting each active object, whose widgets are broken down into calls to
 * piece(). Geometry stays in canvas units until piece() scales, turns and snaps it. The members
 * clip_, pressDown_ and symmetry_ act as hidden arguments to piece(), so code that sets one must
 * put it back afterwards. Textures kept between frames are stamped with generation_, and a
 * periodic sweep destroys those that have gone unused.
 */
#include "platform/sdl/SceneRenderer.h"

#include "platform/sdl/RendererPixels.h"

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

SDL_Color toSdl(Color c)
{
    return { channel(c.r), channel(c.g), channel(c.b), channel(c.a) };
}

// Gives null both for a missing component and for one switched off, so callers need a single test.
template <class T>
T* enabled(const GameObject& object)
{
    T* component = object.getComponent<T>();
    return component && component->enabled() ? component : nullptr;
}


} // namespace

// Leaves out turned, radial, spun and runs, which say how an op is drawn rather than what it
// shows. Floats are compared exactly: a still scene computes the same values each frame, and the
// slightest movement must count as a change.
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

// SDL_DestroyRenderer also frees a renderer's textures, so this object has to go before its
// renderer does. Textures taken from fonts_ and pictures_ are not destroyed here.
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
    // The slots in spun_ are kept with their textures from frame to frame; only the count of those
    // in use starts again.
    spunUsed_ = 0;
    pressDown_ = 0;
    erasers_.clear();
    clip_ = {};
    pictures_.useRegistry(&scene.pictures());
    // Erasers need a pass of their own: a cutter may come later in the tree than the masked image
    // it rubs, and that image is listed during the second pass.
    for (GameObject* root : scene.roots())
        collectErasers(*root);
    for (GameObject* root : scene.roots())
        visit(*root);
    forgetUnused();
    fonts_.endGeneration();
    // The size is compared too, because the lists can match at two sizes: an empty scene gives an
    // empty list at both.
    return !(ops_ == drawn_ && outputWidth == drawnWidth_ && outputHeight == drawnHeight_);
}

void SceneRenderer::collectErasers(GameObject& object)
{
    if (!object.activeSelf() || object.destroyed())
        return;
    if (auto* cutter = enabled<engine::Cutter>(object)) {
        Transform toCanvas = engine::ui::objectToCanvas(object);
        Rect local = engine::ui::localRect(object);
        engine::Vec2 centre = toCanvas.apply(local.centre());
        // Radii are half the cutter's size in its own frame. Without a starting point the stroke
        // begins and ends at the centre, so it has no length.
        erasers_.push_back({ &object, centre, { local.width / 2, local.height / 2 }, cutter->from.value_or(centre) });
    }
    for (GameObject* child : object.children())
        collectErasers(*child);
}

// Lists an object, then its children, so children lie over their parent. An inactive or destroyed
// object hides its whole subtree. The clip and press depth are inherited by the children and
// restored on the way out, so siblings don't see them. Nested held buttons add up their depths.
void SceneRenderer::visit(GameObject& object)
{
    if (!object.activeSelf() || object.destroyed())
        return;
    // A held button sinks a little with its caption, besides its darker
    // shade: the finger feels it go down.
    const float outerPress = pressDown_;
    if (auto* button = enabled<engine::Button>(object); button && button->pressed && button->interactable)
        pressDown_ += kPressDepth;
    // Comes before the mask is applied: a RectMask clips the children, while the object's own
    // graphics keep the clip of its ancestors.
    drawObject(object);
    const SDL_Rect outer = clip_;
    if (enabled<engine::RectMask>(object)) {
        const Rect local = engine::ui::localRect(object);
        const Transform toCanvas = engine::ui::objectToCanvas(object);
        const engine::Vec2 a = box_.canvasToWindow(toCanvas.apply({ local.left, local.top() }));
        const engine::Vec2 b = box_.canvasToWindow(toCanvas.apply({ local.right(), local.bottom }));
        // Two opposite corners are enough for the clip. min and fabs are needed because canvas y
        // grows upwards and window y downwards, so the corners can swap order. Corners at x 10.4
        // and 110.6 give x 10 and width 100.
        SDL_Rect mask { static_cast<int>(std::lround(std::min(a.x, b.x))), static_cast<int>(std::lround(std::min(a.y, b.y))),
            static_cast<int>(std::lround(std::fabs(b.x - a.x))), static_cast<int>(std::lround(std::fabs(b.y - a.y))) };
        SDL_Rect both {};
        // Width 0 stands for "no clip", so the outermost mask is taken whole; a nested one can
        // only narrow what it inherits.
        if (outer.w == 0)
            both = mask;
        else if (!SDL_IntersectRect(&outer, &mask, &both))
            both = { mask.x, mask.y, 0, 0 };
        // An empty clip would mean "none": nothing of the children shows then.
        if (both.w <= 0 || both.h <= 0) {
            // clip_ has not been changed yet on this path, so only the press depth needs
            // restoring.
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
    // With no usable size there is no ratio to keep, and this also avoids dividing by zero.
    if (width <= 0 || height <= 0 || box.width <= 0 || box.height <= 0)
        return box;
    // The smaller ratio wins, so neither side overflows. A 50 x 50 picture in a 200 x 100 box gets
    // min(4, 2) = 2, becomes 100 x 100 and moves 50 to the right.
    const float scale = std::min(box.width / static_cast<float>(width), box.height / static_cast<float>(height));
    const float w = static_cast<float>(width) * scale, h = static_cast<float>(height) * scale;
    return { box.left + (box.width - w) / 2, box.bottom + (box.height - h) / 2, w, h };
}

// The order of the blocks is the stacking order: panel and pictures at the back, then the default
// button skin, field and toggle, with the label on top. Only the graphics passed through state()
// take on the button's look; field, toggle and label keep their own colours.
void SceneRenderer::drawObject(GameObject& object)
{
    const Transform toCanvas = engine::ui::objectToCanvas(object);
    const Rect local = engine::ui::localRect(object);

    // A button shows its state through the graphics on its own object, the
    // way a phone's toolkit tints a button's target graphic.
    auto* button = enabled<engine::Button>(object);
    float shade = 1, fade = 1;
    // Disabled is tested first, so a button that is both disabled and pressed looks disabled:
    // darker and half as opaque.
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
        // piece() reads this member, so it must be cleared or the next pieces would have their
        // angles reduced as well.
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
    // The default skin is only for a button with nothing else to show. A raw image that has a
    // texture counts as a graphic even when rawTexture() returns null.
    if (button && !graphic && !field && !toggleWidget)
        skinned(Skin::Button, local, toCanvas, state(Color::rgb(232, 232, 238)));
    if (field)
        inputField(*field, graphic, local, toCanvas);
    if (toggleWidget)
        toggle(*toggleWidget, local, toCanvas);
    if (auto* text = enabled<engine::Label>(object))
        label(*text, local, toCanvas);
}

// Turns one rectangle of the object's frame into an op: place, turn, snap to pixels, then choose
// how a turned or scaled piece is best drawn. Pieces that cannot show, being empty or fully
// transparent, are dropped and never reach the list.
void SceneRenderer::piece(SDL_Texture* texture, const SDL_Rect* source, const Rect& local, const Transform& toCanvas,
    Color colour, std::uint64_t version)
{
    if (!texture || local.width <= 0 || local.height <= 0)
        return;
    Op op;
    op.texture = texture;
    if (source)
        op.source = *source;
    // Only the centre goes through the transform; the size is just the local size times the window
    // scale, and the rotation is kept as an angle about that centre.
    engine::Vec2 centre = box_.canvasToWindow(toCanvas.apply(local.centre()));
    // Window y grows downwards, so adding sinks the piece: 6 canvas units at scale 0.5 are 3
    // pixels.
    centre.y += pressDown_ * box_.scale;
    float w = local.width * box_.scale;
    float h = local.height * box_.scale;
    op.target = { centre.x - w / 2, centre.y - h / 2, w, h };
    // The sign flips because op angles run clockwise on screen.
    op.angle = -toCanvas.angleDegrees();
    if (symmetry_ > 0) {
        // Angles that look alike are folded into [0, symmetry_), so they can share one copy. With
        // a symmetry of 60, -75 leaves -15 after fmod and becomes 45.
        op.angle = std::fmod(op.angle, symmetry_);
        if (op.angle < 0)
            op.angle += symmetry_;
    }
    const float quarterTurns = op.angle / 90.f;
    const bool upright = std::fmod(op.angle, 180.f) == 0;
    // At a quarter turn the target still holds the unturned size, so its edges match those on
    // screen only when the piece is square.
    const bool squareOnQuarter = quarterTurns == std::round(quarterTurns) && std::abs(w - h) < 0.01f;
    if (upright || squareOnQuarter) {
        // Edges on whole pixels: pieces that meet (a nine-slice's, a board's
        // tiles) then share their edge at any scale, with no seam between.
        const float left = std::round(op.target.x), top = std::round(op.target.y);
        // Both edges are rounded and the width is taken between them; rounding the width by itself
        // could open a gap. From x 10.4 and width 20.3 come edges 10 and 31, and a neighbour
        // starting at 30.7 also begins at 31.
        op.target = { left, top, std::round(op.target.x + w) - left, std::round(op.target.y + h) - top };
        if (op.target.w <= 0 || op.target.h <= 0)
            return;
    }
    op.colour = toSdl(colour);
    op.clip = clip_;
    op.version = version;
    if (op.colour.a == 0)
        return;
    // An angle not seen lately is not worth a stored copy, so it is spun for this frame. If
    // spinning fails the op is listed as it was; if it succeeds but leaves no width, there is
    // nothing to draw and nothing is listed.
    if (cacheTurned_ && !changing_ && op.angle != 0 && !seenLately(turnedKey(op))) {
        if (!spinPiece(op))
            ops_.push_back(op);
        else if (op.target.w > 0)
            ops_.push_back(op);
        return;
    }
    // A plain upright rectangle stays a fill: cheaper than any copy of it.
    const bool plain = texture == pictures_.white() && op.angle == 0;
    // Upright pieces that are stretched or shrunk use a copy too, not just turned ones. Pieces
    // whose pixels are changing are kept out.
    if (cacheTurned_ && !changing_ && !plain && (op.angle != 0 || scaled(op)))
        useTurnedCopy(op);
    ops_.push_back(op);
}

bool SceneRenderer::scaled(const Op& op) const
{
    // A source width of 0 means the whole texture, so its real size has to be asked for. If that
    // fails the piece counts as unscaled and is drawn directly.
    int w = op.source.w, h = op.source.h;
    if (w == 0 && SDL_QueryTexture(op.texture, nullptr, nullptr, &w, &h) != 0)
        return false;
    return std::abs(static_cast<float>(w) - op.target.w) > 0.01f || std::abs(static_cast<float>(h) - op.target.h) > 0.01f;
}

void SceneRenderer::picture(const std::string& name, const Rect& local, const Transform& toCanvas, Color colour)
{
    const Picture* found = pictures_.find(name);
    if (!found) {
        // The set remembers names already reported, so a missing picture is logged once rather
        // than every frame.
        if (unknownPictures_.insert(name).second)
            std::fprintf(stderr, "window: no picture named \"%s\"; drawn as a plain rectangle\n", name.c_str());
        piece(pictures_.white(), nullptr, local, toCanvas, colour);
        return;
    }
    drawPicture(*found, local, toCanvas, colour);
}

void SceneRenderer::skinned(Skin which, const Rect& local, const Transform& toCanvas, Color colour)
{
    // A missing skin draws nothing and reports nothing, unlike a missing named picture.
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
    // The border may take at most half of each side. A border of 20 on a 100 x 30 rectangle
    // becomes 15, the x cuts fall at 0, 15, 85 and 100 from the left, and the middle row has no
    // height.
    const float b = std::min({ static_cast<float>(B), local.width / 2, local.height / 2 });
    const int srcX[4] = { 0, B, pic.width - B, pic.width };
    const int srcY[4] = { 0, B, pic.height - B, pic.height }; // from the top
    const float dstX[4] = { local.left, local.left + b, local.right() - b, local.right() };
    const float dstY[4] = { local.top(), local.top() - b, local.bottom + b, local.bottom }; // downwards
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Source rows count down from the top while canvas y counts up, so the bottom of a
            // part is the next entry of dstY.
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
    // The scale is divided by further down, so zero must stop here.
    if (text.text.empty() || box_.scale <= 0)
        return;
    // Text is rendered at its final window size and then measured back into canvas units, so
    // piece() shows it without scaling. Size 40 at scale 0.5 is rendered at 20 pixels, and a
    // result 120 pixels wide takes 240 units.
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
    // The rendered text can be narrower than its box, so the alignment is applied again to place
    // the texture as a whole.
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
    // Five percent of the width, up to 18 units: 10 for a field 200 wide, 18 from 360 upwards.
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
            // Cuts the texture rather than shrinking it. With 300 pixels of text and room for 180,
            // typed text starts at pixel 120, while a placeholder starts at 0 to show its
            // beginning.
            source = { empty ? 0 : rendered->width - visible, 0, visible, rendered->height };
            w = static_cast<float>(visible) / box_.scale;
        }
        piece(rendered->texture, &source, { local.left + pad, local.bottom + (local.height - h) / 2, w, h }, toCanvas,
            empty ? Color::rgb(150, 150, 160) : Color::rgb(30, 30, 40), rendered->serial);
        // A placeholder does not push the caret along: in an empty field it stands at the left
        // padding.
        textWidth = empty ? 0 : w;
    }
    // The caret shows in even periods of 530 ms: visible from 0 to 529, hidden from 530 to 1059.
    if (field.focused && (millis_ / 530) % 2 == 0) {
        Rect caret { local.left + pad + textWidth + 2, local.bottom + (local.height - caretHeight) / 2, 4, caretHeight };
        piece(pictures_.white(), nullptr, caret, toCanvas, Color::rgb(30, 30, 40));
    }
}

void SceneRenderer::toggle(const engine::Toggle& widget, const Rect& local, const Transform& toCanvas)
{
    float side = std::min(local.height, local.width);
    // The box is 80% of the shorter side, kept at the left and centred in height. A 300 x 50
    // toggle gets a 40 x 40 box, 5 units in from the left and the bottom.
    float box = side * 0.8f;
    Rect check { local.left + (side - box) / 2, local.bottom + (local.height - box) / 2, box, box };
    skinned(Skin::Checkbox, check, toCanvas, Color::white());
    if (widget.isOn)
        skinned(Skin::Check, check, toCanvas, Color::white());
}

void SceneRenderer::forgetUnused()
{
    // The caches are swept once in 60 prepared frames rather than each time. With the limit below,
    // an entry goes 121 to 180 frames after it was last seen.
    if (generation_ % 60 != 0)
        return;
    // Compared as lastSeen + keep, because generation_ - keep would wrap around in the first 120
    // frames of an unsigned counter.
    const std::uint64_t keep = 120;
    // Goes backwards, so that removing an entry does not make the loop skip one still to be
    // checked.
    for (std::size_t i = composites_.size(); i-- > 0;)
        if (composites_[i].lastSeen + keep < generation_)
            forgetComposite(i);
    // The maps hold plain SDL pointers, so the texture must be destroyed in the predicate, just
    // before its entry is erased.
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
    // A raw texture also goes when its source no longer exists, however recently it was seen: the
    // map's key is only an address, which a later texture may be given.
    std::erase_if(raws_, [&](auto& item) {
        if (item.second.lastSeen + keep >= generation_ && !item.second.source.expired())
            return false;
        SDL_DestroyTexture(item.second.texture);
        return true;
    });
}

} // namespace platform::sdl
