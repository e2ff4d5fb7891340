// The steps the end-to-end tests begin with: the program started and the
// partner connected, a test photo in the world, and a side-file record
// written beside a photo as a writer of side files stores it.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include "program_world.h"
#include "src/document/brush_record.h"

namespace e2e
{
// The program started (on display; writing its button rectangles to
// button_map when given) and the partner's client connected to it; a failure
// names the step.
::testing::AssertionResult starts_and_connects(program_world& world, const QString& display = QString(),
                                               const QString& button_map = QString());

// Clicks the middle of the named button as the shown window mapped it into
// button_map (waiting up to a minute for the map); false when it never
// appeared or xdotool failed.
bool click_mapped_button(const QString& display, const QString& button_map, const QString& name);

// The test photo "car.jpg" of that size in the world's folder "photos"; its
// path, or empty when it could not be written.
QString write_world_photo(program_world& world, QSize size = QSize(640, 480));

// A photo's road through the program: the photo (empty when it could not be
// written), its side file, the folder for its outputs, and what the stand-in
// service's own method finds in it.
struct photo_road
{
    QString photos;     // the folder of the photo
    QString exports;    // an empty folder for the outputs
    QString photo;
    QString side_file;
    QImage reference;  // reference_mask
    QImage cut_out;    // reference_cut_out
};
photo_road make_photo_road(program_world& world);

// A record with every flag, number and value 0.
vel::brush_record zero_record();

// Puts record into the side file's "Description" with exiftool, as the
// program stores it; false when exiftool failed.
bool write_side_file_record(const QString& side_file, const vel::brush_record& record);
}  // namespace e2e
