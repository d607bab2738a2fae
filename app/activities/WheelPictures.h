#pragma once

namespace engine::draw {
class PictureRegistry;
}

// The two wheel screens' pictures, painted from the wheels' own tables:
//   "wheel/spin"        the spin wheel's face: ten segments, segment i centred
//                       where the pointer (at the top) is once the wheel has
//                       turned counter-clockwise by kSegmentAngles[i]
//   "wheel/lucky"       the lucky wheel's face, its hub saying LUCKY
//   "wheel/lights"      a ring of lights around the lucky wheel
//   "wheel/pointer"     the pointer, pointing down at the wheel
// 24 lights in two alternating colours.
inline constexpr float kLightsSymmetry = 30;

void registerWheelPictures(engine::draw::PictureRegistry& pictures);
