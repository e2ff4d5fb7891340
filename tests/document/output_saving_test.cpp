#include <algorithm>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "document_fixture.h"
#include "src/pipeline/editing_state.h"
#include "toolkit/core/scope.h"
#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/folder_listing.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/output_guard.h"
#include "src/document/output_names.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/wait_beside.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/files/image_save.h"
#include "toolkit/ipc/ipc_v2_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/stalled_mount.h"
#include "tests/support/x11_child.h"
#include "tests/support/x11_keys.h"
#include "tests/support/real_edits.h"
#include "wire_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/window_rooms.h"

namespace
{
TEST(OutputNames, SavedNamesAreMatchedLiterally)
{
    struct name_case
    {
        const char* file;
        const char* base;
        const char* image_part;
        bool matches;
    };
    const name_case cases[] = {
        {"b_vt.png", "b_vt", "", true},
        {"b_vt_transparent_background.png", "b_vt", "", true},
        {"b_vt_white_background.jpg", "b_vt", "", true},
        {"b_vt_sky.tif", "b_vt", "_sky", true},
        {"b_vt_sky.tif", "b_vt", "", false},
        {"b_vt_old.txt", "b_vt", "", false},
        {"b_vt.png.bak", "b_vt", "", false},
        {"B_vt.png", "b_vt", "", false},
        {"b_vt.PNG", "b_vt", "", false},
        // An empty suffix: another photo's output is no output of b.
        {"b10.jpg", "b", "", false},
        {"b.jpg", "b", "", true},
        {"anything.png", "", "", false},
    };
    for (const name_case& c : cases)
        EXPECT_EQ(vel::is_output_file_name(c.file, c.base, c.image_part), c.matches) << c.file << " " << c.base;

    EXPECT_EQ(vel::output_stem("/x/car12.jpg"), QString("car12"));
    EXPECT_EQ(vel::output_stem("/x/a.tar.gz"), QString("a.tar"));
    EXPECT_EQ(vel::output_stem("/x.y/photo"), QString("photo"));
    EXPECT_EQ(vel::image_background_part("/b/sky.blue.tif"), QString("_sky.blue"));
}

class OutputSaving : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        window = make_window();
        place_photo_to_save(*window, "car12.jpg");
    }
    void TearDown() override
    {
        window.reset();
        DocumentTest::TearDown();
    }
    void set(const char* key, const QVariant& value) { vel::rooms(*window).settings.settings.setValue(QLatin1String(key), value); }

    std::unique_ptr<MainWindow> window;
};

TEST_F(OutputSaving, NamesFormatsAndEncodersCheckedByIndependentReaders)
{
    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    set("settings_format_tiff", true);
    set("settings_format_jpeg", true);
    set("settings_format_jpeg_quality", 150);
    set("settings_format_bmp", true);
    for (int compression : {0, 1, 5})
    {
        set("settings_format_png_compression", compression);
        window->update_output_file_name();
        EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), path("out/car12_vt"));
        vel::rooms(*window).outputs.save(QString());
        const QString png = path("out/car12_vt_transparent_background.png");
        ASSERT_TRUE(QFileInfo::exists(png)) << compression;
        EXPECT_TRUE(run("pngcheck", {png}).startsWith("OK")) << compression;
        QFile::remove(png);
    }
    EXPECT_TRUE(QFileInfo::exists(path("out/car12_vt_transparent_background.tif")));
    EXPECT_TRUE(run("tiffinfo", {path("out/car12_vt_transparent_background.tif")}).contains("LZW"));
    // JPEG and BMP hold no transparency: their names lose the part.
    EXPECT_TRUE(QFileInfo::exists(path("out/car12_vt.jpg")));
    EXPECT_TRUE(QFileInfo::exists(path("out/car12_vt.bmp")));
    // One notice for each file written: four formats, three saves.
    EXPECT_EQ(notices, QStringList(QVector<QString>(12, "ImageSaved").toList()));

    // White background, then an empty suffix.
    vel::rooms(*window).editing.set_background(vel::background_kind::white);
    set("settings_format_tiff", false);
    set("settings_format_jpeg", false);
    set("settings_format_bmp", false);
    vel::rooms(*window).outputs.save(QString());
    EXPECT_TRUE(QFileInfo::exists(path("out/car12_vt_white_background.png")));
    set("settings_file_postfix", "");
    window->update_output_file_name();
    vel::rooms(*window).outputs.save(QString());
    EXPECT_TRUE(QFileInfo::exists(path("out/car12_white_background.png")));
}

TEST_F(OutputSaving, SizeWithoutRoomBesideTheBorderSavesTheCroppedSubjectAndNothingToSaveSaysWhy)
{
    ASSERT_NO_THROW(widgets_of(vel::rooms(*window).saving).rb_output_size());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::specific);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::output_width, vel::typed_number(20));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::output_height, vel::typed_number(20));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::padding, vel::typed_number(15));
    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    window->update_output_file_name();
    {
        zev::message_box_recorder boxes;
        vel::rooms(*window).outputs.save(QString());
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    }
    // The subject as cropped: no background suffix, no border, no profile.
    const QString png = path("out/car12_vt.png");
    ASSERT_TRUE(QFileInfo::exists(png)) << folder_entries().join(", ").toStdString();
    const QString chunks = run("pngcheck", {"-v", png});
    EXPECT_TRUE(chunks.contains("No errors detected")) << chunks.toStdString();
    EXPECT_FALSE(chunks.contains("iCCP")) << chunks.toStdString();
    const QImage saved(png);
    EXPECT_LE(saved.width(), 40);
    EXPECT_LE(saved.height(), 30);
    EXPECT_EQ(notices, QStringList{"ImageSaved"});

    // Without a photo there is nothing at all to write: the box says so,
    // not that the folder would be at fault.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    vel::rooms(*window).pipeline.image_input = vel::photo_image();
    vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel::rooms(*window).outputs.save(QString());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Error"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("There's no output image which could be saved."))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(notices, QStringList{"ImageSaved"});
}

TEST_F(OutputSaving, OutputFolderEqualToPhotoFolderGetsOutputSubfolder)
{
    vel::rooms(*window).editing.set_output_folder(folder.path());
    window->update_output_file_name();
    EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), path("output/car12_vt")) << "shown so before the first save";
    vel::rooms(*window).outputs.save(QString());
    EXPECT_EQ(vel::rooms(*window).editing.output_folder(), path("output") + "/");
    EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), path("output/car12_vt"));
    EXPECT_TRUE(QFileInfo::exists(path("output/car12_vt_transparent_background.png")));
    vel::rooms(*window).outputs.save(QString());
    EXPECT_FALSE(QFileInfo::exists(path("output/output")));
}

TEST_F(OutputSaving, FailedWriteShowsBoxAndSendsNoNotice)
{
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vel::rooms(*window).editing.set_output_folder(path("blocker/sub") + "/");
    window->update_output_file_name();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel::rooms(*window).outputs.save(QString());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].title.startsWith("Error: Saving failed at: "));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(OutputSaving, LoopbackPeerHearsOfEveryGoodSaveOnly)
{
    ASSERT_FALSE(wire::listen_on_own_name(vel::rooms(*window).remote.ipc_server, false).isEmpty());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    vel::rooms(*window).remote.action_done_sender = nullptr;

    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    window->update_output_file_name();
    vel::rooms(*window).outputs.save(QString());
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vel::rooms(*window).editing.set_output_folder(path("blocker/sub") + "/");
    window->update_output_file_name();
    {
        zev::message_box_recorder boxes({QMessageBox::Ok});
        vel::rooms(*window).outputs.save(QString());
    }
    // A marker after the failed save: nothing may stand between the two.
    vel::rooms(*window).remote.send_action_done("Marker");

    QStringList names;
    for (int i = 0; i < 2; ++i)
    {
        const auto frame = partner.next_frame();
        ASSERT_TRUE(frame);
        const auto command = wire::decode_command(frame->payload);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->first, QString("ActionDone"));
        names << command->second.toMap().value("Name").toString();
    }
    EXPECT_EQ(names, QStringList({"ImageSaved", "Marker"}));
}

