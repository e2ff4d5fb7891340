#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "document_fixture.h"
#include "src/document/picture_fingerprint.h"
#include "src/pipeline/editing_state.h"
#include "src/views/scene_image.h"
#include "tests/support/exiftool_commands.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/real_edits.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/window_rooms.h"

namespace
{
class PhotoRemoval : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        window = make_window();
        vel::rooms(*window).remote.action_done_sender = [this](const QString& name) { notices << name; };
    }
    void TearDown() override
    {
        window.reset();
        DocumentTest::TearDown();
    }
    void touch(const QStringList& names)
    {
        for (const QString& name : names)
        {
            QDir().mkpath(QFileInfo(path(name)).absolutePath());
            if (name.endsWith(".jpg"))
            {
                // Real photos, so that a real loader can show the next one.
                QImage photo(8, 6, QImage::Format_RGB32);
                photo.fill(Qt::darkCyan);
                ASSERT_TRUE(photo.save(path(name), "JPG"));
                continue;
            }
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    // Image files standing for outputs of the photo of the folder, marked
    // as saving marks them: with the photo's canonical path and its
    // fingerprint (written here with ExifTool itself).
    void touch_outputs(const QStringList& names, const QString& photo)
    {
        mark_outputs(names, canonical(photo), vel::picture_fingerprint(path(photo)));
    }
    // The same with a mark of any text, and a fingerprint when given.
    void mark_outputs(const QStringList& names, const QString& mark, const QString& fingerprint = QString())
    {
        // One ExifTool marks every output and reads each mark back.
        std::vector<QStringList> marking;
        for (const QString& name : names)
        {
            QDir().mkpath(QFileInfo(path(name)).absolutePath());
            QImage output(4, 4, QImage::Format_RGB32);
            output.fill(Qt::magenta);
            ASSERT_TRUE(output.save(path(name)));
            QStringList arguments{"-overwrite_original", "-DerivedFromFilePath=" + mark};
            if (!fingerprint.isEmpty())
                arguments << "-DerivedFromDocumentID=" + fingerprint;
            marking.push_back(arguments << path(name));
            marking.push_back({"-s3", "-DerivedFromFilePath", path(name)});
        }
        const std::vector<test_support::exiftool_answer> answers = test_support::run_exiftool_commands(marking);
        ASSERT_EQ(answers.size(), marking.size());
        for (int i = 0; i < names.size(); ++i)
            ASSERT_EQ(QString::fromUtf8(answers[2 * i + 1].out + answers[2 * i + 1].errors).trimmed(), mark)
                << names[i].toStdString();
    }
    // The side file of a photo as saving writes it: a PNG whose
    // "Description" holds a brush record, with the photo's fingerprint, and
    // whose planes have the photo's size.
    void touch_side_file(const QString& name, const QString& photo)
    {
        QImage planes(QImage(path(photo)).size(), QImage::Format_Grayscale8);
        planes.fill(Qt::gray);
        ASSERT_TRUE(planes.save(path(name), "PNG"));
        run("exiftool", {"-overwrite_original", "-Description=014200656E64",
                         "-DerivedFromDocumentID=" + vel::picture_fingerprint(path(photo)), path(name)});
    }
    // A photo's path as marks hold it: absolute, links followed.
    QString canonical(const QString& photo) const
    {
        return QFileInfo(folder.path()).canonicalFilePath() + "/" + photo;
    }
    // The photo current, something shown, the output folder (below the
    // test's folder) and the name suffix as the save panel sets them.
    void make_current(const QString& name, const QString& output_folder, const QString& suffix = "_vt")
    {
        place_photo(*window, name);
        vel::rooms(*window).pipeline.image_result = vel::view_image(4, 4, true);
        vel::rooms(*window).editing.set_output_folder(path(output_folder) + "/");
        vel::rooms(*window).settings.settings.setValue("settings_file_postfix", suffix);
    }
    QStringList entries(const QString& sub = QString()) const
    {
        return QDir(path(sub)).entryList(QDir::Files, QDir::Name);
    }

    std::unique_ptr<MainWindow> window;
    QStringList notices;
};

TEST_F(PhotoRemoval, RemovesExactlyThePhotoItsSideFileAndItsSavedNames)
{
    touch({"a.jpg", "b.jpg", "c.jpg", "b10.jpg", "out/b_vt_old.txt", "out/B_vt.png", "out/b_vt2.png"});
    touch_side_file("b.brush", "b.jpg");
    touch_outputs({"out/b_vt.png", "out/b_vt_transparent_background.png", "out/b_vt.jpg"}, "b.jpg");
    make_current("b.jpg", "out");
    zev::message_box_recorder boxes({QMessageBox::Yes});
    window->slot_remove_single();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Delete image?"));
    EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::No) << "Enter deletes nothing";
    EXPECT_EQ(entries(), QStringList({"a.jpg", "b10.jpg", "c.jpg"}));
    EXPECT_EQ(entries("out"), QStringList({"B_vt.png", "b_vt2.png", "b_vt_old.txt"}));
    EXPECT_TRUE(calls.contains("load_photo " + path("b10.jpg"))) << calls.join(", ").toStdString();
    EXPECT_EQ(notices, QStringList{"ImageRemoved"});
    EXPECT_FALSE(vel::rooms(*window).side_files.brush_saves_suppressed());
}

