#pragma once

#include "engine/Task.h"

#include <string>

namespace engine {
class Component;
struct RawImage;
} // namespace engine

// The image task of the top banner and of every promotion card: downloads
// the picture at url and, once it is decoded, shows it in target. A transport
// error, an HTTP error status, a body over the download limit or a picture
// the decoder refuses (not PNG or JPEG, over 4 MB, over 4096 x 4096 pixels,
// all checked before any pixel is decoded) writes the error text alone to the
// debug log, and target keeps what it showed. The task belongs to owner.
engine::Task downloadPicture(engine::Component& owner, std::string url, engine::RawImage* target);