// The partner hears of each output written: the PNG is announced although
// the JPEG, whose name belongs to a file of another shoot, was left out; the
// JPEG is not.
TEST_F(OutputSaving, LoopbackPeerHearsOfTheWrittenOutputBesideOneLeftOut)
{
    ASSERT_FALSE(wire::listen_on_own_name(vel::rooms(*window).remote.ipc_server, false).isEmpty());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    vel::rooms(*window).remote.action_done_sender = nullptr;

    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    set("settings_format_jpeg", true);
    window->update_output_file_name();
    ASSERT_TRUE(QDir().mkpath(path("out")));
    QImage other_shoot(8, 6, QImage::Format_RGB32);
    other_shoot.fill(Qt::yellow);
    ASSERT_TRUE(other_shoot.save(path("out/car12_vt.jpg"), "JPG"));
    const QByteArray kept = file_bytes(path("out/car12_vt.jpg"));
    {
        zev::message_box_recorder boxes({QMessageBox::Ok});
        vel::rooms(*window).outputs.save(QString());
    }
    EXPECT_TRUE(QFileInfo::exists(path("out/car12_vt_transparent_background.png")));
    EXPECT_EQ(file_bytes(path("out/car12_vt.jpg")), kept);
    // A marker after the save: what the save sent comes before it.
    vel::rooms(*window).remote.send_action_done("Marker");

    QStringList names;
    for (int i = 0; i < 2; ++i)
    {
        const auto frame = partner.next_frame();
        ASSERT_TRUE(frame);
        const auto command = wire::decode_command(frame->payload);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->first, QString("ActionDone"));
        names << command->second.toMap().value("Name").toString();
    }
    EXPECT_EQ(names, QStringList({"ImageSaved", "Marker"}));
}

// A save of PNG, TIFF and JPEG stopped at one format keeps the formats
// written before it, each whole, and writes none after it; no temporary is
// left. A Cancel of the saving dialog while a format is written stops the
// save before the next one without a notice to the partner; a failed write
// still tells of those written. The box, or the folder run's summary, says
// which formats were written and which were not.
TEST_F(OutputSaving, ASaveStoppedAtOneFormatKeepsThoseWrittenBeforeAndSaysWhich)
{
    enum class stop
    {
        cancel,
        fail,
    };
    struct stop_case
    {
        const char* what;
        stop how;
        const char* at;  // the extension of the format during whose write it stops
        bool in_run;     // the folder run's summary tells, not a box
        QStringList written;
        QStringList not_written;
        int notices;
    };
    const QString png = "car12_vt_transparent_background.png";
    const QString tif = "car12_vt_transparent_background.tif";
    const QString jpg = "car12_vt.jpg";
    const stop_case cases[] = {
        {"Cancel while the PNG is written", stop::cancel, ".png", false, {png}, {tif, jpg}, 0},
        {"Cancel while the TIFF is written", stop::cancel, ".tif", false, {png, tif}, {jpg}, 0},
        {"the TIFF fails", stop::fail, ".tif", false, {png}, {tif, jpg}, 1},
        {"the JPEG fails", stop::fail, ".jpg", false, {png, tif}, {jpg}, 2},
        {"Cancel while the PNG is written, in a run", stop::cancel, ".png", true, {png}, {tif, jpg}, 0},
        {"the TIFF fails, in a run", stop::fail, ".tif", true, {png}, {tif, jpg}, 1},
    };
    set("settings_format_tiff", true);
    set("settings_format_jpeg", true);
    int folder_number = 0;
    for (const stop_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString out = path(QString("out%1").arg(++folder_number));
        vel::rooms(*window).editing.set_output_folder(out + "/");
        window->update_output_file_name();
        notices.clear();
        vel::rooms(*window).outputs.saving_dialog()->cancelled = false;
        const QString at = c.at;
        zev::set_tag_writer([this, &c, at](const QString& file, const exif_tag_map&) {
            if (!file.endsWith(at))
                return true;
            if (c.how == stop::fail)
                return false;
            vel::rooms(*window).outputs.saving_dialog()->cancelled = true;
            return true;
        });
        zev::message_box_recorder boxes({QMessageBox::Ok});
        if (c.in_run)
            vel::rooms(*window).outputs.begin_run_summary();
        EXPECT_FALSE(vel::rooms(*window).outputs.save(QString()));
        if (c.in_run)
            vel::rooms(*window).outputs.end_run_summary();
        zev::set_tag_writer({});

        const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        QStringList expected = c.written;
        expected.sort();
        EXPECT_EQ(files, expected) << files.join(", ").toStdString();
        for (const QString& name : c.written)
        {
            if (name.endsWith(".png"))
            {
                EXPECT_TRUE(run("pngcheck", {out + "/" + name}).startsWith("OK")) << name.toStdString();
            }
        }
        EXPECT_EQ(notices.size(), c.notices) << notices.join(", ").toStdString();

        ASSERT_EQ(boxes.boxes.size(), 1u);
        const QString told = boxes.boxes[0].text;
        EXPECT_EQ(boxes.boxes[0].title, c.in_run ? QString("Not everything was saved")
                                       : c.how == stop::cancel ? QString("Saving cancelled")
                                                               : QString("Error: Saving failed at: %1/").arg(out))
            << told.toStdString();
        EXPECT_TRUE(told.contains("Written: " + c.written.join(", ") + ".")) << told.toStdString();
        EXPECT_TRUE(told.contains("Not written: " + c.not_written.join(", ") + ".")) << told.toStdString();
        if (c.in_run)
        {
            EXPECT_TRUE(told.contains("- " + out + "/" + c.not_written.front() + ": not saved, "))
                << told.toStdString();
        }
    }
}

// A Cancel while the last enabled format is written leaves every format in
// place, whole, and stops the save as a Cancel before it does: no notice to
// the partner, and no box (nothing was left unwritten).
TEST_F(OutputSaving, ACancelWhileTheLastFormatIsWrittenKeepsItAndSendsNoNotice)
{
    struct row
    {
        const char* what;
        bool tiff_and_jpeg;
        QStringList written;
    };
    const QString png = "car12_vt_transparent_background.png";
    const row rows[] = {
        {"the PNG alone", false, {png}},
        {"the JPEG after the PNG and the TIFF", true,
         {png, "car12_vt_transparent_background.tif", "car12_vt.jpg"}},
    };
    int folder_number = 0;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        set("settings_format_tiff", r.tiff_and_jpeg);
        set("settings_format_jpeg", r.tiff_and_jpeg);
        const QString out = path(QString("last%1").arg(++folder_number));
        vel::rooms(*window).editing.set_output_folder(out + "/");
        window->update_output_file_name();
        notices.clear();
        vel::rooms(*window).outputs.saving_dialog()->cancelled = false;
        const QString last = "." + QFileInfo(r.written.last()).suffix();
        zev::set_tag_writer([this, last](const QString& file, const exif_tag_map&) {
            if (file.endsWith(last))
                vel::rooms(*window).outputs.saving_dialog()->cancelled = true;
            return true;
        });
        zev::message_box_recorder boxes({QMessageBox::Ok});
        EXPECT_FALSE(vel::rooms(*window).outputs.save(QString()));
        zev::set_tag_writer({});

        QStringList expected = r.written;
        expected.sort();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
        EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    }
}

// The Open Photo dialog starts in the folder of the last photo opened with
// it ("path_photo"), else in the Pictures folder, else in the home folder
// where neither is there: never in the folder of the photo shown, nor in the
// folder the program was started in, where Qt's dialog goes when it is given
// a folder that is not there.
TEST_F(OutputSaving, OpenPhotoStartsInTheLastPhotosFolderElsePicturesElseHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray home_before = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const zev::scope_exit home_back([&home_before] { qputenv("HOME", home_before); });
    const QString pictures = home.filePath("Pictures");
    ASSERT_EQ(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)), pictures);
    const QString opened = path("opened");
    const QString photo_folder = QFileInfo(vel::rooms(*window).editing.photo_path()).absolutePath();
    ASSERT_EQ(photo_folder, QDir::cleanPath(folder.path()));
    vel::rooms(*window).settings.settings.setValue("settings_file_last_photo", vel::rooms(*window).editing.photo_path());

    struct start_case
    {
        const char* what;
        bool path_photo;         // "path_photo" is stored
        bool path_photo_there;   // and its folder is there
        bool pictures_there;
        QString expected;
    };
    const start_case cases[] = {
        {"the last photo's folder", true, true, true, opened},
        {"the last photo's folder, no Pictures", true, true, false, opened},
        {"the last photo's folder gone: Pictures", true, false, true, pictures},
        {"no last photo: Pictures, not the photo shown's", false, false, true, pictures},
        {"no last photo, no Pictures: home", false, false, false, home.path()},
        {"the last photo's folder gone, no Pictures: home", true, false, false, home.path()},
    };
    for (const start_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.path_photo_there)
            ASSERT_TRUE(QDir().mkpath(opened));
        else
            QDir(opened).removeRecursively();
        if (c.pictures_there)
            ASSERT_TRUE(QDir().mkpath(pictures));
        else
            QDir(pictures).removeRecursively();
        if (c.path_photo)
            set("path_photo", opened + "/");
        else
            vel::rooms(*window).settings.settings.remove("path_photo");
        zev::dialog_recorder cancelled;
        vel::rooms(*window).browser.open_photo();
        ASSERT_EQ(cancelled.requests.size(), 1u);
        const QString started = QDir::cleanPath(cancelled.requests[0].directory);
        EXPECT_EQ(started, c.expected);
        EXPECT_NE(started, QDir::cleanPath(QDir::currentPath()));
    }
}

