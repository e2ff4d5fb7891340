// The manual markings belong to the photo they were drawn on: a rectangle
// drawn with the polygon tool in the main view stays with its photo on every
// road to another photo, unless the user keeps the brush when switching; a
// paste with nothing copied leaves them alone; a bucket fill comes back as it
// was drawn when its photo is opened again; a vertex dragged or deleted is
// kept as the photo was left.
#include <functional>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMouseEvent>
#include <QProcess>


#include "browsing_fixture.h"
#include "png_reading_fixture.h"
#include "src/document/brush_record.h"
#include "src/document/side_file.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/file_bytes.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/window_rooms.h"

namespace
{
// Draws polygons by sending mouse events to the main view and checks where they end up: in the
// document in memory, in the record of the photo's side file and in the alpha of the saved PNG. A
// typical test loads a photo, draws or edits, steps to a neighbour so that the side file gets
// written, then reads that file from disk or returns to the photo. The steps rely on the file
// names a, b and c giving the order of the photos. The reading helpers answer nullopt or -1 when
// there is nothing to read, which is neither an empty list nor an alpha.
class MarkingsPerPhoto : public BrowsingTest
{
protected:
    // A left click in the main view on a photo pixel.
    static void click_photo(MainWindow& w, QPointF pixel, Qt::MouseButton button = Qt::LeftButton)
    {
        // Both events go to the same pixel with no move between them, so the view gets a click and
        // not a drag.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            mouse_on_photo(w, type, pixel, button);
    }

    // A mouse event of button in the main view on a photo pixel; the button
    // is held from the press until the release.
    static void mouse_on_photo(MainWindow& w, QEvent::Type type, QPointF pixel, Qt::MouseButton button)
    {
        QWidget* viewport = vel::rooms(w).viewing.view_main->viewport();
        // The result is a whole viewport pixel, so a vertex may land slightly off the coordinates
        // asked for. The tests therefore compare with the polygons the document or side file held,
        // not with these numbers.
        const QPoint at = vel::rooms(w).viewing.view_main->mapFromScene(pixel);
        // Follows Qt's rules for mouse events: a move names no button of its own and reports the
        // held one in the buttons state, while a release names its button but no longer counts it
        // as held. A move without the held button would not look like a drag.
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        // sendEvent delivers before it returns, so the document can be checked on the next line
        // and the event can live on the stack.
        QApplication::sendEvent(viewport, &event);
    }

    // A white rectangle by two corners, drawn with the white polygon tool.
    static void draw_rectangle(MainWindow& w, QPointF first, QPointF second)
    {
        // A click toggles the tool, so one that is already on must not be clicked again. The two
        // photo clicks then set opposite corners, and the last click leaves the tool off whichever
        // way it began.
        if (!widgets_of(vel::rooms(w).mask).button_polygon_white().isChecked())
            widgets_of(vel::rooms(w).mask).button_polygon_white().click();
        click_photo(w, first);
        click_photo(w, second);
        widgets_of(vel::rooms(w).mask).button_polygon_white().click();  // the tool off again
    }

    // The polygons of a side file's record; nothing without a readable record.
    static std::optional<vel::polygon_list> side_file_polygons(const QString& side_file)
    {
        // Reads the file on disk and not the window's state, so it shows what was really written.
        const exif_tag_map tags = zev::exiftool::read_tags(side_file);
        const auto found = tags.find(QStringLiteral("Description"));
        if (found == tags.end())
            return std::nullopt;
        const auto packet = vel::parse_brush_record(found->second.toStdString());
        if (!packet)
            return std::nullopt;
        const auto record = vel::brush_record_from_packet(*packet);
        if (!record)
            return std::nullopt;
        // The list may be empty: that is a readable record without polygons, as for a photo
        // nothing was drawn on, and differs from the nullopt of a missing or unreadable record.
        return record->polygons;
    }

