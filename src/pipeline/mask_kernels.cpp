/*
 * Finds how far the equal values at both ends of a byte table reach, which lets lookup_row skip
 * single lookups.
 */
#include "src/pipeline/mask_kernels.h"

namespace vel::mask_kernels
{
byte_table with_flat_ends(const std::array<unsigned char, 256>& values)
{
    byte_table table{values, 0, 255};
    // A constant table ends with head_end 255 and tail_start 0, so the two ends may overlap.
    while (table.head_end < 255 && values[table.head_end + 1] == values[0])
        ++table.head_end;
    while (table.tail_start > 0 && values[table.tail_start - 1] == values[255])
        --table.tail_start;
    return table;
}
}  // namespace vel::mask_kernels
