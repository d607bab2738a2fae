/*
 * Turns a content value into a picture name and an angle for one board cell. awake must run first,
 * because it finds the image that the content methods write to. setContent resets the angle, so a
 * caller sets the rotation after the content, and it records the chosen picture for
 * setContentHidden to bring back.
 */
#include "app/snake/Tile.h"

#include "app/snake/Extensions.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <stdexcept>

void Tile::awake()
{
    image_ = getComponent<engine::Image>();
    if (!image_)
        throw std::logic_error("tile " + gameObject().name() + " has no image");
    rect_ = &gameObject().layout;
    setContent(TileContent::Empty);
    _contentHidden = false;
}

const std::string* Tile::pictureFor(TileContent content) const
{
    switch (content) {
    case TileContent::Empty:
        return &Empty;
    case TileContent::Apple:
        return &Apple;
    case TileContent::Bonus:
        return nullptr; // drawn anew each time, see setContent
    case TileContent::SnakesHead:
        return &SnakesHead;
    case TileContent::SnakesBody:
        return &SnakesBody;
    case TileContent::SnakesTail:
        return &SnakesTail;
    case TileContent::SnakesBulge:
        return &SnakesBulge;
    case TileContent::SnakesL:
        return &SnakesL;
    case TileContent::SnakesLBulged:
        return &SnakesLBulged;
    }
    return nullptr; // a value outside the enumeration keeps the picture
}

void Tile::setContent(TileContent content)
{
    _content = content;
    setZRotation(0);
    if (content == TileContent::Bonus)
        image_->picture = Utils::Extensions::RandomElement(random(), Bonuses);
    else if (const std::string* picture = pictureFor(content))
        image_->picture = *picture;
    // A random bonus cannot be looked up again from the content, so the picture itself is
    // remembered.
    lastUsedImage_ = image_->picture;
}

void Tile::setZRotation(float degrees)
{
    _zRotation = degrees;
    // The layout holds rotations relative to the parent; subtract what the
    // ancestors turn so the tile ends up at this angle on screen.
    float inherited = 0;
    // Read at the time of the call; an ancestor turned later turns the tile with it.
    for (const engine::GameObject* up = gameObject().parent(); up; up = up->parent())
        inherited += up->layout.rotationZ;
    // With ancestors turning 90 and -30, inherited is 60, so a requested 90 is stored as 30.
    gameObject().layout.rotationZ = degrees - inherited;
}

void Tile::setContentHidden(bool hidden)
{
    _contentHidden = hidden;
    image_->picture = hidden ? Empty : lastUsedImage_;
}

const std::string& Tile::picture() const
{
    return image_->picture;
}
