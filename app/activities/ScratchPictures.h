#pragma once

namespace engine::draw {
class PictureRegistry;
}

// The scratch card's cover, "scratch/cover": brushed silver saying SCRATCH
// HERE, which the card's erasers rub away (a MaskedImage).
void registerScratchPictures(engine::draw::PictureRegistry& pictures);
