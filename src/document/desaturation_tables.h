// The three bundled desaturation tables, one for each primary: each turns
// the colours around its primary into neutral grey and leaves the far ones
// nearly as they are. They are read once, from the program's resources,
// after the main view's first paint (read while the window was built, they
// held that paint up by tens of milliseconds). No pass of the pipeline reads
// them yet; the brush record keeps its desaturate_key position.
#pragma once

#include "toolkit/files/lut_rgba_fixed.h"

namespace vel
{
struct desaturation_tables
{
    // Reads the three tables from ":/images/LUT_desaturate_<colour>.3dl";
    // a table that cannot be read is all zero (the resources are built in).
    void load();
    bool loaded() const { return loaded_; }

    zev::lut_rgba_fixed red;
    zev::lut_rgba_fixed green;
    zev::lut_rgba_fixed blue;

private:
    bool loaded_ = false;
};
}  // namespace vel
