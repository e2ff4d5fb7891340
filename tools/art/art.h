// The art generator: each family of images is one painter function that
// returns its images with their resource paths; art_families() lists them all.
//
// To add images: write `std::vector<art_image> paint_<family>()` in a file
// paint_<family>.cpp of this folder, declare it below, add one line to the
// table in art_families.cpp and the file to CMakeLists.txt. The build then
// writes every image to the build tree and bundles it under ":/" + path.
#pragma once

#include <vector>

#include <QImage>
#include <QString>

namespace art
{
// One bundled image: the path under ":/" (for example "gui/button/dark_normal.png")
// and its pixels, written as PNG.
struct art_image
{
    QString path;
    QImage image;
};

using family_painter = std::vector<art_image> (*)();

struct family
{
    const char* name;
    family_painter paint;
};

// Every family, in the order the generator writes them.
const std::vector<family>& art_families();

// The families.
std::vector<art_image> paint_buttons();
std::vector<art_image> paint_indicators();
std::vector<art_image> paint_arrows();
std::vector<art_image> paint_panels();
}  // namespace art