TEST_F(OutputSaving, SaveSingleRefusesWithoutPhotoAndWritesTheChosenName)
{
    {
        vel::photo_image photo = vel::rooms(*window).pipeline.image_input_rotated;
        vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image();
        zev::message_box_recorder boxes({QMessageBox::Ok});
        vel::rooms(*window).outputs.save_single(false);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, QString("There's no output image which could be saved.\nYou need to load a photo first."));
        vel::rooms(*window).pipeline.image_input_rotated = photo;
    }
    zev::dialog_recorder dialogs({{{path("result.png")}}});
    vel::rooms(*window).outputs.save_single(true);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].caption, QString("Save Image"));
    // The extension typed is part of the name: the background part and the
    // format's extension follow it.
    EXPECT_TRUE(QFileInfo::exists(path("result.png_transparent_background.png")));
    EXPECT_FALSE(QFileInfo::exists(path("result_transparent_background.png")));
    // The unsaved brush goes beside the chosen name in full, with its record.
    EXPECT_TRUE(QFileInfo::exists(path("result.png.brush")));
    EXPECT_FALSE(QFileInfo::exists(path("result.brush")));
    EXPECT_TRUE(run("exiftool", {"-s3", "-Description", path("result.png.brush")}).startsWith("0142"));
    EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    EXPECT_EQ(notices, QStringList{"ImageSaved"});
}

// Saved with the saving dialog already up (a folder run, the partner): the
// result is composed in the composite view without the markings' and the
// stains' highlights, and the view is given back as it was.
TEST_F(OutputSaving, SaveSingleComposesWithoutHighlightsAndGivesTheViewBack)
{
    struct state
    {
        vel::view_mode view_mode;
        bool markings_off;
        bool stains_off;
    };
    std::vector<state> seen;
    MainWindow& w = *window;
    vel::rooms(w).editing.set_output_folder(path("out") + "/");
    w.update_output_file_name();
    vel::rooms(w).viewing.view_mode = vel::view_mode::mask;
    vel::rooms(w).editing.set_edit(&vel::photo_edits::edits_highlighted, true);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::stains_highlighted, true);
    vel::window_rooms::update_observer = [&](const vel::update_images_parameters*, bool) {
        seen.push_back({vel::rooms(w).viewing.view_mode, !vel::rooms(w).editing.edits().edits_highlighted,
                        !vel::rooms(w).editing.edits().stains_highlighted});
    };
    vel::rooms(w).outputs.saving_dialog()->show();
    vel::rooms(w).outputs.save_single(false);
    vel::window_rooms::update_observer = nullptr;

    ASSERT_GE(seen.size(), 3u);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].view_mode, vel::view_mode::composite);
        EXPECT_TRUE(seen[i].markings_off);
        EXPECT_TRUE(seen[i].stains_off);
    }
    EXPECT_EQ(seen.back().view_mode, vel::view_mode::mask);
    EXPECT_FALSE(seen.back().markings_off);
    EXPECT_FALSE(seen.back().stains_off);
    EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::mask);
    EXPECT_TRUE(vel::rooms(w).editing.edits().edits_highlighted);
    EXPECT_TRUE(vel::rooms(w).editing.edits().stains_highlighted);
    EXPECT_EQ(notices, QStringList{"ImageSaved"});

    // Given up on the way (no photo): the view comes back all the same.
    vel::rooms(w).pipeline.image_input_rotated = vel::photo_image();
    vel::rooms(w).outputs.saving_dialog()->show();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel::rooms(w).outputs.save_single(false);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::mask);
    EXPECT_TRUE(vel::rooms(w).editing.edits().edits_highlighted);
    EXPECT_TRUE(vel::rooms(w).editing.edits().stains_highlighted);
}

// The save's own switch of the stains' highlight is no tick of the user's:
// the setting that keeps the tick is not written by the switch nor by the
// restore, and holds the user's value at every update of the save, also of
// one given up on the way; a tick of the user's after it is written at once.
TEST_F(OutputSaving, TheSavesSwitchOfTheStainsHighlightLeavesItsSettingAsTheUserLeftIt)
{
    MainWindow& w = *window;
    vel::rooms(w).editing.set_output_folder(path("out") + "/");
    w.update_output_file_name();
    QSettings& stored = vel::rooms(w).settings.settings;
    // The button's tick is the highlight's absence: the user's highlight on
    // is "false" in the store.
    vel::rooms(w).editing.set_edit(&vel::photo_edits::stains_highlighted, false);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::stains_highlighted, true);
    ASSERT_EQ(stored.value("b_show_stain_remover").toString(), "false");
    for (const bool given_up : {false, true})
    {
        SCOPED_TRACE(given_up ? "given up on the way" : "saved");
        QStringList seen;
        vel::window_rooms::update_observer = [&](const vel::update_images_parameters*, bool) {
            seen << stored.value("b_show_stain_remover").toString();
        };
        if (given_up)
            vel::rooms(w).pipeline.image_input_rotated = vel::photo_image();
        zev::message_box_recorder boxes({QMessageBox::Ok});
        vel::rooms(w).outputs.saving_dialog()->show();
        vel::rooms(w).outputs.save_single(false);
        vel::window_rooms::update_observer = nullptr;
        EXPECT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.filter("false").size(), seen.size()) << seen.join(' ').toStdString();
        EXPECT_EQ(stored.value("b_show_stain_remover").toString(), "false");
        EXPECT_TRUE(vel::rooms(w).editing.edits().stains_highlighted);
    }

    vel::rooms(w).editing.set_edit(&vel::photo_edits::stains_highlighted, false);
    EXPECT_EQ(stored.value("b_show_stain_remover").toString(), "true");
}
}  // namespace

namespace
{
// Both saves turn the event loop before they are done: auto-save while it
// waits for the AI answers, a single save while it shows its box and
// composes. Requests made in those turns are refused, and a close reaching
// them waits until the photo in hand is saved whole.
struct save_in_own_turns
{
    const char* entry;
    // Starts the save so that during runs in one of its own turns.
    std::function<void(MainWindow&, const std::function<void()>& during)> save;
    // What is asked of the window meanwhile (other_photo: a tile's photo).
    std::function<void(MainWindow&, const QString& other_photo)> requests;
    QStringList refusals;
};

void PrintTo(const save_in_own_turns& row, std::ostream* out)
{
    *out << row.entry;
}

const save_in_own_turns saves_in_own_turns[] = {
    {"AutoSave",
     [](MainWindow& window, const std::function<void()>& during) {
         vel::rooms(window).editing.set_edit(&vel::photo_edits::auto_save, true);
         vel::rooms(window).ai.mask_for_save = [during] {
             during();
             return true;
         };
         vel::rooms(window).outputs.auto_save();
     },
     [](MainWindow& window, const QString&) {
         vel::rooms(window).browser.open_photo();
         vel::rooms(window).browser.open_background();
         widgets_of(vel::rooms(window).mask).b_calculate_mask().click();
     },
     {"Opening a photo: refused while saving before the next photo runs.",
      "Opening a background: refused while saving before the next photo runs.",
      "Calculating the AI mask: refused while saving before the next photo runs."}},
    {"SaveSingle",
     [](MainWindow& window, const std::function<void()>& during) {
         QTimer::singleShot(0, &window, during);
         vel::rooms(window).outputs.save_single(false);
     },
     [](MainWindow& window, const QString& other_photo) {
         vel::rooms(window).browser.open_photo_from_strip(other_photo);
         vel::rooms(window).outputs.save_single(false);
     },
     {"Opening a photo from the strip: refused while saving the photo runs.",
      "Saving the photo: refused while saving the photo runs."}},
};

class SaveInItsOwnTurns : public OutputSaving, public ::testing::WithParamInterface<save_in_own_turns>
{
};

TEST_P(SaveInItsOwnTurns, RefusesRequestsMeanwhileAndACloseWaitsForIt)
{
    const save_in_own_turns& row = GetParam();
    window->show();
    vel::rooms(*window).editing.set_output_folder(folder.path());
    window->update_output_file_name();
    wire::message_capture capture;
    zev::dialog_recorder dialogs;
    zev::message_box_recorder boxes({QMessageBox::No});
    const QString photo = vel::rooms(*window).editing.photo_path();
    bool reached_during_save = false;
    bool open_after_close = false;
    row.save(*window, [&] {
        reached_during_save = vel::rooms(*window).operations.running();
        row.requests(*window, path("other.jpg"));
        window->close();
        open_after_close = window->isVisible();
    });

    EXPECT_TRUE(reached_during_save) << "the requests came in one of the save's own turns";
    EXPECT_TRUE(dialogs.requests.empty()) << "no file dialog opened while saving";
    for (const QString& refusal : row.refusals)
        EXPECT_TRUE(capture.contains(refusal)) << refusal.toStdString();
    EXPECT_TRUE(open_after_close) << "the close waits for the save";
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), photo);
    EXPECT_TRUE(QFileInfo::exists(path("output/car12_vt_transparent_background.png"))) << "the photo in hand was saved";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_FALSE(vel::rooms(*window).operations.running());
}

