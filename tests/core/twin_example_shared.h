// An inline function that both builds of the twin example use. Each build
// emits its own copy under the same name (noinline keeps it a real function);
// the twin-build helper renames the AVX2 copy so the baseline build keeps its own.
#pragma once

namespace veltrim_twin_example
{
__attribute__((noinline)) inline float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}
}  // namespace veltrim_twin_example