TEST_F(PhotoRemoval, EmptySuffixInPhotoFolderAndFieldEndingInSlashTouchNoOtherPhoto)
{
    touch({"b.jpg", "b10.jpg", "b.png", "c.jpg"});
    // An empty suffix, output into the photo folder (reached through a link,
    // so no "output" subfolder): b.png bears b's output name but is another
    // photo, b10.jpg too.
    ASSERT_TRUE(QFile::link(folder.path(), path("link")));
    make_current("b.jpg", "link", "");
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        window->slot_remove_single();
    }
    EXPECT_EQ(entries(), QStringList({"b.png", "b10.jpg", "c.jpg"}));

    // The output folder given as the photo folder itself.
    make_current("c.jpg", "", "");
    zev::message_box_recorder boxes({QMessageBox::Yes});
    window->slot_remove_single();
    EXPECT_EQ(entries(), QStringList({"b.png", "b10.jpg"}));
}

// The output folder set to the photo folder means its "output" subfolder,
// before the first save as after it: deleting the photo removes its output
// there, and a marked copy of it that the user put beside the photos stays.
TEST_F(PhotoRemoval, OutputFolderEqualToThePhotoFolderMeansItsOutputSubfolderBeforeTheFirstSave)
{
    touch({"b.jpg", "c.jpg"});
    touch_outputs({"output/b_vt_transparent_background.png", "b_vt_transparent_background.png"}, "b.jpg");
    make_current("b.jpg", "");
    window->update_output_file_name();
    EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), path("output/b_vt"));
    zev::message_box_recorder boxes({QMessageBox::Yes});
    window->slot_remove_single();
    EXPECT_EQ(entries(), QStringList({"b_vt_transparent_background.png", "c.jpg"}));
    EXPECT_TRUE(entries("output").isEmpty()) << entries("output").join(", ").toStdString();
}

TEST_F(PhotoRemoval, OnlyOutputsMarkedAsThisPhotosGoNeverAnotherPhoto)
{
    // b.png is another photo; b_vt.png and b_vt.tif are outputs the window
    // saves for b.jpg; b_vt.jpg bears an output name but was saved for
    // another photo, b_vt_white_background.jpg carries no mark at all. The
    // output folder is reached through a link.
    touch({"b.jpg", "c.jpg", "out/b.png", "out/b_vt_white_background.jpg", "out/b_vt_black_background.bmp"});
    touch_outputs({"out/b_vt.jpg"}, "x.jpg");
    ASSERT_TRUE(QFile::link(path("out"), path("link")));
    make_current("b.jpg", "link");
    vel::rooms(*window).pipeline.image_mask_rotated = vel::plane(40, 30);
    vel::rooms(*window).pipeline.image_mask_rotated.values.fill(zev::pixel_w{{255}});
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(0, 0, 40, 30));
    vel::rooms(*window).settings.settings.setValue("settings_append_background_name", false);
    vel::rooms(*window).settings.settings.setValue("settings_format_tiff", true);
    vel::rooms(*window).settings.settings.setValue("settings_format_bmp", true);
    vel::rooms(*window).outputs.save(path("link/b_vt"));
    ASSERT_EQ(entries("out"), QStringList({"b.png", "b_vt.bmp", "b_vt.jpg", "b_vt.png", "b_vt.tif",
                                           "b_vt_black_background.bmp", "b_vt_white_background.jpg"}));

    zev::message_box_recorder boxes({QMessageBox::Yes});
    window->slot_remove_single();
    // A BMP holds no mark: the one this program has just written for b goes,
    // one it did not write might be a photo, so it stays.
    EXPECT_EQ(entries(), QStringList({"c.jpg"}));
    EXPECT_EQ(entries("out"),
              QStringList({"b.png", "b_vt.jpg", "b_vt_black_background.bmp", "b_vt_white_background.jpg"}));
}

