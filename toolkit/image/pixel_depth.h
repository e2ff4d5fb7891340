// Where an operation turns an image's run-time depth into a typed kernel, and
// refuses the depths it has no kernel for, once, before any pixel (or band)
// is touched:
//
//   zev::with_pixel_depth<1, 4>("blur", image.bytes_per_pixel(), [&](auto depth) {
//       constexpr int bytes = decltype(depth)::value;  // 1 or 4
//       ...
//   });
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>

#include "toolkit/core/exception.h"

namespace zev
{
// "ERROR: <operation> does not support images with <n> bytes per pixel
// (supported: 1, 4)."
std::string unsupported_depth_text(const char* operation, int bytes_per_pixel, std::initializer_list<int> supported);

// Calls kernel(std::integral_constant<int, D>{}) for the D among Supported that
// equals bytes_per_pixel; any other depth throws zev::exception with
// unsupported_depth_text.
template <int... Supported, typename Kernel>
void with_pixel_depth(const char* operation, int bytes_per_pixel, Kernel&& kernel)
{
    static_assert(sizeof...(Supported) > 0, "name the depths the kernel supports");
    const bool handled =
        ((bytes_per_pixel == Supported ? (kernel(std::integral_constant<int, Supported>{}), true) : false) || ...);
    if (!handled)
        throw exception(unsupported_depth_text(operation, bytes_per_pixel, {Supported...}));
}

// Throws the same refusal unless bytes_per_pixel is one of supported.
void require_pixel_depth(const char* operation, int bytes_per_pixel, std::initializer_list<int> supported);
}  // namespace zev
