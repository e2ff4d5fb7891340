// The frame of an output depends only on the photo, its edits and the
// settings: the same photo saved again after stepping away and back, and
// saved by a folder run, gives the same picture.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>


#include "browsing_fixture.h"
#include "png_reading_fixture.h"
#include "src/dialogs/vel_dialog_saving.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/real_edits.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/window_rooms.h"

namespace
{
class OutputFraming : public BrowsingTest
{
protected:
    // A board of 110 x 60 on a light backdrop, by default with its box from
    // (40, 30) to (149, 89).
    QString write_board(const QString& name, QSize size = QSize(200, 120), QPoint at = QPoint(40, 30))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(235, 235, 230));
        QPainter(&image).fillRect(at.x(), at.y(), 110, 60, QColor(90, 60, 30));
        const QString path = QDir(folder->path()).absoluteFilePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The service's answer for the photo shown, in its own sense (0 is the
    // subject, 255 the backdrop): the board opaque, a soft edge around it.
    static void give_ai_mask(MainWindow& w, QPoint at = QPoint(40, 30))
    {
        const QSize size = vel::rooms(w).pipeline.image_input.size();
        vel::plane mask(size.width(), size.height());
        mask.fill(zev::pixel_w{{255}});
        for (int y = at.y() - 2; y < at.y() + 62; ++y)
            for (int x = at.x() - 2; x < at.x() + 112; ++x)
            {
                const bool inside = x >= at.x() && x < at.x() + 110 && y >= at.y() && y < at.y() + 60;
                mask.scan_line(y)[x] = static_cast<uint8_t>(inside ? 0 : 155);
            }
        vel::rooms(w).pipeline.document.read_ai_mask(std::move(mask));
        vel::rooms(w).pipeline.polygon_drawing_stale();
        vel::rooms(w).mask.show_ai_mask_histogram();
        vel::rooms(w).pipeline.remake_rotated_mask();
        test_support::paint_brush_pixel(vel::rooms(w).pipeline);
        w.update_images(false);
    }

    QString output_of(const QString& stem) const
    {
        const QStringList found = QDir(folder->path() + QStringLiteral("/out"))
                                      .entryList({stem + QStringLiteral("_vt*.png")}, QDir::Files);
        return found.size() == 1 ? folder->path() + QStringLiteral("/out/") + found[0] : QString();
    }
};

TEST_F(OutputFraming, TheSamePhotoSavedAgainAfterSteppingAwayAndBackGivesTheSameOutput)
{
    MainWindow& w = window();
    zev::message_box_recorder quiet;
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_subject);
    const QString a = write_board("a.png");
    write_board("b.png", QSize(260, 150));
    vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    give_ai_mask(w);
    click_save_photo(w);
    const QString output = output_of(QStringLiteral("a"));
    ASSERT_FALSE(output.isEmpty());
    const png_pixels first = read_png(output);
    ASSERT_GT(first.width, 0);
    QFile::remove(output);

    click_next_photo(w);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), QDir(folder->path()).absoluteFilePath("b.png"));
    click_previous_photo(w);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
    click_save_photo(w);
    const png_pixels again = read_png(output_of(QStringLiteral("a")));
    EXPECT_EQ(QSize(again.width, again.height), QSize(first.width, first.height));
    EXPECT_TRUE(again.bytes == first.bytes);
}

// One photo framed three ways: saved with Ctrl+S, by a folder run that starts
// at another photo, and once more after stepping away and back. Its mask
// comes back from its side file after the first save and the subject box is
// given a margin; the other photo of the folder has another size, or the
// same size with its board elsewhere.
TEST_F(OutputFraming, CtrlSAFolderRunAndASaveAfterSteppingGiveTheSameFrame)
{
    struct row
    {
        const char* other;
        QSize other_size;
        QPoint other_board;
    };
    const row rows[] = {
        {"another size", QSize(260, 150), QPoint(40, 30)},
        {"the same size, the board elsewhere", QSize(200, 120), QPoint(75, 50)},
    };
    MainWindow& w = window();
    zev::message_box_recorder quiet;
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_subject);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::margin_in_pixels, true);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::margin, vel::typed_number(7));
    vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));

    struct framed
    {
        QSize size;
        std::vector<unsigned char> bytes;
    };
    const auto take_output = [this](const QString& stem) {
        const QString output = output_of(stem);
        EXPECT_FALSE(output.isEmpty()) << stem.toStdString();
        if (output.isEmpty())
            return framed{};
        const png_pixels pixels = read_png(output);
        QFile::remove(output);
        return framed{QSize(pixels.width, pixels.height), pixels.bytes};
    };

    int round = 0;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.other);
        ++round;
        const QString a = write_board(QStringLiteral("a%1.png").arg(round));
        const QString b = write_board(QStringLiteral("b%1.png").arg(round), r.other_size, r.other_board);
        // A photo without an AI mask gets the service's answer when asked.
        vel::rooms(w).ai.mask_for_save = [&w, b, r] {
            if (vel::rooms(w).pipeline.document.ai_mask().empty())
                give_ai_mask(w, vel::rooms(w).editing.photo_path() == b ? r.other_board : QPoint(40, 30));
            return true;
        };
        const QString stem = QFileInfo(a).completeBaseName();

        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        give_ai_mask(w);
        vel::rooms(w).outputs.save_single(false);
        QCoreApplication::processEvents();
        const framed first = take_output(stem);
        ASSERT_TRUE(first.size.isValid());
        // The board with its soft edge, and the margin.
        EXPECT_EQ(first.size, QSize(114 + 14, 64 + 14));

        vel::rooms(w).browser.load_photo(b, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
        w.process_folder();
        for (int turn = 0; turn < 100000 && (turn == 0 || vel::rooms(w).remote.is_busy_saving()); ++turn)
            QCoreApplication::processEvents();
        ASSERT_FALSE(vel::rooms(w).remote.is_busy_saving());
        const framed by_run = take_output(stem);
        EXPECT_EQ(by_run.size, first.size);
        EXPECT_TRUE(by_run.bytes == first.bytes);
        take_output(QFileInfo(b).completeBaseName());

        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        click_next_photo(w);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
        click_previous_photo(w);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
        vel::rooms(w).outputs.save_single(false);
        QCoreApplication::processEvents();
        const framed again = take_output(stem);
        EXPECT_EQ(again.size, first.size);
        EXPECT_TRUE(again.bytes == first.bytes);
        for (const QString& photo : {a, b})
            QFile::remove(photo);
    }
}
}  // namespace
