#pragma once

#include "platform/sdl/Bitmap.h"

#include <array>
#include <string>
#include <vector>

namespace platform::sdl {

class Fonts;

// Every picture the app names, painted by our own code at start.
struct Artwork {
    std::string name;
    Bitmap bitmap;
    // Nine-slice border in picture pixels: corners keep their size when the
    // picture is stretched. 0: stretched whole.
    int border = 0;
};

// The spin wheel's segments: the wheel stops with its z rotation at
// kSpinAngles[i] (counter-clockwise) and then pays kSpinPrizes[i]; the
// painted wheel puts that prize under the pointer at the top.
inline constexpr std::array<int, 10> kSpinAngles { 18, 54, 90, 126, 162, 198, 234, 270, 306, 342 };
inline constexpr std::array<int, 10> kSpinPrizes { 5, 10, 15, 18, 20, 22, 25, 30, 5, 0 };

// Which segment of the painted spin wheel lies in a direction from its
// centre, given counter-clockwise from the picture's +x axis in degrees.
int spinSegmentAt(float degreesCounterClockwise);

// The scratch cover, which erasers cut holes in, and the erasers, which are
// drawn only as those holes; each by either of its names.
bool isCoverPicture(const std::string& name);
bool isEraserPicture(const std::string& name);

// Number of snake bonus pictures: "snake/bonus0" ... "snake/bonus9".
inline constexpr int kSnakeBonusPictures = 10;

// Every picture's name and the code that paints it.
struct ArtworkPainter {
    std::string name;
    Artwork (*paint)(Fonts&);
};
const std::vector<ArtworkPainter>& artworkPainters();

// Paints them all.
std::vector<Artwork> paintArtwork(Fonts& fonts);

} // namespace platform::sdl
