/*
 * Pairs a label with the painter function of each family; the generator's main walks this table in
 * order and calls the painters one after another.
 */
#include "art.h"

namespace art
{
const std::vector<family>& art_families()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<family> families = {
        {"button frames", paint_buttons},
        {"check-box and radio indicators", paint_indicators},
        {"arrows", paint_arrows},
        {"panel borders", paint_panels},
        {"fader strips", paint_faders},
        {"dial strip", paint_dial},
        {"application icon, about header and logo", paint_shell},
        {"small toolkit icons", paint_small_icons},
        {"histogram grid and ball", paint_histogram},
        {"header bar and mask-side panel icons", paint_mask_side},
        {"main view background tile", paint_views},
        {"photo, background, theme and save panel icons", paint_photo_panels},
        {"the last icons and second names", paint_remaining},
    };
    return families;
}
}  // namespace art
