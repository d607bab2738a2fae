#pragma once

#include "app/snake/TileContent.h"
#include "engine/Component.h"

#include <string>
#include <vector>

namespace engine {
struct Image;
struct LayoutRect;
}

// One cell of the snake board: shows the picture of its content, turned in
// steps of 90 degrees, or the empty picture while hidden (for blinking).
// Every snake picture is drawn for rotation 0; positive angles turn it
// counter-clockwise.
class Tile : public engine::Cloneable<Tile> {
public:
    // Picture names, one per content, set on the tile template.
    std::string Empty;
    std::string Apple;
    std::string SnakesHead;
    std::string SnakesBody;
    std::string SnakesTail;
    std::string SnakesBulge;
    std::string SnakesL;
    std::string SnakesLBulged;
    // At least one; a bonus shows one of them at random each time it is set.
    std::vector<std::string> Bonuses;

    TileContent Content() const { return _content; }
    // Also turns the tile back to 0 degrees. The hidden flag is neither read
    // nor cleared: a hidden tile shows its new picture at once.
    void setContent(TileContent content);

    float ZRotation() const { return _zRotation; }
    // Degrees, absolute on screen, about the axis out of the screen.
    void setZRotation(float degrees);

    bool ContentHidden() const { return _contentHidden; }
    void setContentHidden(bool hidden);

    engine::LayoutRect& LayoutRect() const { return *rect_; }
    // The picture the tile shows right now.
    const std::string& picture() const;
    // The picture of the content, shown whenever the tile is not hidden.
    const std::string& lastUsedImage() const { return lastUsedImage_; }

    void Reset() { setContent(TileContent::Empty); }

protected:
    void awake() override;

private:
    const std::string* pictureFor(TileContent content) const;

    engine::Image* image_ = nullptr;
    std::string lastUsedImage_;
    engine::LayoutRect* rect_ = nullptr;
    TileContent _content = TileContent::Empty;
    bool _contentHidden = false;
    float _zRotation = 0;
};
