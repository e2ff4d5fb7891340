/*
 * Drives the main window's header bar: the reset with its question about side files, the About
 * window, the folder run, the view buttons and the help page. The tests click the buttons or call
 * the method behind them, then read the result from the window's rooms, its widgets and the files
 * on disk. Message boxes go to a recorder, which keeps what a box showed and answers with the
 * buttons it was given, so no test waits for a user. The recorder has to exist before the click
 * that raises the box.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "src/document/plane_fill.h"
#include "src/pipeline/editing_state.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/mask_panel_widgets.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/log/dialog_about.h"
#include "toolkit/log/language.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
using HeaderBar = PanelTest;

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("brush") == 5;
}

// A small PNG named like a side file; with a brush state record in its
// "Description" when asked, else with another program's text there.
bool write_brush_file(const QString& path, bool holds_record)
{
    // serialize() gives bytes, while a PNG description holds text, so the record is stored as hex
    // digits.
    zev::packet record;
    record.int8s = {0x42};
    record.strings = {"end"};
    QImage image(4, 4, QImage::Format_Grayscale8);
    image.fill(127);
    image.setText(QStringLiteral("Description"), holds_record
                                                     ? QString::fromStdString(zev::to_hex(record.serialize(false)))
                                                     : QStringLiteral("strokes of another program"));
    // The format is named because the .brush ending tells QImage nothing about it.
    return image.save(path, "PNG");
}

QList<zev::dialog_about*> about_dialogs()
{
    QList<zev::dialog_about*> found;
    // Top-level widgets include hidden ones, so a second dialog is counted even if it was closed
    // but not deleted.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<zev::dialog_about*>(widget))
            found.append(dialog);
    return found;
}

TEST_F(HeaderBar, ResetEmptiesThePlanesAndReturnsToThePhotoView)
{
    load_photo(40, 30);
    // Markings copied, to be pasted onto the next photo.
    vel::rooms(*window).pipeline.document.read_brush(vel::filled_plane(40, 30, 255));
    // Copied while the brush plane is still filled with 255; the paste at the end of the test
    // relies on it.
    widgets_of(vel::rooms(*window).mask).b_copy_markings().click();
    widgets_of(vel::rooms(*window).header).b_view_mask().click();
    widgets_of(vel::rooms(*window).mask).button_brush_white().click();
    // Values are moved off their reset state first, such as the black point to 0.3 and the photo
    // scale to 0.5. Otherwise the checks below would pass without the reset doing anything.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::edits_highlighted, true);
    vel::rooms(*window).pipeline.ai_mask_present = true;
    vel::rooms(*window).editing.set_background(vel::background_kind::black);
    mask_optimizer(*window).set_black_point(0.3f);
    mask_optimizer(*window).set_midrange(0.7f);
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(3, 4, 10, 10));

    vel::rooms(*window).editing.set_photo_scale(0.5f);
    vel::rooms(*window).background.show_image_type();
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString("/tables/warm.cube"));

    zev::message_box_recorder boxes;
    click_reset_all(*window);

    EXPECT_TRUE(boxes.boxes.empty());  // no folder known: nothing asked
    EXPECT_TRUE(vel::rooms(*window).pipeline.image_input.empty());
    EXPECT_TRUE(vel::rooms(*window).pipeline.image_input_rotated.empty());
    for (const vel::plane* plane : std::initializer_list<const vel::plane*>{
             &vel::rooms(*window).pipeline.document.ai_mask(), &vel::rooms(*window).pipeline.image_mask_optimized,
             &vel::rooms(*window).pipeline.document.brush(), &vel::rooms(*window).pipeline.stain_plane,
             &vel::rooms(*window).pipeline.image_mask_polygons})
    {
        EXPECT_EQ(plane->width(), 0);
        EXPECT_EQ(plane->height(), 0);
    }
    EXPECT_EQ(vel::rooms(*window).pipeline.image_mask_rotated.size(), QSize(0, 0));
    EXPECT_TRUE(vel::rooms(*window).pipeline.image_result.empty());
    EXPECT_EQ(vel::rooms(*window).viewing.view_mode, vel::view_mode::photo);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).header).b_view_photo().isChecked());
    EXPECT_EQ(vel::rooms(*window).editing.background(), vel::background_kind::transparent);
    EXPECT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
    EXPECT_EQ(vel::rooms(*window).editing.mask_tool(), vel::mask_tool::none);
    EXPECT_FALSE(vel::rooms(*window).editing.edits().edits_highlighted);
    EXPECT_EQ(mask_optimizer(*window).black_point, 0.0f);
    EXPECT_EQ(mask_optimizer(*window).white_point, 1.0f);
    EXPECT_EQ(mask_optimizer(*window).midrange, 0.5f);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.crop(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(vel::rooms(*window).viewing.crop_rect_user, vel::rooms(*window).pipeline.document.crop());
    // The photo-side part: scale 100, no lookup table, the transparent type.
    EXPECT_FLOAT_EQ(vel::rooms(*window).editing.photo_scale(), 1.0f);
    // The dial counts in percent and the state in factors: 100 here is the 1.0 above.
    EXPECT_FLOAT_EQ(widgets_of(vel::rooms(*window).photo).dial_photo_scale().accepted_value, 100);
    EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_path.isEmpty());
    EXPECT_TRUE(widgets_of(vel::rooms(*window).background).b_background_transparent().isChecked());
    // isHidden() asks whether the button itself was hidden, so the answer doesn't depend on the
    // window being on the screen.
    EXPECT_TRUE(widgets_of(vel::rooms(*window).background).b_background_image().isHidden());

    // The clipboard stays: the markings paste onto the next photo.
    load_photo(40, 30);
    widgets_of(vel::rooms(*window).mask).b_paste_markings().click();
    // Row 12, column 20 lies inside the 40 x 30 photo. The reset emptied the brush plane, so the
    // 255 has to come from the copied markings.
    EXPECT_EQ(vel::rooms(*window).pipeline.document.brush().scan_line(12)[20], 255);
}

TEST_F(HeaderBar, ResetRemovesOnlyTheSideFilesOfTheFolderPhotosOnYesWithNoTheDefault)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("linked.brush");
    ASSERT_TRUE(write_brush_file(target, true));
    for (const char* photo : {"a.jpg", "b.png", "c.jpg", "Sketch.jpg", ".hidden.jpg", "linked.jpg"})
        ASSERT_TRUE(touch(folder.filePath(photo)));
    // The target holds a record and linked.jpg matches the link's name, so being a link is the one
    // thing that keeps linked.brush from being removed.
    ASSERT_TRUE(QFile::link(target, folder.filePath("linked.brush")));
    struct side_file
    {
        const char* name;
        bool holds_record;
        bool removed;
    };
    // Each row but the first fails one condition. A photo must exist whose name, with its ending
    // replaced by .brush, gives exactly this name, case included; the file must not be hidden; and
    // it must hold a record. a.jpg gives a.brush, but c.jpg gives c.brush and not c.jpg.brush.
    const side_file side_files[] = {
        {"a.brush", true, true},          // a.jpg's own
        {"b.brush", false, false},        // b.png's name, but no record: not ours
        {"ink.brush", true, false},       // no photo "ink"
        {"Sketch.BRUSH", true, false},    // another case than the derived name
        {".hidden.brush", true, false},   // hidden
        {"c.jpg.brush", true, false},     // no photo "c.jpg.*"
    };
    for (const side_file& file : side_files)
        ASSERT_TRUE(write_brush_file(folder.filePath(file.name), file.holds_record)) << file.name;
    // Without a known folder the reset asks nothing, and there would be no box to check.
    vel::rooms(*window).browser.set_photo_folder(folder.path());
    // The Hidden flag is needed for .hidden.jpg and .hidden.brush, which a plain file listing
    // leaves out.
    const QStringList all_before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);

    {
        zev::message_box_recorder boxes({QMessageBox::No});
        window->reset_all_values();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Delete all brush files?");
        EXPECT_EQ(boxes.boxes[0].text, "Veltrim saves drawn brushes and some other information in files ending with "
                                       ".brush.\nDo you want to remove all .brush files in \"" +
                                           folder.path() + "\"?");
        // With No as the default, a hasty Enter deletes nothing.
        EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::No);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), all_before);
    }
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        window->reset_all_values();
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    for (const side_file& file : side_files)
        EXPECT_EQ(QFile::exists(folder.filePath(file.name)), !file.removed) << file.name;
    for (const char* photo : {"a.jpg", "b.png", "c.jpg", "Sketch.jpg", ".hidden.jpg"})
        EXPECT_TRUE(QFile::exists(folder.filePath(photo))) << photo;
    // exists() follows a link, so the link is checked with isSymLink() and its target on its own;
    // losing either one fails the test.
    EXPECT_TRUE(QFileInfo(folder.filePath("linked.brush")).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(HeaderBar, AboutIsOneWindowCentredOverTheMainWindow)
{
    window->resize(600, 400);
    window->move(50, 40);
    widgets_of(vel::rooms(*window).header).b_about().click();
    ASSERT_EQ(about_dialogs().size(), 1);
    zev::dialog_about* about = about_dialogs().first();
    EXPECT_TRUE(about->isVisible());
    // With this attribute off, an About window left open doesn't keep the application running once
    // the main window is closed.
    EXPECT_FALSE(about->testAttribute(Qt::WA_QuitOnClose));
    // Centres are whole pixels, and halving an odd size can shift one by a pixel, so a distance of
    // 1 is allowed.
    EXPECT_LE((about->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 1);

    window->move(70, 60);
    widgets_of(vel::rooms(*window).header).b_about().click();
    ASSERT_EQ(about_dialogs().size(), 1);
    EXPECT_EQ(about_dialogs().first(), about);
    EXPECT_LE((about->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 1);

    // Centred over a window far off the screen it would leave the desktop: it stays.
    const QPoint kept = about->pos();
    window->move(20000, 20000);
    vel::rooms(*window).header.show_about();
    EXPECT_EQ(about->pos(), kept);
    about->close();
}

TEST_F(HeaderBar, ProcessFolderNeedsAPhoto)
{
    {
        zev::message_box_recorder boxes;
        widgets_of(vel::rooms(*window).header).b_save_folder().click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.boxes[0].title, "Error");
        EXPECT_EQ(boxes.boxes[0].text,
                  "There's no output image which could be saved.\nYou need to load a photo first.");
        // The refusal has to come before the folder run starts, not after it.
        EXPECT_FALSE(calls.contains("save_folder"));
    }
    load_photo(20, 10);
    // Set to true so that the check at the end can see the button put it back to false.
    vel::rooms(*window).outputs.folder_use_brush_settings = true;
    zev::message_box_recorder boxes;
    widgets_of(vel::rooms(*window).header).b_save_folder().click();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(calls.contains("save_folder"));
    EXPECT_FALSE(vel::rooms(*window).outputs.folder_use_brush_settings);
}

TEST_F(HeaderBar, ViewButtonsFormOneExclusiveGroupAndHelpOpensAPage)
{
    const QButtonGroup& group = widgets_of(vel::rooms(*window).header).view_mode_group();
    const auto header = widgets_of(vel::rooms(*window).header);
    // Listed in the order of the group's ids, 0 for the photo to 4 for the output, since the loop
    // uses the index as the id.
    QAbstractButton* const buttons[] = {&header.b_view_photo(), &header.b_view_mask(), &header.b_view_background(),
                                        &header.b_view_composite(), &header.b_view_output()};
    for (int id = 0; id < 5; ++id)
    {
        auto& button = *buttons[id];
        button.click();
        EXPECT_EQ(group.checkedId(), id);
        EXPECT_EQ(group.id(&button), id);
    }
    // The last click left the output button checked, so the mask button gets its tick here from
    // the mode change, without a click of its own.
    vel::rooms(*window).viewing.on_view_mode_button(vel::view_mode::mask);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).header).b_view_mask().isChecked());

    zev::message_box_recorder boxes;
    widgets_of(vel::rooms(*window).header).b_help().click();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(desktop.opened[0].isLocalFile());
    EXPECT_TRUE(boxes.boxes.empty()) << "a browser took the page";
}

TEST_F(HeaderBar, HelpWithoutABrowserSaysWhereThePageIs)
{
    zev::set_url_opener([](const QUrl&) { return false; });
    zev::message_box_recorder boxes({QMessageBox::Ok});
    widgets_of(vel::rooms(*window).header).b_help().click();
    // Taken out before the first ASSERT, which on failure would leave the test at once with the
    // failing opener still in place.
    zev::set_url_opener({});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Help");
    // The path is the last line of the message: section() with -1 returns what follows the last
    // line break.
    const QString page = boxes.boxes[0].text.section(QLatin1Char('\n'), -1);
    EXPECT_TRUE(page.endsWith(".html")) << boxes.boxes[0].text.toStdString();
    QFile copy(page);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << page.toStdString();
    EXPECT_TRUE(copy.readAll().contains("<html")) << "the page itself, ready to be opened by hand";
}
}  // namespace