INSTANTIATE_TEST_SUITE_P(, SaveInItsOwnTurns, ::testing::ValuesIn(saves_in_own_turns),
                         [](const ::testing::TestParamInfo<save_in_own_turns>& info) {
                             return std::string(info.param.entry);
                         });

// A tile clicked while an operation runs saves nothing of the photo in hand
// and opens nothing.
TEST_F(OutputSaving, TileClickedDuringAnOperationSavesAndOpensNothing)
{
    vel::rooms(*window).editing.set_output_folder(folder.path());
    window->update_output_file_name();
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    const QString photo = vel::rooms(*window).editing.photo_path();
    wire::message_capture capture;
    {
        const vel::operation_guard::scope operation(vel::rooms(*window).operations, vel::operation::photo_save);
        vel::rooms(*window).browser.open_photo_from_strip(path("other.jpg"));
    }
    EXPECT_TRUE(capture.contains("Opening a photo from the strip: refused while saving the photo runs."));
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), photo);
    EXPECT_FALSE(QFileInfo::exists(path("car12.brush"))) << "no side file written";
    EXPECT_FALSE(QDir(path("output")).exists()) << "no output written";
}
}  // namespace

namespace
{
// No save writes over the photo it was made from or over another photo of
// its folder; outputs carry the mark of their photo.
class OutputOverPhotos : public OutputSaving
{
protected:
    void SetUp() override
    {
        OutputSaving::SetUp();
        for (const QString name : {"car12.jpg", "car12.png"})
        {
            QImage photo(8, 6, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            ASSERT_TRUE(photo.save(path(name)));
            photo_bytes[name] = file_bytes(path(name));
        }
        ASSERT_TRUE(QFile::link(folder.path(), path("link")));
    }
    void expect_photos_unchanged()
    {
        for (auto it = photo_bytes.cbegin(); it != photo_bytes.cend(); ++it)
            EXPECT_EQ(file_bytes(path(it.key())), it.value()) << it.key().toStdString();
    }
    QMap<QString, QByteArray> photo_bytes;
};

TEST_F(OutputOverPhotos, ChosenNameThatWouldReplaceThePhotoIsAskedAgain)
{
    set("settings_format_jpeg", true);
    // The proposed name in the photo's folder: the JPEG loses the
    // transparency part and would be car12.jpg.
    zev::dialog_recorder dialogs({{{path("car12")}}, {{path("result")}}});
    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel::rooms(*window).outputs.save_single(true);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Choose another name"));
    EXPECT_TRUE(boxes.boxes[0].text.contains(path("car12.jpg")));
    expect_photos_unchanged();
    EXPECT_TRUE(QFileInfo::exists(path("result_transparent_background.png")));
    EXPECT_TRUE(QFileInfo::exists(path("result.jpg")));
    EXPECT_FALSE(QFileInfo::exists(path("car12_transparent_background.png")));

    // Another photo of the folder under the chosen name is kept as well; an
    // earlier output of this photo may be replaced.
    set("settings_append_background_name", false);
    set("settings_format_png", false);
    set("settings_format_jpeg", false);
    set("settings_format_tiff", true);
    QImage other(8, 6, QImage::Format_RGB32);
    other.fill(Qt::yellow);
    ASSERT_TRUE(other.save(path("shot.tif")));
    photo_bytes["shot.tif"] = file_bytes(path("shot.tif"));
    zev::dialog_recorder again({{{path("shot")}}, {{path("result")}}, {{path("result")}}});
    zev::message_box_recorder boxes_again({QMessageBox::Ok});
    vel::rooms(*window).outputs.save_single(true);
    vel::rooms(*window).outputs.save_single(true);
    EXPECT_EQ(again.requests.size(), 3u);
    EXPECT_EQ(boxes_again.boxes.size(), 1u);
    expect_photos_unchanged();
    EXPECT_TRUE(QFileInfo::exists(path("result.tif")));
}

TEST_F(OutputOverPhotos, ChosenNameWhoseSideFileBelongsToAnotherPhotoIsAskedAgain)
{
    // shot.tif keeps its edits in shot.brush; the name "shot" gives outputs
    // that touch no photo, but the unsaved brush would go to shot.brush.
    QImage other(8, 6, QImage::Format_RGB32);
    other.fill(Qt::yellow);
    ASSERT_TRUE(other.save(path("shot.tif")));
    photo_bytes["shot.tif"] = file_bytes(path("shot.tif"));
    QFile side(path("shot.brush"));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write("edits of shot.tif");
    side.close();
    photo_bytes["shot.brush"] = file_bytes(path("shot.brush"));

    zev::dialog_recorder dialogs({{{path("shot")}}, {{path("result")}}});
    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel::rooms(*window).outputs.save_single(true);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Choose another name"));
    EXPECT_TRUE(boxes.boxes[0].text.contains(path("shot.tif")));
    expect_photos_unchanged();
    EXPECT_FALSE(QFileInfo::exists(path("shot_transparent_background.png")));
    EXPECT_TRUE(QFileInfo::exists(path("result_transparent_background.png")));
    EXPECT_TRUE(QFileInfo::exists(path("result.brush")));

    // The same for a photo that has no side file yet: draft.brush would
    // become draft.tif's markings.
    ASSERT_TRUE(other.save(path("draft.tif")));
    photo_bytes["draft.tif"] = file_bytes(path("draft.tif"));
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    zev::dialog_recorder more_dialogs({{{path("draft")}}, {{path("result2")}}});
    zev::message_box_recorder more_boxes({QMessageBox::Ok});
    vel::rooms(*window).outputs.save_single(true);
    ASSERT_EQ(more_boxes.boxes.size(), 1u);
    EXPECT_EQ(more_boxes.boxes[0].title, QString("Choose another name"));
    EXPECT_TRUE(more_boxes.boxes[0].text.contains(path("draft.tif")));
    EXPECT_FALSE(QFileInfo::exists(path("draft.brush")));
    EXPECT_TRUE(QFileInfo::exists(path("result2.brush")));
    expect_photos_unchanged();
}

TEST_F(OutputOverPhotos, SavesThroughALinkToThePhotoFolderGoIntoItsOutputSubfolder)
{
    // An output folder reached through a link to the photo folder, no
    // suffix, no background part: it is the photo folder, so the outputs
    // go into its "output" subfolder, beside no photo, asking nothing.
    vel::rooms(*window).editing.set_output_folder(path("link") + "/");
    set("settings_file_postfix", "");
    set("settings_append_background_name", false);
    set("settings_format_tiff", true);
    set("settings_format_jpeg", true);
    window->update_output_file_name();
    {
        zev::message_box_recorder boxes;
        vel::rooms(*window).outputs.save_single(false);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.size();
    }
    expect_photos_unchanged();
    EXPECT_EQ(QDir(path("output")).entryList(QDir::Files, QDir::Name),
              QStringList({"car12.jpg", "car12.png", "car12.tif"}));
    EXPECT_EQ(run("exiftool", {"-s3", "-DerivedFromFilePath", path("output/car12.tif")}),
              QFileInfo(path("car12.jpg")).canonicalFilePath());
    // One notice for each of the three files written.
    EXPECT_EQ(notices, QStringList({"ImageSaved", "ImageSaved", "ImageSaved"}));

    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    {
        zev::message_box_recorder boxes;
        vel::rooms(*window).outputs.auto_save();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.size();
    }
    expect_photos_unchanged();
}

// A name chosen in the photo folder through a link to it: the outputs are
// the program's own writes into that folder, known under the names its
// listing gives them, so the listing is not read again and no output is
// taken for a new photo.
TEST_F(OutputOverPhotos, OutputsSavedIntoThePhotoFolderThroughALinkAreKnownByTheFoldersNames)
{
    vel::rooms(*window).browser.set_photo_folder(folder.path());
    vel::rooms(*window).newcomers.refresh_known_files();
    const int listings = vel::photo_folder_listings();
    zev::dialog_recorder dialogs({{{path("link/result")}}});
    zev::message_box_recorder boxes;
    vel::rooms(*window).outputs.save_single(true);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(boxes.boxes.empty());
    const QString output = path("result_transparent_background.png");
    ASSERT_TRUE(QFileInfo::exists(output));
    EXPECT_EQ(vel::rooms(*window).newcomers.known_photo_files.count(output), 1u);
    EXPECT_EQ(vel::kept_photo_files(vel::rooms(*window).browser.photo_folder()).files.count(output), 1u);
    EXPECT_EQ(vel::photo_folder_listings(), listings) << "the folder was not read again for the program's own write";
    expect_photos_unchanged();
}

// The mark is the photo's path, absolute and with links followed: the
// photo opened through a link to its folder marks its outputs with the
// folder's real path.
TEST_F(OutputOverPhotos, OutputsCarryTheMarkOfTheirPhoto)
{
    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    set("settings_format_tiff", true);
    set("settings_format_jpeg", true);
    place_photo(*window, "link/car12.jpg");
    window->update_output_file_name();
    vel::rooms(*window).outputs.save(QString());
    const QString mark = QFileInfo(folder.path()).canonicalFilePath() + "/car12.jpg";
    for (const char* name : {"out/car12_vt_transparent_background.png", "out/car12_vt_transparent_background.tif",
                             "out/car12_vt.jpg"})
        EXPECT_EQ(run("exiftool", {"-s3", "-DerivedFromFilePath", path(name)}), mark) << name;
}
}  // namespace

namespace
{
// Fires the window's shortcut as the key map fires it.
void output_press(MainWindow& window, const QKeySequence& key)
{
    int fired = 0;
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        // The window's own, not the saving dialog's (which takes the step keys
        // while it shows).
        if (shortcut->parentWidget()->window() == &window && shortcut->key() == key &&
            shortcut->isEnabled())
        {
            emit shortcut->activated();
            ++fired;
        }
    EXPECT_EQ(fired, 1) << key.toString().toStdString();
}

const QKeySequence output_save_key(Qt::CTRL + Qt::Key_S);
const QKeySequence save_as_key(Qt::CTRL + Qt::SHIFT + Qt::Key_S);

// An output folder on a drive whose every look stalls: Ctrl+S asks it beside
// the window, which goes on answering (its timers tick while the look is
// held), and the save ends at the deadline with the failure box, nothing
// written, no notice sent.
TEST_F(OutputSaving, CtrlSIntoAStalledOutputFolderKeepsTheWindowAnsweringAndEndsWithTheFailureBox)
{
    test_support::stalled_mount disk("share", 0, 20, test_support::stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    const QString stalled_folder = disk.folder_path() + "/share";
    vel::rooms(*window).editing.set_output_folder(stalled_folder + "/");
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    int ticks_while_held = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (disk.stalled_reads() > 0)
            ++ticks_while_held;
    });
    ticker.start(10);
    zev::message_box_recorder boxes({QMessageBox::Ok});
    output_press(*window, output_save_key);
    ticker.stop();
    vel::set_outside_read_seconds(seconds_before);

