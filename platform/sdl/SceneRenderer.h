#pragma once

#include "engine/Widgets.h"
#include "engine/ui/Layout.h"
#include "platform/sdl/Fonts.h"
#include "platform/sdl/Pictures.h"

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class GameObject;
class Scene;
} // namespace engine

namespace platform::sdl {

// Draws a scene's widgets into a renderer: the whole canvas scaled to fit
// the output, in scene order, active objects only.
//
// Drawing is split in two: prepare() walks the scene and lists what to draw
// (cheap); draw() sends the list to the renderer (the costly part). A frame
// whose list equals the last drawn one need not be drawn again, which is what
// keeps an idle screen nearly free.
class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer* renderer, Fonts& fonts, PictureSet& pictures);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Lists this frame's drawing for an output of that many pixels; true
    // when it differs from what draw() drew last.
    bool prepare(engine::Scene& scene, int outputWidth, int outputHeight);
    // Draws the prepared list. keepUnchanged: the output still holds the
    // last drawn frame (a software window does), so only the area where the
    // list changed is drawn again; otherwise the whole output is.
    void draw(bool keepUnchanged = false);

    // Turned pictures drawn from copies made once per angle and size, and
    // changed areas that come back (a ring turning through a few phases)
    // copied from what was drawn there before: for SDL's software renderer,
    // which otherwise turns and blends them afresh each frame.
    void setCacheTurned(bool on) { cacheTurned_ = on; }
    // Whether pixels may be written straight into a software window rather
    // than drawn through SDL (on by default): a drawing with it off is what
    // SDL itself makes of the same list.
    void setWriteWindow(bool on) { writeWindowAllowed_ = on; }

    // Milliseconds since start, for the caret's blink; tests set it.
    void setClockMillis(std::uint64_t millis) { millis_ = millis; }
    std::size_t drawCount() const { return ops_.size(); }
    // The window pixels the last draw() drew again (w == 0: none), and
    // whether it copied them from an earlier drawing of the same area.
    SDL_Rect lastDrawnArea() const { return lastArea_; }
    bool lastDrawCopied() const { return lastCopied_; }

