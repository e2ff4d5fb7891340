// What the main view shows, in the order of the header bar's view buttons.
#pragma once

namespace vel
{
enum class view_mode
{
    photo,
    mask,
    background,
    composite,  // the cut-out over the chosen background
    output,     // the output preview
};
}  // namespace vel