    EXPECT_FALSE(disk.released_by_safety_net()) << "the save waited for the stalled look";
    EXPECT_GE(disk.stalled_reads(), 1) << "the folder was looked at";
    EXPECT_GE(ticks_while_held, 3) << "the window's timers stood still while the look was held";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("the drive of the output folder \"" + stalled_folder +
                                             "\" did not answer " + QString(test_support::stall_deadline_text)))
        << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(notices.isEmpty());
}

// A missing output folder is made with its missing parents and written
// into: one named in the settings that was never there, and one the user
// deleted. Only where the folder lay on a card that was removed is nothing
// made: the empty folder the card was mounted on is on the disk beneath.
TEST_F(OutputSaving, CtrlSMakesAMissingOutputFolderButNothingBeneathARemovedCard)
{
    const QString output_name = "car12_vt_transparent_background.png";
    const auto choose = [this](const QString& chosen) {
        zev::dialog_recorder dialogs({{{chosen}}});
        vel::rooms(*window).saving.choose_output_folder();
        ASSERT_EQ(vel::rooms(*window).editing.output_folder(), chosen + "/");
    };

    {
        SCOPED_TRACE("a new folder named in the settings");
        const QString named = path("new/deeper/out");
        store()->setValue("path_save", named + "/");
        window.reset();
        window = make_window();
        place_photo_to_save(*window, "car12.jpg");
        zev::message_box_recorder boxes({QMessageBox::Ok});
        output_press(*window, output_save_key);
        EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
        EXPECT_FALSE(QImage(named + "/" + output_name).isNull()) << "made and written";
        EXPECT_EQ(notices, QStringList{"ImageSaved"});
    }
    {
        SCOPED_TRACE("an output folder the user deleted");
        notices.clear();
        const QString chosen = path("out");
        ASSERT_TRUE(QDir().mkpath(chosen));
        choose(chosen);
        zev::message_box_recorder boxes({QMessageBox::Ok});
        output_press(*window, output_save_key);
        ASSERT_TRUE(QFileInfo::exists(chosen + "/" + output_name));
        ASSERT_TRUE(QDir(chosen).removeRecursively());
        output_press(*window, output_save_key);
        EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
        EXPECT_FALSE(QImage(chosen + "/" + output_name).isNull()) << "made again and written";
        EXPECT_EQ(notices, QStringList({"ImageSaved", "ImageSaved"}));
    }
    {
        SCOPED_TRACE("a folder on a card that was removed");
        notices.clear();
        const QString mount_point = path("card");
        const QString chosen = mount_point + "/photos/out";
        ASSERT_TRUE(QDir().mkpath(mount_point));
        {
            test_support::small_disk card(mount_point, 1 << 20);
            if (!card.mounted())
                GTEST_SKIP() << card.why();
            ASSERT_TRUE(QDir().mkpath(chosen));
            choose(chosen);
            output_press(*window, output_save_key);
            ASSERT_TRUE(QFileInfo::exists(chosen + "/" + output_name));
        }
        ASSERT_TRUE(QDir(mount_point).isEmpty()) << "the card is out";
        zev::message_box_recorder boxes({QMessageBox::Ok});
        output_press(*window, output_save_key);
        EXPECT_TRUE(QDir(mount_point).isEmpty()) << "nothing is made on the disk beneath the card";
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Error: Saving failed at: " + chosen + "/");
        EXPECT_TRUE(boxes.boxes[0].text.contains("the output folder \"" + chosen + "/\" is gone, and \"" +
                                                 mount_point + "\" is not on the drive it was on"))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(notices, QStringList{"ImageSaved"}) << "only the save before the card went";
    }
    {
        // The card goes and its mount point stays, an empty folder on the
        // disk beneath: there, not missing, yet no place for the outputs.
        SCOPED_TRACE("an output folder that is the card's own mount point");
        notices.clear();
        const QString mount_point = path("whole_card");
        ASSERT_TRUE(QDir().mkpath(mount_point));
        {
            test_support::small_disk card(mount_point, 1 << 20);
            ASSERT_TRUE(card.mounted()) << card.why();
            choose(mount_point);
            output_press(*window, output_save_key);
            ASSERT_TRUE(QFileInfo::exists(mount_point + "/" + output_name));
        }
        ASSERT_TRUE(QDir(mount_point).isEmpty()) << "the card is out";
        zev::message_box_recorder boxes({QMessageBox::Ok});
        output_press(*window, output_save_key);
        EXPECT_TRUE(QDir(mount_point).isEmpty()) << "nothing is written on the disk beneath the card";
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Error: Saving failed at: " + mount_point + "/");
        EXPECT_TRUE(boxes.boxes[0].text.contains("the output folder \"" + mount_point +
                                                 "/\" is not on the drive it was on (a drive or card removed?)"))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(notices, QStringList{"ImageSaved"}) << "only the save before the card went";
    }
}