private:
    struct Cover;
    struct SpunSlot;
    // The pixels of a turned copy that show, row by row: runs of opaque
    // pixels, which are copied, and of see-through ones, which are blended
    // (copy columns [from, to)). Their pixels (kTextureFormat) lie one run
    // after the other, read in the order they are drawn: a ring of lights'
    // copy is mostly clear, and its phases come from memory each frame.
    struct CopyRuns {
        struct Run {
            int from, to;
            bool opaque;
            std::size_t offset; // of its first pixel in pixels
        };
        std::vector<Run> runs;
        std::vector<std::size_t> rowStart; // a row's runs: [rowStart[y], rowStart[y + 1])
        std::vector<std::uint32_t> pixels;
    };
    struct Op {
        SDL_Texture* texture = nullptr;
        SDL_Rect source {}; // w == 0: the whole texture
        SDL_FRect target {};
        float angle = 0; // clockwise on screen, degrees
        SDL_Color colour { 255, 255, 255, 255 };
        std::uint64_t version = 0; // content changes of a texture we update
        SDL_Rect clip {};          // w == 0: none
        // The rubbed cover this op draws, which knows what changed between
        // two of its versions; null for anything else.
        const Cover* cover = nullptr;
        bool turned = false; // drawn from a turned copy
        // Round pictures (a wheel, a ring), drawn 1:1 from a texture made
        // here: nothing shows nearer the centre than hole or beyond reach,
        // and all is opaque nearer than solid (window pixels). Parts that
        // show nothing are then not drawn, and opaque parts are copied
        // rather than blended. reach == 0: not known.
        struct Radial {
            float cx = 0, cy = 0, hole = 0, solid = 0, reach = 0;
        } radial;
        // Spun pixels to write straight into the window; null otherwise.
        const SpunSlot* spun = nullptr;
        // The runs of a turned copy whose pixels are written straight into
        // the window; null otherwise.
        const CopyRuns* runs = nullptr;
        bool operator==(const Op& o) const;
    };
    // The radial extent of pixels about the centre of their rectangle.
    static Op::Radial radialOf(const std::uint32_t* pixels, int width, int height);
    void drawOp(const Op& op, const std::optional<SDL_Rect>& wanted);
    // An opaque op over the whole of that area: nothing under it shows.
    bool covers(const Op& op, const SDL_Rect& area) const;
    // Draws a radial op in tiles, skipping the empty ones.
    void drawRadial(const Op& op, const std::optional<SDL_Rect>& area);
    // One cutter's rub, in cover pixels.
    struct Stroke {
        engine::Vec2 from, to, radii;
        bool operator==(const Stroke&) const = default;
    };
    // A masked image with the cutters over it rubbed out, kept at the size
    // it is drawn (one texture pixel per window pixel).
    struct Cover {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::vector<std::uint8_t> whole; // the picture at that size, unrubbed
        std::vector<std::uint8_t> pixels;
        std::map<const engine::GameObject*, Stroke> applied;
        std::uint64_t version = 0;
        std::uint64_t lastSeen = 0;
        // The latest changes: the version each made from which, and the
        // cover pixels it touched.
        struct Change {
            std::uint64_t from, to;
            SDL_Rect touched;
        };
        std::deque<Change> changes;
        // The cover pixels changed from version `since` to the current one;
        // none when that version is no longer known.
        std::optional<SDL_Rect> changedSince(std::uint64_t since) const;
    };
    struct RawTexture {
        std::weak_ptr<const engine::Texture> source;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastSeen = 0;
        std::uint64_t serial = 0;
    };
    struct Eraser {
        const engine::GameObject* object;
        engine::Vec2 centre; // canvas
        engine::Vec2 radii;  // canvas units
        engine::Vec2 from;   // canvas: where its stroke starts
    };

    std::optional<SDL_Rect> changedArea();
    // The changed window pixels that are not under an opaque op that stayed
    // as it was, in parts that do not overlap; only with a list of the same
    // length as the one drawn last.
    std::vector<SDL_Rect> visibleChanges() const;
    // A square of window pixels that an opaque round op drawn after this
    // one covers, over part of this one; none when there is none.
    std::optional<SDL_Rect> hiddenUnder(std::size_t index, const Op& op) const;
    // Draws the ops over that area of the window (the whole one: none).
    void drawArea(const std::optional<SDL_Rect>& area);
    struct TurnedKey {
        SDL_Texture* texture;
        std::uint64_t version;
        int sx, sy, sw, sh;
        int width4, height4; // quarter pixels
        int angle100;        // hundredths of a degree
        auto operator<=>(const TurnedKey&) const = default;
    };
    struct Turned {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        SDL_Rect content {}; // the part with pixels that show
        std::uint64_t serial = 0;
        std::uint64_t lastSeen = 0;
        Op::Radial radial; // about the copy's centre
        CopyRuns runs;     // empty: drawn by SDL
    };
    TurnedKey turnedKey(const Op& op) const;
    // Writes a turned copy's runs into a software window, within the clip,
    // blended as SDL's own renderer blends them.
    void writeTurned(const Op& op, const std::optional<SDL_Rect>& clip);
    // Lists a copy's runs from its pixels (RGBA32).
    static void listRuns(Turned& copy, const std::vector<std::uint32_t>& rgba);
    void useTurnedCopy(Op& op);
    // Whether a turned op's angle and size were listed a short while ago
    // (a ring turning through its phases, a wheel at rest): worth a copy.
    bool seenLately(const TurnedKey& key);
    // A turned op at an angle not seen lately (a wheel turning): turned here,
    // from its upright pixels at the drawn size, into a texture kept for the
    // purpose and drawn upright; only the part where its pixels can be is
    // drawn. False when it cannot be (the op is then drawn as it is).
    bool spinPiece(Op& op);
    struct UprightKey {
        SDL_Texture* texture;
        std::uint64_t version;
        int sx, sy, sw, sh;
        int width, height;
        auto operator<=>(const UprightKey&) const = default;
    };
    struct Upright {
        std::vector<std::uint32_t> pixels; // kTextureFormat
        int width = 0, height = 0;
        Op::Radial radial; // about the picture's centre
        std::uint64_t lastSeen = 0;
        // The angle it was spun to last, and in which frame.
        float lastAngle = 0;
        std::uint64_t lastGeneration = 0;
    };
    Upright* upright(const Op& op, int width, int height);
    // OP's picture drawn alone, as it is (alpha included: blended later,
    // once), into a new WIDTH x HEIGHT target texture: over all of it when
    // INTO is null, otherwise at INTO turned by ANGLE. Its pixels are read
    // into PIXELS in FORMAT; READ says whether that worked. Null when SDL
    // cannot make the target.
    SDL_Texture* drawnAlone(const Op& op, int width, int height, const SDL_FRect* into, double angle, Uint32 format,
        std::uint32_t* pixels, bool& read);
    struct SpunSlot {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        // This frame's turned pixels, out.w x out.h, when they go through
        // the texture.
        std::vector<std::uint32_t> pixels;
        int rows = 0, columns = 0;
        // How this frame's op turns its upright pixels onto the window
        // rectangle out; a spun op written straight into the window is
        // turned only where it is drawn (see spunRow).
        const Upright* shape = nullptr;
        SDL_Rect out {};
        double cx = 0, cy = 0, c = 1, s = 0, r2 = 0;
        std::int64_t stepX = 0, stepY = 0;
        bool fast = false; // sampled at every other pixel and row
        bool inside = false; // every sample lies on the upright pixels
        std::uint64_t serial = 0; // the op's version: new each frame
    };
    // The window columns [from, to) of a row of out where a spun op's
    // pixels can be.
    static std::pair<int, int> spunExtent(const SpunSlot& slot, int row);
    // Writes the turned pixels of a row of out for window columns [x0, x1),
    // zero where none shows; row is one that is sampled, not a copy of the
    // one above.
    static void sampleSpunRow(const SpunSlot& slot, int row, int x0, int x1, std::uint32_t* line);
    // The turned pixels of any row of out for window columns [x0, x1): the
    // same as turning the whole op and cutting that part out.
    const std::uint32_t* spunRow(const SpunSlot& slot, int row, int x0, int x1);
    // Whether the window's own pixels can take spun pixels as they are.
    bool canWriteWindow();
    // The software window's pixel format, when it is one of those; else 0.
    Uint32 windowFormat();
    // Blends a see-through plain rectangle (a dim layer) into the window's
    // pixels, within the clip: far quicker than SDL's own blended fill.
    void dimWindow(const Op& op, const std::optional<SDL_Rect>& clip);
    // Writes a spun op's pixels into the window, within the clip: opaque
    // runs copied, edges blended, see-through pixels left.
    void writeSpun(const Op& op, const std::optional<SDL_Rect>& clip);
    // A drawing of a changed area, kept to be copied back when the same
    // area shows the same ops again.
    struct Composite {
        SDL_Rect area {};
        std::vector<Op> ops;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastSeen = 0;
    };
    std::vector<Op> opsTouching(const SDL_Rect& area) const;
    bool copyComposite(const SDL_Rect& area, const std::vector<Op>& touching);
    void keepComposite(const SDL_Rect& area, std::vector<Op> touching, std::uint64_t signature);
    void forgetComposite(std::size_t index);
    bool scaled(const Op& op) const;
    void visit(engine::GameObject& object);
    void drawObject(engine::GameObject& object);
    // The largest rectangle of that picture's shape inside the box, centred.
    static engine::ui::Rect fitted(const engine::ui::Rect& box, int width, int height);
    // One textured piece: a rectangle of the object's own frame.
    void piece(SDL_Texture* texture, const SDL_Rect* source, const engine::ui::Rect& local,
        const engine::ui::Transform& toCanvas, engine::Color colour, std::uint64_t version = 0);
    void picture(const std::string& name, const engine::ui::Rect& local, const engine::ui::Transform& toCanvas,
        engine::Color colour);
    void skinned(Skin which, const engine::ui::Rect& local, const engine::ui::Transform& toCanvas, engine::Color colour);
    void drawPicture(const Picture& found, const engine::ui::Rect& local, const engine::ui::Transform& toCanvas,
        engine::Color colour);
    void nineSlice(const Picture& picture, const engine::ui::Rect& local, const engine::ui::Transform& toCanvas,
        engine::Color colour);
    void label(const engine::Label& label, const engine::ui::Rect& local, const engine::ui::Transform& toCanvas);
    void inputField(const engine::InputField& field, bool hasBackground, const engine::ui::Rect& local,
        const engine::ui::Transform& toCanvas);
    void toggle(const engine::Toggle& toggle, const engine::ui::Rect& local, const engine::ui::Transform& toCanvas);
    void cover(const std::string& name, const engine::GameObject& object, const engine::ui::Rect& local, const engine::ui::Transform& toCanvas,
        engine::Color colour);
    std::vector<std::uint8_t> scaledPixels(const engine::draw::Bitmap& bitmap, int width, int height);
    const RawTexture* rawTexture(const std::shared_ptr<const engine::Texture>& texture);
    void collectErasers(engine::GameObject& object);
    void forgetUnused();

    SDL_Renderer* renderer_;
    Fonts& fonts_;
    PictureSet& pictures_;
    engine::ui::Letterbox box_;
    std::vector<Op> ops_;
    // The RectMask clip of the objects being visited, window pixels; w == 0: none.
    SDL_Rect clip_ {};
    std::vector<Op> drawn_;
    int drawnWidth_ = -1, drawnHeight_ = -1;
    std::vector<Eraser> erasers_;
    std::map<const engine::GameObject*, Cover> covers_;
    std::map<const engine::Texture*, RawTexture> raws_;
    std::set<std::string, std::less<>> unknownPictures_;
    std::map<TurnedKey, Turned> turned_;
    std::map<TurnedKey, std::uint64_t> sightings_; // the generation each was last listed
    std::map<UprightKey, Upright> uprights_;
    std::deque<SpunSlot> spun_; // one per spun op of a frame, in list order
    std::size_t spunUsed_ = 0;
    // spunRow's rows: the last sampled one, and a row copied from it.
    std::vector<std::uint32_t> spunLine_, spunCopy_;
    std::uint64_t spunLineSerial_ = 0;
    int spunLineRow_ = -1, spunLineX0_ = 0, spunLineX1_ = 0;
    int writeWindow_ = -1; // canWriteWindow(), once known
    bool writeWindowAllowed_ = true;
    std::vector<Composite> composites_;
    std::size_t compositeBytes_ = 0;
    // Signatures of the latest changed areas: one seen again is kept.
    std::deque<std::uint64_t> recentAreas_;
    SDL_Rect lastArea_ {};
    bool turningOnly_ = false; // only turned copies changed in the area
    bool lastCopied_ = false;
    bool cacheTurned_ = false;
    float symmetry_ = 0;    // of the picture being listed
    static constexpr float kPressDepth = 6; // canvas units a held button sinks
    float pressDown_ = 0;   // how far the objects being listed sink, canvas units
    bool changing_ = false; // the piece being listed has pixels that change
    std::uint64_t generation_ = 0;
    std::uint64_t millis_ = 0;
    // Content serials of the textures we make or change: an op that names the
    // same texture address with the same serial shows the same pixels.
    std::uint64_t serial_ = 0;
};

} // namespace platform::sdl
