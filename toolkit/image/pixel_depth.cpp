/*
 * Refuses pixel depths an operation cannot handle; the message is built only on a miss, and
 * with_pixel_depth throws the same text.
 */
#include "toolkit/image/pixel_depth.h"

#include <algorithm>

namespace zev
{
std::string unsupported_depth_text(const char* operation, int bytes_per_pixel, std::initializer_list<int> supported)
{
    std::string text = "ERROR: ";
    text += operation;
    text += " does not support images with " + std::to_string(bytes_per_pixel) + " bytes per pixel (supported: ";
    bool first = true;
    for (int depth : supported)
    {
        // Written before each depth but the first, so {1, 4} gives "1, 4" and {4} just "4".
        if (!first)
            text += ", ";
        text += std::to_string(depth);
        first = false;
    }
    return text + ").";
}

void require_pixel_depth(const char* operation, int bytes_per_pixel, std::initializer_list<int> supported)
{
    // An empty list matches nothing, so every depth is then refused.
    if (std::find(supported.begin(), supported.end(), bytes_per_pixel) == supported.end())
        throw exception(unsupported_depth_text(operation, bytes_per_pixel, supported));
}
}  // namespace zev
