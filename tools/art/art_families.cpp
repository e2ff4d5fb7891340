#include "art.h"

namespace art
{
const std::vector<family>& art_families()
{
    static const std::vector<family> families = {
        {"button frames", paint_buttons},
        {"check-box and radio indicators", paint_indicators},
        {"arrows", paint_arrows},
        {"panel borders", paint_panels},
    };
    return families;
}
}  // namespace art
