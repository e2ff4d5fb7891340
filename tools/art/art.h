// The art generator: each family of images is one painter function that
// returns its images with their resource paths; art_families() lists them all.
//
// To add images: write `std::vector<art_image> paint_<family>()` in a new file
// paint_<family>.cpp of this folder, declare it below and add one line to the
// table in art_families.cpp. The build then writes every image to the build
// tree and bundles it under ":/" + path (a path painted twice is an error).
#pragma once

#include <vector>

#include <QByteArray>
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
    // Written as it is in place of the PNG of image, for formats that QImage
    // does not write (the program's icon file).
    QByteArray file = {};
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
std::vector<art_image> paint_faders();
std::vector<art_image> paint_dial();
std::vector<art_image> paint_shell();
std::vector<art_image> paint_small_icons();
std::vector<art_image> paint_histogram();
std::vector<art_image> paint_mask_side();
std::vector<art_image> paint_views();
std::vector<art_image> paint_photo_panels();
std::vector<art_image> paint_remaining();
}  // namespace art