    // The alpha of an output PNG at a pixel, read by libpng.
    static int output_alpha(const QString& png, int x, int y)
    {
        const png_pixels output = read_png(png);
        // -1 is no possible alpha, so a missing or too small output fails a comparison with 0 or
        // 255.
        if (output.bytes.empty() || x >= output.width || y >= output.height)
            return -1;
        return output.at(x, y, 4)[3];
    }
};

// One way of getting from the first photo to the second. The arrow ignores the path and takes
// whatever comes next, so the target has to be the next file by name as well.
struct marking_road
{
    const char* name;
    std::function<void(MainWindow&, const QString& to)> take;
};

const marking_road roads_to_b[] = {
    {"step with the arrow", [](MainWindow& w, const QString&) { click_next_photo(w); }},
    {"open dialog",
     [](MainWindow& w, const QString& to) {
         // Set up before the click, so that it is there to answer the file dialog with the wanted
         // path.
         zev::dialog_recorder dialogs({{{to}}});
         // The button is found by the start of its tooltip; if that text changes, this road ends
         // in the failure below the loop.
         for (zev::button_dark* button : w.findChildren<zev::button_dark*>())
             if (button->toolTip().startsWith("Load a photo."))
             {
                 button->click();
                 return;
             }
         ADD_FAILURE() << "no open button";
     }},
    {"thumbnail",
     [](MainWindow& w, const QString& to) {
         if (!click_tile(w, to))
             ADD_FAILURE() << "no tile for " << to.toStdString();
     }},
};

TEST_F(MarkingsPerPhoto, ARectangleStaysWithItsPhotoOnEveryRoad)
{
    MainWindow& w = window();
    // Keeps the output at the photo's own size, so a pixel position in the photo is the same
    // position in the saved PNG.
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    for (const marking_road& r : roads_to_b)
    {
        SCOPED_TRACE(r.name);
        // Each road gets an empty folder: side files or outputs of the road before would otherwise
        // be found again under the same names.
        folder = std::make_unique<QTemporaryDir>();
        const QString a = write_photo("a.png");
        const QString b = write_photo("b.png");
        // Gives the test a photo to step to from b, so that b's side file is looked at after b was
        // left.
        write_photo("c.png");
        vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        draw_rectangle(w, QPointF(10.5, 8.5), QPointF(30.5, 22.5));
        ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons().size(), 1u);
        // A rectangle is kept as its two opposite corners, not as four points.
        ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons()[0].points.size(), 2u);

        r.take(w, b);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
        EXPECT_TRUE(vel::rooms(w).pipeline.document.polygons().polygons().empty());
        // Its output: the rectangle would have made the middle opaque.
        click_save_photo(w);
        const QString output = folder->path() + QStringLiteral("/out/b_vt_transparent_background.png");
        ASSERT_TRUE(QFileInfo::exists(output));
        // Pixel (20, 15) lies inside the rectangle from (10.5, 8.5) to (30.5, 22.5) and (2, 2)
        // outside it, so equal alphas mean the rectangle left no trace in b's output.
        EXPECT_EQ(output_alpha(output, 20, 15), output_alpha(output, 2, 2));

        click_next_photo(w);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), QDir(folder->path()).absoluteFilePath("c.png"));
        EXPECT_TRUE(vel::rooms(w).pipeline.document.polygons().polygons().empty());
        const std::optional<vel::polygon_list> in_b = side_file_polygons(vel::brush_side_file(b));
        ASSERT_TRUE(in_b.has_value());
        EXPECT_TRUE(in_b->empty());
        // The photo it was drawn on has it.
        const std::optional<vel::polygon_list> in_a = side_file_polygons(vel::brush_side_file(a));
        ASSERT_TRUE(in_a.has_value());
        EXPECT_EQ(in_a->size(), 1u);
    }
}

TEST_F(MarkingsPerPhoto, KeepingTheBrushCarriesTheRectangleAlong)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    vel::rooms(w).settings.settings.setValue(QStringLiteral("settings_keep_brush"), true);
    draw_rectangle(w, QPointF(10.5, 8.5), QPointF(30.5, 22.5));
    const vel::polygon_list drawn = vel::rooms(w).pipeline.document.polygons().polygons();
    ASSERT_EQ(drawn.size(), 1u);

    click_next_photo(w);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(vel::rooms(w).pipeline.document.polygons().polygons(), drawn);
    // The setting is stored, so it would stay on for whatever uses these settings next and carry
    // markings between photos there.
    vel::rooms(w).settings.settings.remove(QStringLiteral("settings_keep_brush"));
}