// An output file whose look stalls (its drive answers for the folder, not
// for the file): whose the file is, is asked beside the window; the save
// ends at the deadline with the failure box, nothing written, no notice.
TEST_F(OutputSaving, AnOutputFileWhoseLookStallsEndsTheSaveAtTheDeadline)
{
    test_support::stalled_mount disk("car12_vt_transparent_background.png", 16, 20,
                                     test_support::stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    vel::rooms(*window).editing.set_output_folder(disk.folder_path() + "/");
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    zev::message_box_recorder boxes({QMessageBox::Ok});
    output_press(*window, output_save_key);
    vel::set_outside_read_seconds(seconds_before);

    EXPECT_FALSE(disk.released_by_safety_net()) << "the save waited for the stalled look";
    EXPECT_GE(disk.stalled_reads(), 1) << "the output file was looked at";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(disk.path() + "\"\nThe drive did not answer " + QString(test_support::stall_deadline_text)))
        << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(notices.isEmpty());
}

// The output name shown in the panel does not wait for a stalled output
// folder: it is made from the paths alone.
TEST_F(OutputSaving, TheOutputNameOfAStalledFolderIsShownWithoutWaitingForIt)
{
    test_support::stalled_mount disk("share", 0, 20, test_support::stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    vel::rooms(*window).editing.set_output_folder(disk.folder_path() + "/share/");
    window->update_output_file_name();
    EXPECT_FALSE(disk.released_by_safety_net()) << "the name waited for the stalled look";
    EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), disk.folder_path() + "/share/car12_vt");
}

// Photos of one name in two shoots share the output folder: what the first
// saved is replaced by the second's save only when the user says so.
class SharedOutputFolder : public OutputSaving
{
protected:
    void SetUp() override
    {
        OutputSaving::SetUp();
        for (const QString name : {"t1/a.jpg", "t1b/a.jpg", "t1b/c.jpg"})
        {
            QDir().mkpath(QFileInfo(path(name)).absolutePath());
            QImage photo(8, 6, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            ASSERT_TRUE(photo.save(path(name), "JPG"));
        }
        vel::rooms(*window).editing.set_output_folder(path("out") + "/");
        show("t1/a.jpg");
        output_press(*window, output_save_key);
        first = file_bytes(output);
        ASSERT_FALSE(first.isEmpty());
        notices.clear();
        show("t1b/a.jpg");
    }
    void show(const QString& name)
    {
        place_photo(*window, name);
        window->update_output_file_name();
    }
    QString mark_of(const QString& file) { return run("exiftool", {"-s3", "-DerivedFromFilePath", file}); }

    const QString output = path("out/a_vt_transparent_background.png");
    QByteArray first;
};

TEST_F(SharedOutputFolder, CtrlSAsksNamingTheFileAndWhoseItIsWithNoAsDefault)
{
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        output_press(*window, output_save_key);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QString("Replace file?"));
        EXPECT_TRUE(boxes.boxes[0].text.contains(output)) << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes[0].text.contains(QFileInfo(path("t1/a.jpg")).canonicalFilePath()))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::No);
    }
    EXPECT_EQ(file_bytes(output), first);
    EXPECT_TRUE(notices.isEmpty()) << "a save that left its file out is no finished save";

    // Yes replaces it; then it is this photo's own and saved again unasked.
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        output_press(*window, output_save_key);
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    EXPECT_EQ(mark_of(output), QFileInfo(path("t1b/a.jpg")).canonicalFilePath());
    {
        zev::message_box_recorder boxes;
        output_press(*window, output_save_key);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_EQ(notices, QStringList({"ImageSaved", "ImageSaved"}));
}

TEST_F(SharedOutputFolder, SavingOnSteppingLeavesItOutLogsItAndSaysSoOnce)
{
    wire::message_capture capture;
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    {
        zev::message_box_recorder boxes({QMessageBox::Ok});
        click_next_photo(*window);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Error: Not saved: " + output);
        EXPECT_TRUE(boxes.boxes[0].text.contains(QFileInfo(path("t1/a.jpg")).canonicalFilePath()))
            << boxes.boxes[0].text.toStdString();
    }
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("t1b/c.jpg")) << "the step went on";
    EXPECT_EQ(file_bytes(output), first);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(capture.contains("Not saving '" + output + "'")) << capture.messages().join("\n").toStdString();
}

// Set in the run of the test under Xvfb.
const char refused_close_x11_variable[] = "VELTRIM_REFUSED_CLOSE_X11_CHILD";

// Closing with Auto Save on asks to save first. A save the user said Yes to
// that did not happen (its output is another shoot's photo's) keeps the
// window open, as Ctrl+S leaves it; the next close may go without saving.
// Run again under Xvfb, Ctrl+Q is pressed on the X server's keyboard.
TEST_F(SharedOutputFolder, ACloseWhoseSaveWasRefusedKeepsTheWindowUntilClosedWithoutSaving)
{
    struct road
    {
        const char* what;
        std::function<void(MainWindow&)> close;
    };
    const bool real_keys = x11_child::is_child(refused_close_x11_variable);
    const road roads[] = {
        {"Ctrl+Q",
         [real_keys](MainWindow& w) {
             if (real_keys)
                 ASSERT_TRUE(x11_keys::press("ctrl+q"));
             else
                 QTest::keySequence(&w, QKeySequence(Qt::CTRL + Qt::Key_Q));
         }},
        {"the window's close", [](MainWindow& w) { w.close(); }},
    };
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    for (const road& r : roads)
    {
        SCOPED_TRACE(r.what);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (real_keys)
        {
            ASSERT_TRUE(x11_keys::wait_for_keyboard(window->winId()));
        }
        {
            zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
            r.close(*window);
            ASSERT_EQ(boxes.boxes.size(), 2u);
            EXPECT_EQ(boxes.boxes[0].title, QString("Save current image?"));
            EXPECT_EQ(boxes.boxes[1].title, "Error: Not saved: " + output);
            EXPECT_TRUE(boxes.boxes[1].text.contains("Choose another output folder or name suffix"))
                << boxes.boxes[1].text.toStdString();
        }
        EXPECT_TRUE(window->isVisible()) << "the save asked for did not happen";
        EXPECT_EQ(file_bytes(output), first);
        EXPECT_TRUE(notices.isEmpty());
        {
            zev::message_box_recorder boxes({QMessageBox::No});
            r.close(*window);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, QString("Save current image?"));
        }
        EXPECT_FALSE(window->isVisible()) << "No closes without the save";
        EXPECT_EQ(file_bytes(output), first);
    }
}

// The same close with Ctrl+Q pressed on the keyboard of a real X server, the
// window on the xcb platform.
TEST(SharedOutputFolderOnX11, ACloseWhoseSaveWasRefusedKeepsTheWindowUntilClosedWithoutSaving)
{
    const x11_child::verdict verdict = x11_child::run(
        refused_close_x11_variable,
        QStringLiteral("SharedOutputFolder.ACloseWhoseSaveWasRefusedKeepsTheWindowUntilClosedWithoutSaving"),
        QStringLiteral("1600x1000"), 240);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// Set in the run of the test under Xvfb.
const char close_boxes_x11_variable[] = "VELTRIM_CLOSE_BOXES_X11_CHILD";

// The close's boxes shown for real on an X server without a window manager
// and answered on its keyboard: Escape (Abort) on the question, or Yes and
// then OK on the refused save's box. The window stays and has the keyboard
// again: the next Ctrl+Q asks again, and No closes it.
TEST_F(SharedOutputFolder, TheClosesBoxesAnsweredOnTheKeyboardGiveItBackToTheWindowThatStays)
{
    if (!x11_child::is_child(close_boxes_x11_variable))
        GTEST_SKIP() << "run under Xvfb by SharedOutputFolderOnX11";
    struct road
    {
        const char* keys;  // pressed on each box in turn, once it has the keyboard
        QStringList titles;
    };
    const road roads[] = {
        {"Escape", {"Save current image?"}},
        {"Return", {"Save current image?", "Error: Not saved: " + output}},
    };
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The boxes run modally, as for a user.
    const zev::message_box::responder earlier = zev::message_box::set_responder(nullptr);
    for (const road& r : roads)
    {
        SCOPED_TRACE(r.keys);
        ASSERT_TRUE(x11_keys::wait_for_keyboard(window->winId()));
        // Each box, once the server hands it the keyboard, gets the key; one
        // that never gets it is closed after 10 s, and the test fails.
        QStringList answered, unreached;
        QPointer<QMessageBox> box;
        QElapsedTimer box_shown;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* const shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (shown == nullptr || shown == box || !shown->isVisible())
                return;
            if (!box_shown.isValid())
                box_shown.start();
            if (x11_child::keyboard_focus() == shown->winId())
            {
                box = shown;
                box_shown.invalidate();
                answered << shown->windowTitle();
                QProcess::execute("xdotool", {"key", r.keys});
            }
            else if (box_shown.hasExpired(10000))
            {
                box = shown;
                box_shown.invalidate();
                unreached << shown->windowTitle();
                shown->reject();
            }
        });
        answer.start(20);
        EXPECT_TRUE(x11_keys::press("ctrl+q"));
        answer.stop();
        EXPECT_TRUE(unreached.isEmpty()) << "no keyboard: " << unreached.join(" | ").toStdString();
        EXPECT_EQ(answered, r.titles);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(file_bytes(output), first);
        EXPECT_TRUE(x11_keys::wait_for_keyboard(window->winId())) << "the window has the keyboard back";
    }
    zev::message_box::set_responder(earlier);
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        ASSERT_TRUE(x11_keys::press("ctrl+q"));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QString("Save current image?"));
    }
    EXPECT_FALSE(window->isVisible()) << "No closes without the save";
    EXPECT_EQ(file_bytes(output), first);
}

