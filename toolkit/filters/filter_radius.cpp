/*
 * Refuses radii above the common limit, naming the operation in the message.
 */
#include "toolkit/filters/filter_radius.h"

#include <string>

#include "toolkit/core/exception.h"

namespace zev
{
void check_filter_radius(const char* operation, int radius)
{
    // 4194304 itself passes, as do zero and negative radii.
    if (radius > max_filter_radius)
        throw exception(std::string("ERROR: ") + operation + ": radius " + std::to_string(radius) +
                        " is larger than the largest supported radius " + std::to_string(max_filter_radius) + ".");
}
}  // namespace zev
