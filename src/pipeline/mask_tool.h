// The tool a press and a drag in the main view work with, as the mask
// panel's tool row and the image manipulations panel's two modes choose
// it. The numbers are the buttons' ids in their group.
#pragma once

namespace vel
{
enum class mask_tool
{
    none = -1,
    black_brush,
    white_brush,
    eraser,
    black_polygon,
    white_polygon,
    rotation,
    alignment,
};

// The black brush, the white brush or the eraser.
constexpr bool is_brush(mask_tool tool)
{
    return tool == mask_tool::black_brush || tool == mask_tool::white_brush || tool == mask_tool::eraser;
}

// The black or the white polygon.
constexpr bool is_polygon(mask_tool tool)
{
    return tool == mask_tool::black_polygon || tool == mask_tool::white_polygon;
}
}  // namespace vel