TEST_F(MarkingsPerPhoto, PasteWithNothingCopiedKeepsThePhotosMarkings)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    draw_rectangle(w, QPointF(10.5, 8.5), QPointF(30.5, 22.5));
    // Going away and back swaps the polygon just drawn for the one read from the side file.
    // Without this round trip the exact comparison with the file at the end could fail on rounded
    // decimals.
    click_next_photo(w);
    click_previous_photo(w);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
    // As its side file holds it (the file keeps six decimals).
    const vel::polygon_list drawn = vel::rooms(w).pipeline.document.polygons().polygons();
    ASSERT_EQ(drawn.size(), 1u);

    struct road
    {
        const char* name;
        std::function<void()> paste;
    };
    const road roads[] = {
        {"button", [&] { widgets_of(vel::rooms(w).mask).b_paste_markings().click(); }},
        {"Ctrl+V", [&] { EXPECT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_V)), 1); }},
    };
    for (const road& r : roads)
    {
        SCOPED_TRACE(r.name);
        r.paste();
        EXPECT_EQ(vel::rooms(w).pipeline.document.polygons().polygons(), drawn);
        // Equal polygons are not enough: a paste that put the same ones back but marked the photo
        // as edited is caught here.
        EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed());
        EXPECT_FALSE(vel::rooms(w).editing.value_changes().changed());
    }
    click_next_photo(w);
    EXPECT_EQ(side_file_polygons(vel::brush_side_file(a)), std::optional<vel::polygon_list>(drawn));
    click_previous_photo(w);
    EXPECT_EQ(vel::rooms(w).pipeline.document.polygons().polygons(), drawn);
}

// A side file whose AI mask holds a subject (low values) inside a 5-pixel
// background border (high values), with a background hole in its middle;
// written as saving writes it, with a brush record in its "Description" (a
// PNG without one is no file of this program's, not written over unasked).
void write_subject_with_hole(const QString& photo, QSize size, QRect hole)
{
    QImage planes(size, QImage::Format_RGB32);
    const QRect subject(5, 5, size.width() - 10, size.height() - 10);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
        {
            // For a 40 by 30 photo the subject covers x 5 to 34 and y 5 to 24. With the hole at
            // (15, 10), 10 by 10, pixel (20, 15) is background again, (8, 8) is subject and (1, 1)
            // is border.
            const bool background = !subject.contains(x, y) || hole.contains(x, y);
            // The mask is in the green channel, the only one that differs between pixels here.
            planes.setPixel(x, y, qRgb(127, background ? 255 : 0, 0));
        }
    // The format is named because Qt cannot tell it from the side file's ending, .brush.
    ASSERT_TRUE(planes.save(vel::brush_side_file(photo), "PNG"));
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                QStringLiteral("-Description=014200656E64"),
                                                vel::brush_side_file(photo)});
    // The exit code means something only once the process has ended. A failed ASSERT leaves just
    // this helper; the calling test goes on.
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
}

int composite_alpha(MainWindow& w, int x, int y)
{
    QApplication::processEvents();  // the queued switch to the composite view
    EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::composite);
    if (vel::rooms(w).pipeline.image_result.empty())
        return -1;
    // The pixel is an unsigned 32-bit ARGB value with alpha in the top byte: 0xFF000000 shifted
    // right by 24 gives 255.
    return int(vel::rooms(w).pipeline.image_result.impl.pixel(x, y) >> 24);
}

