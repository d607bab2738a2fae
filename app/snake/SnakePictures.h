#pragma once

namespace engine::draw {
class PictureRegistry;
}

// The snake screen's pictures, 64 x 64 tiles painted for rotation 0 (the
// tiles turn them counter-clockwise in steps of 90 degrees):
//   "snake/empty"        a grass cell
//   "snake/apple"        an apple on grass
//   "snake/bonus0".."snake/bonus9"  bonus fruit and gems on grass
//   "snake/head"         head looking up: eyes and tongue towards the top
//                        edge, the neck joins the body at the bottom edge
//   "snake/body"         straight piece from the top edge to the bottom edge
//   "snake/bulge"        the same with a round swelling (a swallowed apple)
//   "snake/corner"       a quarter ring joining the right and the top edge
//   "snake/cornerBulge"  the same with a swelling half-way round
//   "snake/tail"         tapering tail: joins the body at the bottom edge
void registerSnakePictures(engine::draw::PictureRegistry& pictures);