TEST(SharedOutputFolderOnX11, TheClosesBoxesAnsweredOnTheKeyboardGiveItBackToTheWindowThatStays)
{
    const x11_child::verdict verdict = x11_child::run(
        close_boxes_x11_variable,
        QStringLiteral("SharedOutputFolder.TheClosesBoxesAnsweredOnTheKeyboardGiveItBackToTheWindowThatStays"),
        QStringLiteral("1600x1000"), 240);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// A file that carries no mark is never replaced unasked, whatever folder it
// lies in and whatever the save dialog showed.
TEST_F(SharedOutputFolder, ChosenNameOverAnUnmarkedFileHiddenByTheDialogFilterIsAskedAgain)
{
    // Another shoot's b.jpg, and the dialog showing PNG files only.
    QDir().mkpath(path("other"));
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::yellow);
    ASSERT_TRUE(photo.save(path("other/b.jpg"), "JPG"));
    const QByteArray other_photo = file_bytes(path("other/b.jpg"));
    set("settings_format_png", false);
    set("settings_format_jpeg", true);
    // No unsaved edits: only the output's name is in question.
    vel::rooms(*window).pipeline.document.mark_stored();
    zev::dialog_recorder dialogs({{{path("other/b")}}, {{path("other/b2")}}});
    zev::message_box_recorder boxes({QMessageBox::Ok});
    output_press(*window, save_as_key);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Choose another name"));
    EXPECT_TRUE(boxes.boxes[0].text.contains(path("other/b.jpg"))) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(file_bytes(path("other/b.jpg")), other_photo);
    EXPECT_TRUE(QFileInfo::exists(path("other/b2.jpg")));
    EXPECT_EQ(notices, QStringList{"ImageSaved"});
}
}  // namespace

namespace
{
// A picture other than the shoot's, under a name of the shoot.
void write_other_picture(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::yellow);
    ASSERT_TRUE(photo.save(file, "JPG"));
}

// The first card's folder renamed (or the card ejected), then another card
// with the same camera names: the output is another picture's, though the
// marked path is gone and the name is the same.
TEST_F(SharedOutputFolder, CtrlSAsksBeforeReplacingTheOutputOfAnotherCardsPictureOfTheSameName)
{
    ASSERT_TRUE(QDir().rename(path("t1"), path("t1 renamed")));
    write_other_picture(path("t2/a.jpg"));
    show("t2/a.jpg");
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        output_press(*window, output_save_key);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QString("Replace file?"));
    }
    EXPECT_EQ(file_bytes(output), first);
    EXPECT_TRUE(notices.isEmpty());

    // The first card's picture itself, in its renamed folder, replaces its
    // output unasked.
    show("t1 renamed/a.jpg");
    {
        zev::message_box_recorder boxes;
        output_press(*window, output_save_key);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.size();
    }
    EXPECT_EQ(notices, QStringList{"ImageSaved"});
}

// A card mounted again at the same place with other pictures: the marked
// path is the photo's, the picture is not.
TEST_F(SharedOutputFolder, AnotherPictureAtTheSamePathNeitherReplacesNorDeletesTheOutput)
{
    write_other_picture(path("t1/a.jpg"));
    show("t1/a.jpg");
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    const QByteArray side_file = file_bytes(path("t1/a.brush"));
    ASSERT_FALSE(side_file.isEmpty());
    {
        // The step asks about the earlier picture's side file (No keeps it);
        // the edits are then not saved, and the user says what becomes of
        // them (Discard edits). The output is left out, saying so; the
        // photo, alone in its folder, is read again and its side file not
        // applied: its planes are not of this picture's size, so the reader
        // refuses it before anybody is asked.
        wire::message_capture capture;
        zev::message_box_recorder boxes({QMessageBox::No, QMessageBox::Discard, QMessageBox::Ok, QMessageBox::No});
        click_next_photo(*window);
        ASSERT_EQ(boxes.boxes.size(), 3u);
        EXPECT_TRUE(capture.contains("'" + path("t1/a.brush") + "' is not read"))
            << capture.messages().join('\n').toStdString();
        EXPECT_EQ(boxes.boxes[0].title, QString("Replace file?"));
        EXPECT_TRUE(boxes.boxes[0].text.contains(path("t1/a.brush"))) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[1].title, "Not saved: " + path("t1/a.brush"));
        EXPECT_EQ(boxes.boxes[2].title, "Error: Not saved: " + output);
        EXPECT_TRUE(boxes.boxes[2].text.contains("another picture")) << boxes.boxes[2].text.toStdString();
    }
    EXPECT_EQ(file_bytes(output), first);
    EXPECT_EQ(file_bytes(path("t1/a.brush")), side_file);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
    show("t1/a.jpg");
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        click_delete_photo(*window);
    }
    EXPECT_FALSE(QFileInfo::exists(path("t1/a.jpg")));
    EXPECT_EQ(file_bytes(output), first);
    EXPECT_EQ(file_bytes(path("t1/a.brush")), side_file);
}

// A backup ExifTool left beside an output when the user edited its tags by
// hand is the user's: saving never removes it.
TEST_F(SharedOutputFolder, TheUsersBackupBesideAnOutputSurvivesTheSave)
{
    QFile backup(output + "_original");
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write("the user's backup");
    backup.close();
    show("t1/a.jpg");
    zev::message_box_recorder boxes;
    output_press(*window, output_save_key);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(notices, QStringList{"ImageSaved"});
    EXPECT_EQ(file_bytes(output + "_original"), QByteArray("the user's backup"));
}
}  // namespace

namespace
{
// The window's looks at a path whose drive stopped answering are asked
// beside it and end at the deadline: the photo reader's, the background
// reader's, the new-file watcher's, the open dialogs' and Save As's look at
// the last folder used, and Save As's at whose the chosen name's files are. Each is told to the
// person at the window; none is waited for until the drive lets go.
TEST_F(OutputOverPhotos, LooksAtAStalledDriveNeverHoldTheWindow)
{
    struct look_case
    {
        const char* what;
        std::function<void(MainWindow&, const QString& stalled)> act;
        // The text of the one box told, if any.
        const char* told;
    };
    const look_case cases[] = {
        {"the photo reader's look",
         [](MainWindow& w, const QString& stalled) {
             vel::photo_image image;
             EXPECT_FALSE(vel::rooms(w).browser.read_photo_file(stalled + "photo.png", false, image));
         },
         "did not answer"},
        {"the background reader's look",
         [](MainWindow& w, const QString& stalled) {
             vel::photo_image image;
             EXPECT_FALSE(vel::rooms(w).browser.read_background_file(stalled + "sky.png", image, nullptr));
         },
         "did not answer"},
        {"the new-file watcher's folder",
         [](MainWindow& w, const QString& stalled) {
             vel::rooms(w).newcomers.add_watched_directory(stalled, 10);
             EXPECT_FALSE(vel::rooms(w).newcomers.watcher.directories().contains(stalled));
             const std::vector<QString>& later = vel::rooms(w).newcomers.vanished_watch_dirs;
             EXPECT_NE(std::find(later.begin(), later.end(), stalled), later.end()) << "left to the upkeep";
         },
         nullptr},
        {"Save As's last folder",
         [](MainWindow& w, const QString& stalled) {
             vel::rooms(w).settings.settings.setValue("dir_save_image", stalled);
             zev::dialog_recorder cancelled;
             EXPECT_FALSE(vel::rooms(w).outputs.save_single(true));
             ASSERT_EQ(cancelled.requests.size(), 1u);
             EXPECT_FALSE(cancelled.requests[0].directory.startsWith(stalled)) << "the dialog starts elsewhere";
         },
         nullptr},
        {"Open Photo's last folder",
         [](MainWindow& w, const QString& stalled) {
             vel::rooms(w).settings.settings.setValue("path_photo", stalled);
             zev::dialog_recorder cancelled;
             vel::rooms(w).browser.open_photo();
             ASSERT_EQ(cancelled.requests.size(), 1u);
             EXPECT_FALSE(cancelled.requests[0].directory.startsWith(stalled)) << "the dialog starts elsewhere";
         },
         nullptr},
        {"Open Background's last folder",
         [](MainWindow& w, const QString& stalled) {
             vel::rooms(w).settings.settings.setValue("path_background", stalled);
             zev::dialog_recorder cancelled;
             vel::rooms(w).browser.open_background();
             ASSERT_EQ(cancelled.requests.size(), 1u);
             EXPECT_FALSE(cancelled.requests[0].directory.startsWith(stalled)) << "the dialog starts elsewhere";
         },
         nullptr},
        {"Save As's ownership check",
         [](MainWindow& w, const QString& stalled) {
             vel::rooms(w).settings.settings.setValue("dir_save_image", QString());
             zev::dialog_recorder dialogs({{{stalled + "result"}}});
             EXPECT_FALSE(vel::rooms(w).outputs.save_single(true));
         },
         "did not answer"},
    };
    for (const look_case& c : cases)
    {
        test_support::stalled_mount disk("share", 0, 20, test_support::stalling_call::look);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
        const QString stalled = disk.folder_path() + "/share/";
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        test_support::warm_exiftool_writer();
        const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
        c.act(*window, stalled);
        vel::set_outside_read_seconds(seconds_before);
        EXPECT_FALSE(disk.released_by_safety_net()) << c.what << " waited for the stalled drive";
        EXPECT_GE(disk.stalled_reads(), 1) << c.what << " never reached the drive";
        if (c.told == nullptr)
            EXPECT_TRUE(boxes.boxes.empty()) << c.what;
        else
        {
            ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
            EXPECT_TRUE(boxes.boxes[0].text.contains(c.told)) << c.what << ": " << boxes.boxes[0].text.toStdString();
        }
    }
    expect_photos_unchanged();
}
}  // namespace

