// What the window does with what the browser and the side-file keeper hand
// it as a photo changes: the identity of the photo made current, the planes
// kept in memory for the photo left, and the optimizer's points a side file
// records. Each shows where the user or the side file meets it.
#include <functional>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/side_file.h"
#include "src/pipeline/editing_state.h"
#include "tests/support/mask_panel_widgets.h"
#include "tests/support/window_rooms.h"
#include "toolkit/core/picture_identity.h"
#include "toolkit/widgets/black_white_point_optimizer.h"

namespace
{
class HandOver : public BrowsingTest
{
};

QString fingerprint_of_photo_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return zev::fingerprint_of_bytes(file.readAll());
}

// A plane's pixels, row by row, without the padding between rows.
QByteArray pixels_in_rows(const vel::plane& plane)
{
    const auto access = plane.impl.to_image_access_w8();
    QByteArray pixels;
    for (int y = 0; y < access.height; ++y)
        pixels.append(reinterpret_cast<const char*>(access.row(y)), access.width * access.bytes_per_pixel);
    return pixels;
}

// The photo made current carries the identity of the file it came from,
// whichever way it came: read on a load, read on a step, or taken back from
// the buffer on the step back. The side file and the outputs name the
// picture shown by that file's fingerprint.
TEST_F(HandOver, ThePhotoMadeCurrentCarriesTheIdentityOfItsFile)
{
    MainWindow& w = window();
    auto rooms = vel::rooms(w);
    rooms.images_buffer.byte_budget = qint64(1) << 30;
    const QString a = write_photo("a.png", QSize(40, 30), QColor(20, 180, 40));
    const QString b = write_photo("b.png", QSize(40, 30), QColor(180, 20, 40));
    ASSERT_NE(fingerprint_of_photo_file(a), fingerprint_of_photo_file(b));

    struct road
    {
        const char* way;
        std::function<bool()> take;
        QString photo;
    };
    const road roads[] = {
        {"loaded", [&] { rooms.browser.load_photo(a, vel::photo_load::with_brush); return true; }, a},
        {"stepped to", [&] { return rooms.browser.photo_next(step_without_composing); }, b},
        {"stepped back to, from the buffer",
         [&] {
             EXPECT_TRUE(rooms.images_buffer.holds(a, vel::image_buffer::photo));
             return rooms.browser.photo_prev(step_without_composing);
         },
         a},
    };
    for (const road& r : roads)
    {
        SCOPED_TRACE(r.way);
        ASSERT_TRUE(r.take());
        ASSERT_EQ(rooms.editing.photo_path(), r.photo);
        EXPECT_EQ(rooms.editing.loaded_photo_identity().file, vel::file_identity::of(r.photo));
        EXPECT_EQ(rooms.photo_file.read_fingerprint_of(r.photo), fingerprint_of_photo_file(r.photo));
    }
}

// The side file's planes come back each to its own place after a step away
// and back that takes them from memory: the brush (a square), the AI mask (a
// ramp across) and its shadow (a ramp down) differ, so a swap shows.
TEST_F(HandOver, TheBufferedPlanesComeBackEachToItsPlace)
{
    MainWindow& w = window();
    auto rooms = vel::rooms(w);
    rooms.images_buffer.byte_budget = qint64(1) << 30;
    const QString a = write_photo("a.png");
    write_photo("b.png");
    const QSize size(40, 30);
    QImage planes(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            planes.setPixel(x, y, qRgb(x < 10 && y < 10 ? 255 : 127, x * 255 / 39, y * 255 / 29));
    const QString side_file = vel::brush_side_file(a);
    ASSERT_TRUE(planes.save(side_file, "PNG"));
    set_file_time(side_file, 100);

    rooms.browser.load_photo(a, vel::photo_load::with_brush);
    const vel::photo_document& document = rooms.pipeline.document;
    const QByteArray read[] = {pixels_in_rows(document.brush()), pixels_in_rows(document.ai_mask()),
                               pixels_in_rows(document.ai_shadow())};
    ASSERT_EQ(read[0].size(), size.width() * size.height());
    ASSERT_NE(read[0], read[1]);
    ASSERT_NE(read[1], read[2]);
    ASSERT_NE(read[0], read[2]);

    ASSERT_TRUE(rooms.browser.photo_next(step_without_composing));
    ASSERT_TRUE(rooms.images_buffer.holds(side_file, vel::image_buffer::brush));
    ASSERT_TRUE(rooms.browser.photo_prev(step_without_composing));
    ASSERT_EQ(rooms.editing.photo_path(), a);
    EXPECT_EQ(pixels_in_rows(document.brush()), read[0]) << "the brush";
    EXPECT_EQ(pixels_in_rows(document.ai_mask()), read[1]) << "the AI mask";
    EXPECT_EQ(pixels_in_rows(document.ai_shadow()), read[2]) << "the AI shadow";
}

// The optimizer's points a side file records stand in the optimizer when
// its photo is opened again, not where the photo in between left them.
TEST_F(HandOver, ThePointsASideFileRecordsComeBackToTheOptimizer)
{
    MainWindow& w = window();
    auto rooms = vel::rooms(w);
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    rooms.browser.load_photo(a, vel::photo_load::with_brush);
    rooms.mask.apply_optimizer_points(vel::optimizer_points{0.25f, 0.75f, 0.375f});
    ASSERT_TRUE(rooms.side_files.save_brush(QString(), true));
    rooms.browser.load_photo(b, vel::photo_load::with_brush);
    rooms.mask.apply_optimizer_points(vel::optimizer_points{0.0625f, 0.875f, 0.625f});
    ASSERT_EQ(mask_optimizer(w).black_point_manual, 0.0625f);

    rooms.browser.load_photo(a, vel::photo_load::with_brush);
    const zev::black_white_point_optimizer& optimizer = mask_optimizer(w);
    EXPECT_NEAR(optimizer.black_point_manual, 0.25f, 1e-4);
    EXPECT_NEAR(optimizer.white_point_manual, 0.75f, 1e-4);
    EXPECT_NEAR(optimizer.midrange, 0.375f, 1e-4);
    EXPECT_NEAR(rooms.editing.edits().black_point_manual, 0.25f, 1e-4);
}
}  // namespace