TEST_F(MarkingsPerPhoto, AFilledHoleIsStillFilledAfterReopening)
{
    MainWindow& w = window();
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    const QRect hole(15, 10, 10, 10);
    // Written before the photo is loaded, since loading is what reads the mask from the side file.
    write_subject_with_hole(a, QSize(40, 30), hole);
    vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
    const QString output = folder->path() + QStringLiteral("/out/a_vt_transparent_background.png");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(composite_alpha(w, 20, 15), 0) << "the hole";
    ASSERT_EQ(composite_alpha(w, 8, 8), 255) << "the subject";

    // One click with the white polygon tool fills the hole.
    widgets_of(vel::rooms(w).mask).button_polygon_white().click();
    // The only click while the tool is on, so the polygon keeps a single point. That is how a fill
    // is told from a rectangle, which has two.
    click_photo(w, QPointF(20.5, 15.5));
    widgets_of(vel::rooms(w).mask).button_polygon_white().click();
    ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons().size(), 1u);
    ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons()[0].points.size(), 1u);

    struct check
    {
        const char* when;
        std::function<void()> before;
    };
    // The order matters: the second check reopens the photo with the fill that the first one saw,
    // and its step to b and back takes the fill through the side file.
    const check checks[] = {
        {"filled", [] {}},
        {"reopened", [&] {
             click_next_photo(w);
             ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
             click_previous_photo(w);
             ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
             ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons().size(), 1u);
         }},
    };
    for (const check& c : checks)
    {
        SCOPED_TRACE(c.when);
        c.before();
        EXPECT_EQ(composite_alpha(w, 20, 15), 255) << "the hole";
        EXPECT_EQ(composite_alpha(w, 8, 8), 255) << "the subject";
        EXPECT_EQ(composite_alpha(w, 1, 1), 0) << "the background";
        // Without the old output gone, the second round could read the PNG of the first and pass
        // although nothing was saved.
        QFile::remove(output);
        click_save_photo(w);
        EXPECT_EQ(output_alpha(output, 20, 15), 255) << "the hole";
        EXPECT_EQ(output_alpha(output, 8, 8), 255) << "the subject";
        EXPECT_EQ(output_alpha(output, 1, 1), 0) << "the background";
    }
}

// A vertex dragged or deleted is an edit of the photo's markings: the side
// file has the polygon as the photo was left with it. A press that only
// picks a vertex is none: the side file is not written again.
TEST_F(MarkingsPerPhoto, AVertexDraggedOrDeletedIsInTheSideFileWhenThePhotoIsLeft)
{
    MainWindow& w = window();
    const QPointF first(10.5, 8.5);
    const QPointF second(30.5, 22.5);
    // Builds an edit for a given key. The corner and the key are captured by value because the
    // returned function runs long after this call has ended.
    const auto delete_by_key = [first](Qt::Key key) {
        return [first, key](MainWindow& w) {
            // With the polygon tool off, a click on a corner picks that vertex, and the key then
            // deletes the picked one.
            click_photo(w, first);
            EXPECT_EQ(fire_shortcut(w, QKeySequence(key)), 1);
        };
    };
    const std::pair<const char*, std::function<void(MainWindow&)>> roads[] = {
        {"a drag with the polygon tool",
         [first](MainWindow& w) {
             widgets_of(vel::rooms(w).mask).button_polygon_white().click();
             mouse_on_photo(w, QEvent::MouseButtonPress, first, Qt::LeftButton);
             // Two moves make it a real drag with a stop on the way; the release comes at the last
             // point, so the vertex is meant to end near (16.5, 12.5).
             for (const QPointF to : {QPointF(13.5, 10.5), QPointF(16.5, 12.5)})
                 mouse_on_photo(w, QEvent::MouseMove, to, Qt::LeftButton);
             mouse_on_photo(w, QEvent::MouseButtonRelease, QPointF(16.5, 12.5), Qt::LeftButton);
             widgets_of(vel::rooms(w).mask).button_polygon_white().click();
         }},
        {"Delete", delete_by_key(Qt::Key_Delete)},
        {"Backspace", delete_by_key(Qt::Key_Backspace)},
        {"a right press", [first](MainWindow& w) { click_photo(w, first, Qt::RightButton); }},
        {"a press that picks", [second](MainWindow& w) { click_photo(w, second); }},
    };
    for (const auto& [name, edit] : roads)
    {
        SCOPED_TRACE(name);
        folder = std::make_unique<QTemporaryDir>();
        const QString a = write_photo("a.png");
        const QString b = write_photo("b.png");
        const QString side_file = vel::brush_side_file(a);
        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        draw_rectangle(w, first, second);
        click_next_photo(w);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
        // Taken from the file and not from memory, so it already has the file's rounding and the
        // reloaded document can be compared with it exactly.
        const std::optional<vel::polygon_list> drawn = side_file_polygons(side_file);
        ASSERT_TRUE(drawn.has_value());
        ASSERT_EQ(drawn->size(), 1u);
        // Puts a known time on the file, which reads as 1700000000 at the end of the test. It is
        // set after the file was written and before the edit, so a later write shows as a newer
        // time.
        set_file_time(side_file, 0);
        const QByteArray bytes = contents_of(side_file);
        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons(), *drawn);

        edit(w);
        const vel::polygon_list left = vel::rooms(w).pipeline.document.polygons().polygons();
        const bool edited = left != *drawn;
        // The last road alone may leave the polygons as they were. The name is made a std::string
        // because comparing two const char pointers would compare addresses.
        EXPECT_EQ(edited, std::string(name) != "a press that picks");
        EXPECT_EQ(vel::rooms(w).pipeline.document.has_unsaved_edits(), edited);
        click_next_photo(w);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
        const std::optional<vel::polygon_list> kept = side_file_polygons(side_file);
        ASSERT_TRUE(kept.has_value());
        // Compared as JSON text because a vertex dragged in memory has not been through the file
        // yet, and the file keeps fewer decimals.
        EXPECT_EQ(vel::polygons_to_json(*kept), vel::polygons_to_json(left));
        if (!edited)
        {
            EXPECT_EQ(contents_of(side_file), bytes);
            // The bytes alone would not show a rewrite with the same content; the time does.
            EXPECT_EQ(QFileInfo(side_file).lastModified().toSecsSinceEpoch(), 1700000000);
        }
    }
}

