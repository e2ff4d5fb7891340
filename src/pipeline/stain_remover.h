// The stain remover: small connected groups of pixels that are not fully
// opaque (holes in the subject) are made opaque, small groups that are not
// fully transparent (dust in the background) transparent, through the stain
// plane (255 and 0; 127 elsewhere). A pixel's value is mask + 2 (brush - 127),
// unclamped: opaque from 255 on, transparent up to 0; the pixels between
// belong to groups of both kinds. Groups are 4-connected (touching at a corner
// is not enough). Where a pixel is in a small group of both kinds, dust wins.
#pragma once

#include <cstdint>
#include <optional>

#include <QSize>

#include "toolkit/image/image_unified.h"

namespace zev
{
class timer;
}

namespace vel
{
// Largest group sizes removed; below 1 a kind is left alone.
struct stain_limits
{
    int holes = 0;
    int dust = 0;
};

// The limits from the two fields' whole numbers ("Hole remover:", "Dust
// remover:"), a hole field that holds none counting as 0. None when the
// remover is off: the dust field holds no whole number (an empty field
// switches the remover off) or both limits are below 1.
std::optional<stain_limits> stain_limits_from(std::optional<int> holes, std::optional<int> dust);

// The plane at the photo's size (reused when it has it), every byte 127.
void reset_stain_plane(zev::image_unified<zev::image_simple<1>>& stains, QSize photo);

// Writes 255 over every not fully opaque group of at most limits.holes
// pixels, then 0 over every not fully transparent group of at most
// limits.dust pixels. The three planes must have one size (otherwise nothing
// is written). The row scan runs band-parallel; the groups are walked run by
// run (horizontal stretches of one kind), each run once.
// The timer, when given, gets the checkpoints "scanning image" and
// "processing groups" with photo_bytes.
void mark_stains(zev::image_access_w8 mask, zev::image_access_w8 brush, const stain_limits& limits,
                 zev::image_access_w8 stains, zev::timer* timer = nullptr, int32_t photo_bytes = 0);
}  // namespace vel
