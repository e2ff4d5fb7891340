/*
 * Puts a window into the state of having a photo open by setting paths, images and planes
 * directly, with no loader run. The basic setup fills the planes with ramps and paints on the
 * brush; the saving setup builds on it and replaces what decides the output. The remaining helpers
 * read back what a test left on disk or what a program printed.
 */
#include "document_fixture.h"

#include "src/document/picture_fingerprint.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>

#include "src/document/file_stamp.h"
#include "src/document/side_file.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
// Values grow along the diagonals and wrap at 256: with step 5 and offset 20, pixel (39, 29) gives
// 20 + 5 * 68 = 360, stored as 104.
vel::plane ramp(int width, int height, int step, int offset)
{
    vel::plane plane(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane.impl.data[y * width + x][0] = static_cast<unsigned char>((offset + step * (x + y)) & 0xff);
    return plane;
}
}  // namespace

void DocumentTest::place_photo(MainWindow& window, const QString& name, int width, int height)
{
    vel::rooms(window).pipeline.editing.set_loaded_photo_path(path(name));
    // The photo panel's field shows the open photo, as loading leaves it.
    vel::rooms(window).editing.set_photo_path(path(name));
    vel::rooms(window).pipeline.image_input = vel::photo_image(width, height, 4);
    vel::rooms(window).pipeline.image_input_rotated = vel::photo_image(width, height, 4);
    // The picture as a load takes it: the bytes at its path now.
    vel::rooms(window).editing.set_loaded_photo_identity(vel::read_picture_identity(path(name)));
    vel::rooms(window).pipeline.document.read_brush(ramp(width, height, 3, 10));
    vel::rooms(window).pipeline.document.read_ai_mask(ramp(width, height, 5, 20));
    vel::rooms(window).pipeline.document.read_ai_shadow(ramp(width, height, 7, 30),
                                                        vel::rooms(window).pipeline.document.ai_shadow_rotation());
    // Comes after read_brush, so the painted pixel lands on top of the ramp.
    test_support::paint_brush_pixel(vel::rooms(window).pipeline);
    // The side file as a load reads it: what is on disk now is this window's.
    const QString side_file = vel::brush_side_file(path(name));
    vel::rooms(window).side_files.take_side_file_as_seen(side_file, vel::file_stamp::of(side_file));
}

void DocumentTest::place_photo_to_save(MainWindow& window, const QString& name)
{
    place_photo(window, name);
    vel::rooms(window).pipeline.image_input_rotated.fill(zev::pixel_argb{0xff2040a0u});
    // Mask and crop repeat place_photo's default 40 x 30 and must change with it.
    vel::rooms(window).pipeline.image_mask_rotated = vel::plane(40, 30);
    vel::rooms(window).pipeline.image_mask_rotated.values.fill(zev::pixel_w{{255}});
    vel::rooms(window).pipeline.document.fit_crop(QRectF(0, 0, 40, 30));
    // The lambda holds this fixture, so the window must not send notices once the fixture is gone.
    vel::rooms(window).remote.action_done_sender = [this](const QString& sent) { notices << sent; };
    vel::rooms(window).editing.set_background(vel::background_kind::transparent);
}

QStringList DocumentTest::folder_entries() const
{
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray DocumentTest::file_bytes(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty result as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString DocumentTest::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most a minute; the exit code is not reported, and error output follows standard
    // output whatever order they were written in.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
}