// Polygons alone are edits: Ctrl+S and the save button keep them in the side
// file as well as in the output, read back here by ExifTool itself.
TEST_F(MarkingsPerPhoto, SavingWithOnlyAPolygonWritesTheSideFile)
{
    MainWindow& w = window();
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    const std::pair<const char*, std::function<void()>> saves[] = {
        {"Ctrl+S", [&] { EXPECT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S)), 1); }},
        {"save button", [&] { click_save_photo(w); }},
    };
    for (const auto& [name, save] : saves)
    {
        SCOPED_TRACE(name);
        // A new folder for each way of saving, so the files written by Ctrl+S cannot satisfy the
        // checks of the save button.
        folder = std::make_unique<QTemporaryDir>();
        const QString a = write_photo("a.png");
        vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
        const QString side_file = folder->path() + QStringLiteral("/a.brush");
        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        // Shows that loading and the earlier steps made no side file, so the one found after
        // saving comes from the save.
        ASSERT_FALSE(QFileInfo::exists(side_file));
        draw_rectangle(w, QPointF(10.5, 8.5), QPointF(30.5, 22.5));
        ASSERT_FALSE(vel::holds_varying_values(vel::rooms(w).pipeline.document.brush()))
            << "no stroke, only the polygon";

        save();
        EXPECT_TRUE(QFileInfo::exists(folder->path() + QStringLiteral("/out/a_vt_transparent_background.png")));
        ASSERT_TRUE(QFileInfo::exists(side_file));
        QProcess exiftool;
        // With -s3 ExifTool prints the bare value without the tag's name; trimming then takes off
        // the line end, which is not part of the record.
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Description"), side_file});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        const std::string description = exiftool.readAllStandardOutput().trimmed().toStdString();
        const auto packet = vel::parse_brush_record(description);
        ASSERT_TRUE(packet.has_value()) << description;
        const auto record = vel::brush_record_from_packet(*packet);
        ASSERT_TRUE(record.has_value());
        ASSERT_EQ(record->polygons.size(), 1u);
        EXPECT_EQ(record->polygons[0].points.size(), 2u);
        EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed() || vel::rooms(w).editing.value_changes().changed())
            << "nothing left unsaved";
    }
}

}  // namespace