// Two shoots with photos of the same name share one output folder: the mark
// names the photo by its path, so deleting one photo keeps the other's
// outputs. A mark that holds a bare name names no photo; one that names a
// photo gone from its place, with this photo's name and fingerprint, is not
// removed either: a delete needs the photo's exact path.
TEST_F(PhotoRemoval, TheMarkNamesThePhotoByItsPathNotByItsName)
{
    touch({"t1/a.jpg", "t1/c.jpg", "t1b/a.jpg", "moved/a.jpg", "moved/c.jpg"});
    vel::rooms(*window).settings.settings.setValue("settings_format_jpeg", true);
    const auto save_for = [this](const QString& photo) {
        make_current(photo, "out");
        vel::rooms(*window).pipeline.image_mask_rotated = vel::plane(40, 30);
        vel::rooms(*window).pipeline.image_mask_rotated.values.fill(zev::pixel_w{{255}});
        vel::rooms(*window).pipeline.document.fit_crop(QRectF(0, 0, 40, 30));
        window->update_output_file_name();
        vel::rooms(*window).outputs.save(QString());
    };
    save_for("t1b/a.jpg");
    EXPECT_EQ(run("exiftool", {"-s3", "-DerivedFromFilePath", path("out/a_vt.jpg")}), canonical("t1b/a.jpg"));
    const QByteArray other_shoot = file_bytes(path("out/a_vt.jpg"));
    ASSERT_FALSE(other_shoot.isEmpty());
    mark_outputs({"out/a_vt_white_background.jpg"}, "a.jpg");

    make_current("t1/a.jpg", "out");
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        click_delete_photo(*window);
    }
    EXPECT_EQ(entries("t1"), QStringList({"c.jpg"}));
    EXPECT_EQ(entries("out"), QStringList({"a_vt.jpg", "a_vt_transparent_background.png",
                                           "a_vt_white_background.jpg"}));
    EXPECT_EQ(file_bytes(path("out/a_vt.jpg")), other_shoot);

    // The outputs of moved/a.jpg were saved while its folder was still
    // called "before"; the photo's name is the same, its old path is gone.
    // They are its own to replace, but a delete removes only what names the
    // photo's exact path: the same name in a renamed folder may be another
    // card's picture.
    mark_outputs({"out/a_vt.png", "out/a_vt.tif"}, canonical("before/a.jpg"),
                 vel::picture_fingerprint(path("moved/a.jpg")));
    make_current("moved/a.jpg", "out");
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        click_delete_photo(*window);
    }
    EXPECT_EQ(entries("moved"), QStringList({"c.jpg"}));
    EXPECT_EQ(entries("out"), QStringList({"a_vt.jpg", "a_vt.png", "a_vt.tif", "a_vt_transparent_background.png",
                                           "a_vt_white_background.jpg"}));
}

TEST_F(PhotoRemoval, OutputsOfAPhotoWithSpacesAndAccentsInItsNameGoToo)
{
    const QString name = QString::fromUtf8("Straße 1 — süd.jpg");
    const QString base = QString::fromUtf8("out/Straße 1 — süd_vt");
    touch({name, "c.jpg"});
    make_current(name, "out");
    vel::rooms(*window).pipeline.image_mask_rotated = vel::plane(40, 30);
    vel::rooms(*window).pipeline.image_mask_rotated.values.fill(zev::pixel_w{{255}});
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(0, 0, 40, 30));
    vel::rooms(*window).settings.settings.setValue("settings_format_tiff", true);
    vel::rooms(*window).settings.settings.setValue("settings_format_jpeg", true);
    QDir().mkpath(path("out"));
    vel::rooms(*window).outputs.save(path(base));
    ASSERT_EQ(entries("out").size(), 3);

    zev::message_box_recorder boxes({QMessageBox::Yes});
    window->slot_remove_single();
    EXPECT_EQ(entries("out"), QStringList());
    EXPECT_EQ(entries(), QStringList({"c.jpg"}));
}