namespace
{
// A picture of its own colour at file, in the format its extension names.
void write_saved_as_picture(const QString& file, QColor colour)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(file, QFileInfo(file).suffix().compare("jpg", Qt::CaseInsensitive) == 0 ? "JPG" : "PNG"));
}

// A name typed with an image extension keeps it: "result.png" gives
// result.png_transparent_background.png, result.png.jpg and the edits in
// result.png.brush. Every guard asks again all the same where a typed name's
// files would replace the photo, an unmarked file or another picture's
// edits; nothing of the photo is written then.
TEST_F(OutputOverPhotos, ATypedExtensionStaysInTheNameAndEveryGuardStillAsks)
{
    place_photo_to_save(*window, "car12.png");
    const auto save_car12_as = [this](const char* typed, bool jpeg) {
        set("settings_format_jpeg", jpeg);
        test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
        zev::dialog_recorder dialogs({{{path(typed)}}});
        zev::message_box_recorder boxes;
        output_press(*window, save_as_key);
        EXPECT_EQ(dialogs.requests.size(), 1u) << typed;
        EXPECT_TRUE(boxes.boxes.empty()) << typed;
    };
    save_car12_as("result.png", true);
    for (const char* name : {"result.png_transparent_background.png", "result.png.jpg", "result.png.brush"})
        EXPECT_TRUE(QFileInfo::exists(path(name))) << name;
    for (const char* name : {"result_transparent_background.png", "result.jpg", "result.brush"})
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name;
    EXPECT_TRUE(QImage(path("result.png_transparent_background.png")).hasAlphaChannel());
    EXPECT_TRUE(run("exiftool", {"-s3", "-Description", path("result.png.brush")}).startsWith("0142"));
    // car12.png's edits beside a name of no photo.
    save_car12_as("theirs.png", false);

    ASSERT_NO_FATAL_FAILURE(write_saved_as_picture(path("pic.png.jpg"), Qt::magenta));
    ASSERT_NO_FATAL_FAILURE(write_saved_as_picture(path("loose.png_transparent_background.png"), Qt::green));
    for (const char* name : {"pic.png.jpg", "loose.png_transparent_background.png", "theirs.png.brush",
                             "theirs.png_transparent_background.png"})
        photo_bytes[name] = file_bytes(path(name));
    place_photo_to_save(*window, "pic.png.jpg");
    struct typed_case
    {
        const char* typed;
        bool jpeg;
        vel::background_kind background;
        const char* replaced;  // the file the box names
        const char* told;      // whose it is, as the box says
    };
    const typed_case cases[] = {
        {"pic.png", true, vel::background_kind::transparent, "pic.png.jpg", "would replace the photo"},
        {"loose.png", false, vel::background_kind::transparent, "loose.png_transparent_background.png",
         "It is a file Veltrim did not save for this photo."},
        // Outputs of names of their own, but the edits would go into
        // car12.png's brush file.
        {"theirs.png", false, vel::background_kind::white, "theirs.png.brush",
         "It is a brush file holding the edits of another picture."},
    };
    for (const typed_case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        set("settings_format_jpeg", c.jpeg);
        vel::rooms(*window).editing.set_background(c.background);
        test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
        // Asked again, the user cancels the dialog.
        zev::dialog_recorder dialogs({{{path(c.typed)}}});
        zev::message_box_recorder boxes({QMessageBox::Ok});
        notices.clear();
        output_press(*window, save_as_key);
        ASSERT_EQ(dialogs.requests.size(), 2u);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QString("Choose another name"));
        EXPECT_TRUE(boxes.boxes[0].text.contains("\"" + path(c.replaced) + "\"")) << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes[0].text.contains(c.told)) << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(notices.isEmpty());
        expect_photos_unchanged();
        for (const QString& name : QDir(folder.path()).entryList({QString(c.typed) + "*"}, QDir::Files))
            EXPECT_TRUE(photo_bytes.contains(name)) << name.toStdString() << " was written";
    }
}

// p1 saved as "result" on a transparent background, then p2 as "result" on
// white: their outputs have names of their own, but result.brush holds p1's
// edits. Save As asks for another name; without one nothing of p2 is
// written and result.brush keeps p1's edits. p1 itself saves there again
// unasked.
TEST_F(OutputOverPhotos, SaveAsAsksBeforeReplacingTheEditsOfAnotherPictureBesideTheName)
{
    ASSERT_NO_FATAL_FAILURE(write_saved_as_picture(path("p1.png"), Qt::blue));
    ASSERT_NO_FATAL_FAILURE(write_saved_as_picture(path("p2.png"), Qt::yellow));
    const auto save_as_result = [this](std::deque<int> answers) {
        zev::dialog_recorder dialogs({{{path("result")}}});
        zev::message_box_recorder boxes(std::move(answers));
        output_press(*window, save_as_key);
        return std::make_pair(dialogs.requests.size(), boxes.boxes);
    };
    place_photo_to_save(*window, "p1.png");
    const auto [first_dialogs, first_boxes] = save_as_result({});
    EXPECT_EQ(first_dialogs, 1u);
    EXPECT_TRUE(first_boxes.empty());
    ASSERT_TRUE(QFileInfo::exists(path("result_transparent_background.png")));
    const QByteArray p1_edits = file_bytes(path("result.brush"));
    ASSERT_FALSE(p1_edits.isEmpty());
    const QString p1_fingerprint = vel::picture_fingerprint(path("p1.png"));
    EXPECT_EQ(run("exiftool", {"-s3", "-" + vel::fingerprint_tag(), path("result.brush")}), p1_fingerprint);

    place_photo_to_save(*window, "p2.png");
    vel::rooms(*window).editing.set_background(vel::background_kind::white);
    notices.clear();
    const auto [second_dialogs, second_boxes] = save_as_result({QMessageBox::Ok});
    EXPECT_EQ(second_dialogs, 2u) << "the name is asked again";
    ASSERT_EQ(second_boxes.size(), 1u);
    EXPECT_EQ(second_boxes[0].title, QString("Choose another name"));
    EXPECT_TRUE(second_boxes[0].text.contains("\"" + path("result.brush") + "\"")) << second_boxes[0].text.toStdString();
    EXPECT_EQ(file_bytes(path("result.brush")), p1_edits);
    EXPECT_FALSE(QFileInfo::exists(path("result_white_background.png")));
    EXPECT_TRUE(notices.isEmpty());

    place_photo_to_save(*window, "p1.png");
    const auto [third_dialogs, third_boxes] = save_as_result({});
    EXPECT_EQ(third_dialogs, 1u);
    EXPECT_TRUE(third_boxes.empty());
    EXPECT_EQ(run("exiftool", {"-s3", "-" + vel::fingerprint_tag(), path("result.brush")}), p1_fingerprint);
}
}  // namespace
