// What the cut-out subject is put on: transparency, white, black or the
// loaded background image. One row per kind holds everything the program
// derives from it (the output name, the fills, whether the image is used);
// the integer the setting "background_type" and the side file store is
// converted here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace vel
{
enum class background_kind : std::uint8_t
{
    transparent,
    white,
    black,
    image,
};

struct background_kind_row
{
    background_kind kind;
    // Its value in the setting "background_type" and in the side file's flags.
    int stored;
    // What the output name gets when it names its background; null for the
    // image, whose part is "_" and the background file's base name.
    const char* name_part;
    // 0xAARRGGBB under the subject and on a canvas the subject leaves
    // uncovered. A transparent fill keeps the subject's transparency, an
    // opaque one is what the subject is flattened onto and what the views
    // paint behind it.
    std::uint32_t fill;
    // 0xAARRGGBB of the border added round the output.
    std::uint32_t border_fill;
    // The subject is laid over the loaded background image.
    bool is_image;
};

// In the order of the enumeration.
inline constexpr background_kind_row background_kinds[] = {
    {background_kind::transparent, 0, "_transparent_background", 0x00000000u, 0x00000000u, false},
    {background_kind::white, 1, "_white_background", 0xFFFFFFFFu, 0xFFFFFFFFu, false},
    {background_kind::black, 2, "_black_background", 0xFF000000u, 0xFF000000u, false},
    {background_kind::image, 3, nullptr, 0xFF000000u, 0xFF01FFF0u, true},
};

// A stored integer that no row holds reads as this kind.
inline constexpr background_kind background_kind_fallback = background_kind::image;

constexpr const background_kind_row& background_row(background_kind kind)
{
    return background_kinds[static_cast<std::size_t>(kind)];
}

constexpr bool is_image_background(background_kind kind)
{
    return background_row(kind).is_image;
}

// A plain kind whose fill leaves the subject's transparency as it is.
constexpr bool keeps_transparency(background_kind kind)
{
    return !background_row(kind).is_image && (background_row(kind).fill >> 24) == 0;
}

constexpr int stored_background_kind(background_kind kind)
{
    return background_row(kind).stored;
}

constexpr background_kind background_kind_from_stored(int stored)
{
    for (const background_kind_row& row : background_kinds)
        if (row.stored == stored)
            return row.kind;
    return background_kind_fallback;
}

// The range of the stored integers, for the setting's row.
constexpr int lowest_stored_background_kind()
{
    int lowest = background_kinds[0].stored;
    for (const background_kind_row& row : background_kinds)
        lowest = row.stored < lowest ? row.stored : lowest;
    return lowest;
}

constexpr int highest_stored_background_kind()
{
    int highest = background_kinds[0].stored;
    for (const background_kind_row& row : background_kinds)
        highest = row.stored > highest ? row.stored : highest;
    return highest;
}

namespace background_kind_checks
{
constexpr bool rows_in_enumeration_order()
{
    for (std::size_t index = 0; index < std::size(background_kinds); ++index)
        if (static_cast<std::size_t>(background_kinds[index].kind) != index)
            return false;
    return true;
}
static_assert(rows_in_enumeration_order(), "background_row looks a kind up by its position");
}  // namespace background_kind_checks
}  // namespace vel