TEST_F(PhotoRemoval, LastPhotoGivesTheFirstOnlyPhotoItsFolderAndAnswersNoKeepsAll)
{
    touch({"a.jpg", "c.jpg", "solo/s.jpg"});
    make_current("c.jpg", "");
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        window->slot_remove_single();
    }
    EXPECT_EQ(entries(), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_TRUE(notices.isEmpty());
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        window->slot_remove_single();
    }
    EXPECT_TRUE(calls.contains("load_photo " + path("a.jpg")));

    make_current("solo/s.jpg", "solo");
    zev::message_box_recorder boxes({QMessageBox::Yes});
    window->slot_remove_single();
    EXPECT_TRUE(calls.contains("load_photo " + path("solo"))) << calls.join(", ").toStdString();
    EXPECT_EQ(notices, QStringList({"ImageRemoved", "ImageRemoved"}));
}

TEST_F(PhotoRemoval, FailuresAreListedAndTheRestStillGoes)
{
    touch({"b.jpg", "c.jpg"});
    touch_side_file("b.brush", "b.jpg");
    touch_outputs({"out/b_vt.png"}, "b.jpg");
    make_current("b.jpg", "out");
    vel::rooms(*window).browser.file_remover = [this](const QString& file) {
        if (file == path("out/b_vt.png"))
            return vel::photo_browser::removal_error{QStringLiteral("Permission denied"), 5};
        QFile::remove(file);
        return vel::photo_browser::removal_error{};
    };
    zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
    window->slot_remove_single();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text,
              "Some files could not be removed:\n- " + path("out/b_vt.png") + ": Permission denied\n");
    EXPECT_EQ(entries(), QStringList({"c.jpg"}));
    EXPECT_EQ(notices, QStringList{"ImageRemoved"});

    // A photo that cannot go: no notice.
    notices.clear();
    make_current("c.jpg", "out");
    vel::rooms(*window).browser.file_remover = [](const QString&) {
        return vel::photo_browser::removal_error{QStringLiteral("Read-only file system"), 5};
    };
    zev::message_box_recorder second({QMessageBox::Yes, QMessageBox::Ok});
    window->slot_remove_single();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(entries(), QStringList({"c.jpg"}));
}

QStringList* captured_warnings = nullptr;

void capture_warning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && captured_warnings != nullptr)
        captured_warnings->append(text);
}

TEST_F(PhotoRemoval, TheOnlyPhotoGoneLeavesNoPlacementAndFailuresLogTheirCode)
{
    touch({"solo/s.jpg", "b.jpg"});
    touch_outputs({"out/b_vt.png"}, "b.jpg");
    make_current("solo/s.jpg", "solo");
    vel::rooms(*window).photo.set_photo_shift(12, 7);
    vel::rooms(*window).viewing.commit_image_shift();
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        window->slot_remove_single();
    }
    EXPECT_TRUE(entries("solo").isEmpty());
    EXPECT_EQ(vel::rooms(*window).editing.photo_shift(), QPoint(0, 0));
    EXPECT_EQ(vel::rooms(*window).viewing.scene_image_main->committed_shift_x, 0);

    make_current("b.jpg", "out");
    vel::rooms(*window).browser.file_remover = [this](const QString& file) {
        if (file == path("out/b_vt.png"))
            return vel::photo_browser::removal_error{QStringLiteral("Permission denied"), 5};
        QFile::remove(file);
        return vel::photo_browser::removal_error{};
    };
    QStringList warnings;
    captured_warnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(capture_warning);
    {
        zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
        window->slot_remove_single();
    }
    qInstallMessageHandler(previous);
    captured_warnings = nullptr;
    EXPECT_TRUE(warnings.contains("Failed to remove '" + path("out/b_vt.png") + "': Permission denied (5)."))
        << warnings.join("\n").toStdString();
}

TEST_F(PhotoRemoval, NothingLoadedShowsTheBoxOnly)
{
    touch({"b.jpg"});
    place_photo(*window, "b.jpg");
    vel::rooms(*window).pipeline.image_result = vel::view_image();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    window->slot_remove_single();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString("There is no image loaded which could be removed."));
    EXPECT_EQ(entries(), QStringList{"b.jpg"});
}

