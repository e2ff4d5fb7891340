/*
 * Picks the kernel build at run time, as a reference to a constant set.
 */
#include "toolkit/core/simd_features.h"
#include "toolkit/filters/filter_kernels_impl.h"

namespace zev::filter_kernels
{
const kernel_set& chosen_kernels()
{
    return simd_use_avx2() ? avx2_kernels : sse2_kernels;
}
}  // namespace zev::filter_kernels