TEST_F(PhotoRemoval, UnreadableNextPhotoLeavesNoPhotoAndNothingIsWrittenForTheDeletedOne)
{
    touch({"a.jpg", "b.jpg"});
    {
        QFile broken(path("c.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a photo");
    }
    make_current("b.jpg", "out");
    ASSERT_NO_THROW(widgets_of(vel::rooms(*window).photo).cb_auto_save());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    {
        // Delete: Yes; the next photo c.jpg cannot be read: Cancel.
        zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Cancel});
        window->slot_remove_single();
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_TRUE(boxes.boxes[1].title.startsWith("Error: Couldn't open c")) << boxes.boxes[1].title.toStdString();
    }
    EXPECT_NE(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
    EXPECT_NE(vel::rooms(*window).pipeline.editing.loaded_photo_path(), path("b.jpg"));

    // Stepping on and saving find nothing of b to write.
    {
        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Cancel});
        click_next_photo(*window);
        vel::rooms(*window).side_files.save_brush(QString(), true);
        vel::rooms(*window).outputs.auto_save();
    }
    // Nor does a folder-wide save, closing, or the window going.
    {
        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel});
        window->slot_save_folder();
        for (int turn = 0; turn < 20 && vel::rooms(*window).operations.running(); ++turn)
            QCoreApplication::processEvents();
        window->close();
    }
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
    window.reset();
    EXPECT_FALSE(entries().contains("b.jpg"));
    EXPECT_FALSE(entries().contains("b.brush")) << entries().join(", ").toStdString();
    EXPECT_TRUE(entries("out").filter("b_vt").isEmpty()) << entries("out").join(", ").toStdString();
}
}  // namespace

namespace
{
// The side file of a photo's name that holds another photo's edits (b.JPG
// beside b.jpg), or a file of another program at the side-file name (no
// brush record), stays when a photo is deleted from the header, and the user
// is told; the side file holding the deleted photo's own edits goes with it,
// whatever photo shares its name.
TEST_F(PhotoRemoval, ASharedOrForeignSideFileStaysAndTheUserIsTold)
{
    touch({"b.jpg", "c.jpg"});
    QImage other(8, 6, QImage::Format_RGB32);
    other.fill(Qt::yellow);
    ASSERT_TRUE(other.save(path("b.JPG"), "JPG"));
    touch_side_file("b.brush", "b.JPG");
    const QByteArray shared = file_bytes(path("b.brush"));
    {
        QFile preset(path("c.brush"));
        ASSERT_TRUE(preset.open(QIODevice::WriteOnly));
        preset.write("size=12\nhardness=0.8\nspacing=25\n");
    }
    const QByteArray foreign = file_bytes(path("c.brush"));

    make_current("b.jpg", "out");
    {
        zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
        click_delete_photo(*window);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[1].title, QString("Side file kept"));
        EXPECT_TRUE(boxes.boxes[1].text.contains(path("b.brush"))) << boxes.boxes[1].text.toStdString();
        EXPECT_TRUE(boxes.boxes[1].text.contains(path("b.JPG"))) << boxes.boxes[1].text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("b.jpg")));
    EXPECT_EQ(file_bytes(path("b.brush")), shared);

    make_current("c.jpg", "out");
    {
        // The photo that follows is b.JPG, whose own edits the side file
        // holds: it opens with them unasked.
        zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
        click_delete_photo(*window);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[1].title, QString("Side file kept"));
        EXPECT_TRUE(boxes.boxes[1].text.contains(path("c.brush"))) << boxes.boxes[1].text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("c.jpg")));
    EXPECT_EQ(file_bytes(path("c.brush")), foreign);
    EXPECT_EQ(file_bytes(path("b.brush")), shared);

    // Holding b.jpg's own edits, the side file goes with b.jpg.
    touch({"b.jpg"});
    touch_side_file("b.brush", "b.jpg");
    make_current("b.jpg", "out");
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        click_delete_photo(*window);
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    EXPECT_FALSE(QFileInfo::exists(path("b.jpg")));
    EXPECT_FALSE(QFileInfo::exists(path("b.brush")));
    EXPECT_TRUE(QFileInfo::exists(path("b.JPG")));
}
}  // namespace
