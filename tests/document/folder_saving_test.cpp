#include <cstdio>
#include <map>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "document_fixture.h"
#include "src/pipeline/editing_state.h"
#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/wait_beside.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/window_environment.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "tests/support/available_memory.h"
#include "tests/support/exiftool_commands.h"
#include "tests/support/small_disk.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/stalled_mount.h"
#include "tests/support/undecodable_name.h"
#include "toolkit/ipc/ipc_v2_response.h"
#include "wire_fixture.h"
#include "toolkit/core/scope.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
class FolderSaving : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (remote_mode)
        {
            vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
            set_arguments({"veltrim", "--enable-remote"});
        }
        window = make_window();
        vel::rooms(*window).editing.set_output_folder(path("out") + "/");
        vel::rooms(*window).remote.action_done_sender = [this](const QString& name) {
            notices << name + " " + QFileInfo(vel::rooms(*window).editing.photo_path()).fileName();
        };
        vel::rooms(*window).ai.mask_for_save = [this] {
            ai_requests << QFileInfo(vel::rooms(*window).editing.photo_path()).fileName();
            return true;
        };
        for (const QString name : {"a.jpg", "b.jpg", "c.jpg"})
            write_photo(name);
        // Stepping places the photo; the loaders are not part of this.
        vel::window_rooms::call_observer = [this](const QString& call) {
            calls << call;
            if (call.startsWith("load_photo "))
                show_photo(QFileInfo(call.mid(11)).fileName());
        };
        show_photo("b.jpg");
    }
    void TearDown() override
    {
        window.reset();
        DocumentTest::TearDown();
    }
    void write_photo(const QString& name, QSize size = QSize(8, 6))
    {
        QImage photo(size, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        ASSERT_TRUE(photo.save(path(name), "JPG"));
    }
    void show_photo(const QString& name)
    {
        place_photo(*window, name);
        vel::rooms(*window).pipeline.image_mask_rotated = vel::plane(40, 30);
        vel::rooms(*window).pipeline.image_mask_rotated.values.fill(zev::pixel_w{{255}});
        vel::rooms(*window).pipeline.document.fit_crop(QRectF(0, 0, 40, 30));
        if (on_show)
            on_show(name);
    }
    // Runs the queued calls of the run until it has ended.
    void run_folder()
    {
        window->slot_save_folder();
        ASSERT_TRUE(wire::wait_for([this] { return !vel::rooms(*window).remote.is_busy_saving(); }));
    }

    // The bytes of a PNG standing for a good output saved before.
    QByteArray write_good_output(const QString& name)
    {
        QImage good(4, 4, QImage::Format_ARGB32);
        good.fill(Qt::magenta);
        QDir().mkpath(path("out"));
        EXPECT_TRUE(good.save(path("out/" + name), "PNG"));
        return file_bytes(path("out/" + name));
    }

    // Outputs in the shared output folder of the pictures of another card
    // with the folder's names, marked as saved from that card: first the
    // card at card/<name> with its pictures, then, when remounted, the mark
    // names this folder's photo of the name (another picture was there
    // when it was saved); else the card is renamed away. Their bytes, by
    // output name.
    QMap<QString, QByteArray> outputs_of_another_card(const QStringList& names, bool remounted)
    {
        QMap<QString, QByteArray> outputs;
        QDir().mkpath(path("card"));
        QDir().mkpath(path("out"));
        // One ExifTool marks every output and reads each mark back.
        std::vector<QStringList> marking;
        QStringList marked;
        QStringList marks;
        for (const QString& name : names)
        {
            QImage picture(8, 6, QImage::Format_RGB32);
            picture.fill(Qt::yellow);
            picture.setPixelColor(name.size() % 8, 1, Qt::red);
            EXPECT_TRUE(picture.save(path("card/" + name), "JPG"));
            const QString output = "out/" + QFileInfo(name).completeBaseName() + "_vt_transparent_background.png";
            QImage cut_out(4, 4, QImage::Format_ARGB32);
            cut_out.fill(Qt::magenta);
            EXPECT_TRUE(cut_out.save(path(output), "PNG"));
            const QString mark = QFileInfo(remounted ? path(name) : path("card/" + name)).canonicalFilePath();
            marking.push_back({"-overwrite_original", "-DerivedFromFilePath=" + mark,
                               "-DerivedFromDocumentID=" + vel::picture_fingerprint(path("card/" + name)),
                               path(output)});
            marking.push_back({"-s3", "-DerivedFromFilePath", path(output)});
            marked << output;
            marks << mark;
        }
        const std::vector<test_support::exiftool_answer> answers = test_support::run_exiftool_commands(marking);
        EXPECT_EQ(answers.size(), marking.size());
        for (int i = 0; i < marked.size(); ++i)
        {
            if (answers.size() == marking.size())
            {
                EXPECT_EQ(QString::fromUtf8(answers[2 * i + 1].out + answers[2 * i + 1].errors).trimmed(), marks[i]) << marked[i].toStdString();
            }
            outputs[marked[i]] = file_bytes(path(marked[i]));
        }
        if (!remounted)
        {
            EXPECT_TRUE(QDir().rename(path("card"), path("card renamed")));
        }
        return outputs;
    }
    void expect_unchanged(const QMap<QString, QByteArray>& files)
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            EXPECT_EQ(file_bytes(path(it.key())), it.value()) << it.key().toStdString();
    }

    bool remote_mode = false;
    std::unique_ptr<MainWindow> window;
    QStringList notices;
    QStringList ai_requests;
    std::function<void(const QString&)> on_show;
};

TEST_F(FolderSaving, SavesFromTheCurrentPhotoRoundTheFolderAndPassesOverNewFiles)
{
    on_show = [this](const QString& name) {
        if (name == "c.jpg")
            write_photo("d.jpg");
    };
    run_folder();
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"}));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files, QDir::Name),
              QStringList({"a_vt_transparent_background.png", "b_vt_transparent_background.png",
                           "c_vt_transparent_background.png"}));
    EXPECT_EQ(vel::rooms(*window).outputs.saving_dialog()->progress_bar->value(), 3);
    EXPECT_EQ(vel::rooms(*window).outputs.saving_dialog()->progress_bar->maximum(), 3);
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg")) << "the start photo is current again";
    EXPECT_FALSE(vel::rooms(*window).outputs.saving_dialog()->isVisible());
    EXPECT_TRUE(vel::rooms(*window).outputs.folder_run_start.isEmpty());
    // Each photo's side file was written on the way.
    for (const char* side_file : {"a.brush", "b.brush", "c.brush"})
        EXPECT_TRUE(QFileInfo::exists(path(side_file))) << side_file;
}

// A run nobody watches: a photo whose edits cannot reach its side file stops
// the run there with its edits, and the summary says why.
TEST_F(FolderSaving, EditsThatCannotBeWrittenStopTheRunAtTheirPhoto)
{
    // The run's AI request for c changes c's planes.
    vel::rooms(*window).ai.mask_for_save = [this] {
        if (vel::rooms(*window).editing.photo_path() == path("c.jpg"))
        {
            test_support::paint_brush(vel::rooms(*window).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        }
        return true;
    };
    zev::set_tag_writer([this](const QString& file, const exif_tag_map& tags) {
        if (tags.count(QStringLiteral("Description")) != 0 && vel::rooms(*window).editing.photo_path() == path("c.jpg"))
            return false;
        return zev::exiftool::write_tags(file, tags);
    });
    zev::message_box_recorder boxes({QMessageBox::Ok});
    run_folder();
    zev::set_tag_writer({});
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("c.jpg")) << "the run stopped at the photo with the edits";
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed());
    EXPECT_EQ(vel::rooms(*window).pipeline.document.brush().impl.data[0][0], 250);
    EXPECT_FALSE(QFileInfo::exists(path("c.brush")));
    EXPECT_FALSE(QFileInfo::exists(path("out/c_vt_transparent_background.png")));
    EXPECT_FALSE(QFileInfo::exists(path("out/a_vt_transparent_background.png")));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Not everything was saved");
    EXPECT_TRUE(boxes.boxes[0].text.contains("- " + path("c.jpg") + ": its edits stay unsaved, the run stopped at "
                                             "it: its side file \"" + path("c.brush") + "\" could not be written"))
        << boxes.boxes[0].text.toStdString();
}

TEST_F(FolderSaving, APhotoWithAnImageBackgroundLeavesTheOutputSizeOfThePhotosAfterIt)
{
    // c's side file holds an image background, a's and b's a plain one;
    // the photos have the size of their side files' planes, so that the run
    // reads them.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        write_photo(name, QSize(40, 30));
    QImage backdrop(20, 10, QImage::Format_RGB32);
    backdrop.fill(Qt::darkYellow);
    ASSERT_TRUE(QDir().mkpath(path("backgrounds")));
    ASSERT_TRUE(backdrop.save(path("backgrounds/backdrop.png"), "PNG"));
    ASSERT_TRUE(vel::rooms(*window).browser.load_background(path("backgrounds/backdrop.png"), false, false));
    for (const char* name : {"c.jpg", "a.jpg", "b.jpg"})
    {
        show_photo(name);
        vel::rooms(*window).background.select_type(QString(name) == "c.jpg" ? vel::background_kind::image
                                                                  : vel::background_kind::transparent);
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true)) << name;
        // As between a person's clicks, the window's queued work runs.
        QCoreApplication::processEvents();
    }
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_subject);
    QStringList framing;
    const auto keeps_subject = [this] {
        return vel::rooms(*window).editing.edits().size_mode == vel::output_size_mode::keep_subject;
    };
    vel::rooms(*window).remote.action_done_sender = [&](const QString&) {
        framing << QFileInfo(vel::rooms(*window).editing.photo_path()).fileName() + " " +
                       (keeps_subject() ? "subject" : "original") + " " +
                       QString::number(vel::stored_background_kind(vel::rooms(*window).editing.background()));
    };
    run_folder();
    EXPECT_EQ(framing.join(", ").toStdString(), "b.jpg subject 0, c.jpg subject 3, a.jpg subject 0");
    EXPECT_TRUE(keeps_subject());
    // Outside a run, choosing the image background still switches it.
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    EXPECT_EQ(vel::rooms(*window).editing.edits().size_mode, vel::output_size_mode::keep_original);
}

TEST_F(FolderSaving, CancelInTheSecondPhotoEndsTheRunWithoutTheThird)
{
    zev::set_tag_writer([this](const QString& file, const exif_tag_map&) {
        if (file.contains("c_vt"))
        {
            vel::rooms(*window).outputs.saving_dialog()->cancelled = true;
            vel::rooms(*window).outputs.saving_dialog()->hide();
        }
        return true;
    });
    run_folder();
    zev::set_tag_writer({});
    // c's output was being written at the Cancel: it stays, whole, and the
    // Cancel stops its save as any other, without a notice.
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_TRUE(QFileInfo::exists(path("out/c_vt_transparent_background.png")));
    EXPECT_FALSE(QFileInfo::exists(path("out/a_vt_transparent_background.png")));
    EXPECT_TRUE(QFileInfo::exists(path("a.brush"))) << "the third photo's side file is still saved";
    EXPECT_EQ(ai_requests, QStringList({"b.jpg", "c.jpg", "a.jpg"})) << "its AI mask too";
    EXPECT_TRUE(vel::rooms(*window).outputs.folder_run_start.isEmpty());
}

TEST_F(FolderSaving, ListedPhotosRemovedDuringTheRunEndItAfterOneRound)
{
    // While b is saved the other listed photos go; a newcomer is not listed.
    zev::set_tag_writer([this](const QString& file, const exif_tag_map&) {
        if (!file.contains("b_vt"))
            return true;
        QFile::remove(path("a.jpg"));
        QFile::remove(path("c.jpg"));
        write_photo("e.jpg");
        return true;
    });
    run_folder();
    zev::set_tag_writer({});
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
}
// A folder gone during the run: the chosen output folder, or the photo
// folder that holds the default "output" folder and the photos not saved
// yet (its card removed). A chosen output folder deleted on its own disk is
// made again and the run saves into it; the photo folder's "output" is not
// made anew without its photo (the outputs would land on the disk beneath);
// the run goes on as far as it can, and its summary names every photo that
// was not saved.
TEST_F(FolderSaving, AFolderRemovedDuringTheRunIsMadeAgainOnlyWhereItsPhotosAre)
{
    struct row
    {
        const char* name;
        bool output_folder_is_photo_folder;
        bool edits_on_the_gone_photo;
        // The photo folder is a card's mount point: the card goes, and the
        // empty folder it was mounted on stays on the disk beneath.
        bool mount_point_stays;
        QStringList not_saved_lines;  // after "- <photo folder>/"; none: the folder is made again
    };
    const QString photos = QDir(path("")).absolutePath();
    const row rows[] = {
        {"chosen output folder removed", false, false, false, {}},
        {"photo folder removed", true, false, false,
         {"c.jpg: not saved, the photo's folder \"" + photos + "\" is gone",
          "a.jpg: not saved, it is no longer there"}},
        {"photo folder removed under edits", true, true, false,
         {"c.jpg: its edits stay unsaved, the run stopped at it", "a.jpg: not saved, the run stopped before it"}},
        {"card removed from the photo folder it was mounted on", true, false, true,
         {"c.jpg: not saved, the photo is no longer in its folder \"" + photos + "\"",
          "a.jpg: not saved, it is no longer there"}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const QString gone = r.output_folder_is_photo_folder ? photos : path("out");
        // What a save could make anew where the folder was.
        const QString not_made = r.mount_point_stays ? photos + "/output" : gone;
        vel::rooms(*window).editing.set_output_folder(r.output_folder_is_photo_folder ? path("") : path("out") + "/");
        notices.clear();
        // The folder goes once c is loaded, as its step begins.
        const std::function<bool()> record_request = vel::rooms(*window).ai.mask_for_save;
        bool removed = false;
        vel::rooms(*window).ai.mask_for_save = [&] {
            record_request();
            if (QFileInfo(vel::rooms(*window).editing.photo_path()).fileName() != "c.jpg" || removed)
                return true;
            removed = true;
            EXPECT_TRUE(QDir(gone).removeRecursively());
            if (r.mount_point_stays)
            {
                EXPECT_TRUE(QDir().mkpath(gone));
            }
            vel::rooms(*window).pipeline.document.take_as_changed(r.edits_on_the_gone_photo, false);
            return true;
        };
        wire::message_capture capture;
        zev::message_box_recorder boxes({QMessageBox::Ok});
        run_folder();
        vel::rooms(*window).ai.mask_for_save = record_request;
        EXPECT_TRUE(removed);
        if (r.not_saved_lines.isEmpty())
        {
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
            EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"}));
            EXPECT_EQ(QDir(gone).entryList({"*.png"}, QDir::Files, QDir::Name),
                      QStringList({"a_vt_transparent_background.png", "c_vt_transparent_background.png"}))
                << "made again and saved into";
        }
        else
        {
            EXPECT_FALSE(QFileInfo::exists(not_made)) << "the folder is not made anew";
            EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
            for (const QString& line : r.not_saved_lines)
                EXPECT_TRUE(boxes.boxes[0].text.contains("- " + photos + "/" + line))
                    << line.toStdString() << "\n" << boxes.boxes[0].text.toStdString();
        }
        // The next row starts with the photos in place again.
        QDir().mkpath(photos);
        for (const QString name : {"a.jpg", "b.jpg", "c.jpg"})
            write_photo(name);
        show_photo("b.jpg");
        vel::rooms(*window).pipeline.document.mark_stored();
    }
}

TEST_F(FolderSaving, NoPhotoOfTheFolderIsWrittenOver)
{
    // The output folder reached through a link to the photo folder, no
    // suffix, no background part: it is the photo folder all the same, so
    // the outputs go into its "output" subfolder and no photo is touched.
    ASSERT_TRUE(QFile::link(folder.path(), path("link")));
    vel::rooms(*window).editing.set_output_folder(path("link") + "/");
    vel::rooms(*window).settings.settings.setValue("settings_file_postfix", "");
    vel::rooms(*window).settings.settings.setValue("settings_append_background_name", false);
    vel::rooms(*window).settings.settings.setValue("settings_format_png", false);
    vel::rooms(*window).settings.settings.setValue("settings_format_jpeg", true);
    QMap<QString, QByteArray> photos;
    for (const QString name : {"a.jpg", "b.jpg", "c.jpg"})
        photos[name] = file_bytes(path(name));
    zev::message_box_recorder boxes({QMessageBox::Ok});
    run_folder();
    EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    EXPECT_EQ(QDir(path("output")).entryList(QDir::Files, QDir::Name), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    for (auto it = photos.cbegin(); it != photos.cend(); ++it)
        EXPECT_EQ(file_bytes(path(it.key())), it.value()) << it.key().toStdString();
}

// With an empty suffix and JPEG the outputs take the names of another
// shoot's photos lying in the output folder: those are left out, the run
// goes on with the rest, logs each and names them in one summary at its end.
TEST_F(FolderSaving, FilesOfTheOutputFolderThatAreNotItsOwnAreLeftOutAndSummedUpOnce)
{
    vel::rooms(*window).settings.settings.setValue("settings_file_postfix", "");
    vel::rooms(*window).settings.settings.setValue("settings_format_png", false);
    vel::rooms(*window).settings.settings.setValue("settings_format_jpeg", true);
    QDir().mkpath(path("out"));
    QMap<QString, QByteArray> other_shoot;
    for (const QString name : {"out/a.jpg", "out/b.jpg"})
    {
        QImage photo(8, 6, QImage::Format_RGB32);
        photo.fill(Qt::yellow);
        ASSERT_TRUE(photo.save(path(name), "JPG"));
        other_shoot[name] = file_bytes(path(name));
    }
    wire::message_capture capture;
    zev::message_box_recorder boxes({QMessageBox::Ok});
    run_folder();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
    EXPECT_TRUE(boxes.boxes[0].text.contains(path("out/a.jpg"))) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].text.contains(path("out/b.jpg"))) << boxes.boxes[0].text.toStdString();
    for (auto it = other_shoot.cbegin(); it != other_shoot.cend(); ++it)
        EXPECT_EQ(file_bytes(path(it.key())), it.value()) << it.key().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("out/c.jpg")));
    EXPECT_EQ(notices, QStringList({"ImageSaved c.jpg"}));
    EXPECT_TRUE(capture.contains("Not saving '" + path("out/b.jpg") + "'"));
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
}

// Outputs whose tags cannot be written stop no one: the run logs each, goes
// on to the end and names them all in its one summary.
TEST_F(FolderSaving, OutputsThatCannotBeWrittenAreSummedUpAndTheRunGoesOn)
{
    const zev::tag_writer earlier = zev::set_tag_writer([](const QString& file, const exif_tag_map& tags) {
        return file.contains("/out/") ? false : zev::exiftool::write_tags(file, tags);
    });
    wire::message_capture capture;
    zev::message_box_recorder boxes({QMessageBox::Ok});
    run_folder();
    zev::set_tag_writer(earlier);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes[0].title.toStdString();
    EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
    for (const char* output : {"out/a_vt_transparent_background.png", "out/b_vt_transparent_background.png",
                               "out/c_vt_transparent_background.png"})
    {
        EXPECT_TRUE(boxes.boxes[0].text.contains("- " + path(output) + ": not saved, its tags"))
            << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(capture.contains("The tags of '" + path(output) + "' could not be written"))
            << capture.messages().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(output)));
    }
    EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
}

// An output folder whose drive stops answering when a file is made there:
// each photo's write ends at the deadline, beside the window, the run goes on
// and its summary names every output not saved and why.
TEST_F(FolderSaving, AStalledOutputFolderIsSummedUpAndTheRunGoesOn)
{
    test_support::stalled_mount disk("listed.png", 16, 30, test_support::stalling_call::create);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    vel::rooms(*window).editing.set_output_folder(disk.folder_path() + "/");
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    zev::message_box_recorder boxes({QMessageBox::Ok});
    run_folder();
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_FALSE(disk.released_by_safety_net()) << "the run waited for the stalled writes";
    EXPECT_EQ(disk.stalled_reads(), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes[0].title.toStdString();
    EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
    // The first photo's write waits out the deadline; the folder, held by
    // the drive now, is not looked at again in this run.
    const QString& summary = boxes.boxes[0].text;
    EXPECT_TRUE(summary.contains("- " + disk.folder_path() +
                                 "/b_vt_transparent_background.png: not saved, the drive did not answer " + QString(test_support::stall_deadline_text)))
        << summary.toStdString();
    for (const char* photo : {"a.jpg", "c.jpg"})
        EXPECT_TRUE(summary.contains("- " + path(photo) + ": not saved, the drive of \"" + disk.folder_path() +
                                     "\" did not answer earlier in this run"))
            << summary.toStdString();
    EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
}

// A photo folder whose drive stops answering when it is listed: the run's
// listing is read beside the window, whose timers go on, and at the deadline
// the run ends before any photo with its summary saying why.
TEST_F(FolderSaving, APhotoFolderThatDoesNotAnswerItsListingEndsTheRunWithItsSummary)
{
    test_support::stalled_mount disk("a.jpg", 16, 30, test_support::stalling_call::list);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    vel::rooms(*window).pipeline.editing.set_loaded_photo_path(disk.folder_path() + "/a.jpg");
    vel::rooms(*window).editing.set_photo_path(disk.folder_path() + "/a.jpg");
    // The photo has no edits to write: only the run's own looks meet the
    // stalled folder.
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::planes);
    vel::rooms(*window).side_files.suppress_brush_saves(true);
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    zev::message_box_recorder boxes({QMessageBox::Ok});
    run_folder();
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_FALSE(disk.released_by_safety_net()) << "the run waited for the stalled listing";
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_GT(ticks, 0) << "the window's timers went on while the listing waited";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
    EXPECT_TRUE(boxes.boxes[0].text.contains(
        "- " + disk.folder_path() + ": the folder did not answer its listing, the run did not start"))
        << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
}

// An output folder whose drive stops answering at the look before the first
// save: that look ends at the deadline, the run goes on, and its later photos
// wait no more for the same folder; the summary names each photo and why.
TEST_F(FolderSaving, AnOutputFolderStalledAtItsLookIsNotLookedAtAgainInTheRun)
{
    test_support::stalled_mount disk("share", 0, 30, test_support::stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    const QString stalled_folder = disk.folder_path() + "/share";
    vel::rooms(*window).editing.set_output_folder(stalled_folder + "/");
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    zev::message_box_recorder boxes({QMessageBox::Ok});
    run_folder();
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_FALSE(disk.released_by_safety_net()) << "the run waited for the stalled look";
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes[0].title.toStdString();
    EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
    const QString& summary = boxes.boxes[0].text;
    EXPECT_TRUE(summary.contains("- " + path("b.jpg") + ": not saved, the drive of the output folder \"" +
                                 stalled_folder + "\" did not answer " + QString(test_support::stall_deadline_text)))
        << summary.toStdString();
    for (const char* photo : {"a.jpg", "c.jpg"})
        EXPECT_TRUE(summary.contains("- " + path(photo) + ": not saved, the drive of \"" + stalled_folder +
                                     "\" did not answer earlier in this run"))
            << summary.toStdString();
    EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
}

// Another card's pictures of the same names saved into the shared output
// folder: the card renamed away (its marks name a path now gone, with these
// names) or mounted again at this place with other pictures (its marks name
// these photos' paths). The run replaces none of their outputs, hears of no
// save for their photos and says in its summary why each was left.
TEST_F(FolderSaving, OutputsOfAnotherCardsPicturesOfTheSameNamesAreLeftAndSummedUp)
{
    for (const bool remounted : {false, true})
    {
        SCOPED_TRACE(remounted ? "the card mounted again with other pictures" : "the card renamed away");
        QDir(path("out")).removeRecursively();
        QDir(path("card")).removeRecursively();
        QDir(path("card renamed")).removeRecursively();
        notices.clear();
        const QMap<QString, QByteArray> others = outputs_of_another_card({"a.jpg", "c.jpg"}, remounted);
        show_photo("b.jpg");
        wire::message_capture capture;
        zev::message_box_recorder boxes({QMessageBox::Ok});
        run_folder();
        expect_unchanged(others);
        EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
        EXPECT_TRUE(QFileInfo::exists(path("out/b_vt_transparent_background.png")));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
        for (const char* output : {"out/a_vt_transparent_background.png", "out/c_vt_transparent_background.png"})
        {
            EXPECT_TRUE(boxes.boxes[0].text.contains("- " + path(output) + ": not replaced, it is an output saved for "))
                << boxes.boxes[0].text.toStdString();
            EXPECT_TRUE(capture.contains("Not saving '" + path(output) + "'"))
                << capture.messages().join('\n').toStdString();
        }
        if (remounted)
            EXPECT_TRUE(boxes.boxes[0].text.contains("another picture")) << boxes.boxes[0].text.toStdString();
        else
            EXPECT_TRUE(boxes.boxes[0].text.contains(QFileInfo(folder.path()).canonicalFilePath() + "/card/a.jpg"))
                << boxes.boxes[0].text.toStdString();
    }
}

// A photo that cannot be read (Cancel in its box) does not end the run: the
// rest are saved, and one summary at the end names what was not saved and
// why, with the photos whose names Qt cannot open.
TEST_F(FolderSaving, UnreadablePhotoAndUndecodableNameAreSummedUpAndTheRestIsSaved)
{
    {
        QFile broken(path("c.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a photo");
    }
    const test_support::undecodable_file undecodable(folder.path());
    ASSERT_TRUE(undecodable.made);
    const QByteArray& raw = undecodable.raw;
    // The broken photo is never shown: its load fails for real.
    vel::window_rooms::call_observer = [this](const QString& call) {
        calls << call;
        if (call.startsWith("load_photo ") && !call.endsWith("c.jpg"))
            show_photo(QFileInfo(call.mid(11)).fileName());
    };
    zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok});
    run_folder();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[0].title.startsWith("Error: Couldn't open c")) << boxes.boxes[0].title.toStdString();
    EXPECT_EQ(boxes.boxes[1].title, QString("Not everything was saved"));
    const QString& summary = boxes.boxes[1].text;
    // With the decoder's own words.
    EXPECT_TRUE(summary.contains(path("c.jpg") + ": not saved, it could not be read (Can't load " + path("c.jpg") + ". "))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QFile::decodeName(raw))) << summary.toStdString();
    EXPECT_TRUE(summary.contains("not valid UTF-8")) << summary.toStdString();
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved a.jpg"}));
    EXPECT_TRUE(QFileInfo::exists(path("out/a_vt_transparent_background.png")));
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
}

// A photo whose step (its load, AI masks, composition, output and encoding)
// needs more memory than is available is passed over before its
// allocations start, with the reason in the summary; the others are saved.
// The photo loaded before the run is weighed before its AI request; the
// others with their load, before they are decoded.
class FolderSavingMemory : public FolderSaving,
                           public ::testing::WithParamInterface<std::tuple<const char*, int, const char*>>
{
};

TEST_P(FolderSavingMemory, APhotoWhoseStepDoesNotFitIsPassedOverAndTheRestSaved)
{
    const auto [large_name, available_per_pixel, why] = GetParam();
    const QString large_photo = QString::fromLatin1(large_name);
    const QSize large(1000, 800);
    write_photo(large_photo, large);
    // The large photo is never shown by the observer: a refused load
    // leaves it unshown for real.
    vel::window_rooms::call_observer = [this, large_photo](const QString& call) {
        calls << call;
        if (call.startsWith("load_photo ") && !call.endsWith(large_photo))
            show_photo(QFileInfo(call.mid(11)).fileName());
    };
    if (large_photo == "b.jpg")
        place_photo(*window, "b.jpg", large.width(), large.height());
    const test_support::available_memory memory(uint64_t(available_per_pixel) * large.width() * large.height());
    zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok});
    run_folder();
    ASSERT_FALSE(boxes.boxes.empty());
    const QString summary = boxes.boxes.back().text;
    EXPECT_EQ(boxes.boxes.back().title, QString("Not everything was saved"));
    EXPECT_TRUE(summary.contains(path(large_photo) + QString::fromLatin1(why))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QRegularExpression(
        "Its picture of 1000 x 800 pixels needs about [0-9]+ MB; [0-9]+ MB are available\\.")))
        << summary.toStdString();
    QStringList saved;
    for (const char* name : {"b.jpg", "c.jpg", "a.jpg"})
        if (large_photo != name)
            saved << QStringLiteral("ImageSaved ") + name;
    EXPECT_EQ(notices, saved);
    // Its allocations never started: no AI request, no output.
    EXPECT_FALSE(ai_requests.contains(large_photo)) << ai_requests.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out/" + QFileInfo(large_photo).completeBaseName() +
                                        "_vt_transparent_background.png")));
}

// Bytes available per pixel of the large photo lie between what its load
// alone would weigh (31 a pixel for a JPEG) and what its whole step weighs.
INSTANTIATE_TEST_SUITE_P(
    , FolderSavingMemory,
    ::testing::Values(std::make_tuple("c.jpg", 40, ": not saved, there is too little memory to load it (Can't load "),
                      std::make_tuple("b.jpg", 20, ": not saved, there is too little memory for its work. ")));

TEST_F(FolderSaving, BorderTooBigStopsBeforeAnything)
{
    ASSERT_NO_THROW(widgets_of(vel::rooms(*window).saving).rb_output_size());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::specific);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::output_width, vel::typed_number(100));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::output_height, vel::typed_number(200));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::padding, vel::typed_number(50));
    zev::message_box_recorder boxes({QMessageBox::Ok});
    window->slot_save_folder();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Error"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("The border is too big for the image size."));
    EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    EXPECT_FALSE(vel::rooms(*window).outputs.saving_dialog()->isVisible());
    EXPECT_FALSE(QDir(path("out")).exists());

    // The same check before a single save; one pixel less border passes.
    vel::rooms(*window).outputs.save_single(false);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::padding, vel::typed_number(49));
    vel::rooms(*window).outputs.save_single(false);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(notices, QStringList{"ImageSaved b.jpg"});
}

TEST_F(FolderSaving, ClosingTheWindowStopsTheRunAfterThePhotoInHandThenCloses)
{
    const QByteArray good_c = write_good_output("c_vt_transparent_background.png");
    const QByteArray good_a = write_good_output("a_vt_transparent_background.png");
    window->show();
    bool open_at_close = false;
    zev::set_tag_writer([this, &open_at_close](const QString& file, const exif_tag_map&) {
        if (file.contains("b_vt"))
        {
            window->close();
            open_at_close = window->isVisible();
        }
        return true;
    });
    run_folder();
    zev::set_tag_writer({});

    EXPECT_TRUE(open_at_close) << "the window waits for the photo in hand";
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_FALSE(QImage(path("out/b_vt_transparent_background.png")).isNull());
    EXPECT_EQ(file_bytes(path("out/c_vt_transparent_background.png")), good_c);
    EXPECT_EQ(file_bytes(path("out/a_vt_transparent_background.png")), good_a);
    EXPECT_FALSE(calls.contains("load_photo " + path("c.jpg"))) << "the next photo is not loaded";
    EXPECT_TRUE(vel::rooms(*window).outputs.folder_run_start.isEmpty());
    EXPECT_FALSE(vel::rooms(*window).outputs.saving_dialog()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, wire::event_wait_ms));
    EXPECT_FALSE(vel::rooms(*window).operations.running());
}

TEST_F(FolderSaving, SavesAndStepsFromTheKeyboardDuringTheRunAreRefused)
{
    window->show();
    wire::message_capture capture;
    on_show = [this](const QString& name) {
        if (name != "c.jpg")
            return;
        // While the run is between b and c: the save folder button pressed
        // from the keyboard, and the window's Ctrl+S and next-photo keys
        // (their shortcuts fire as the key map would fire them).
        QTest::keyClick(&widgets_of(vel::rooms(*window).header).b_save_folder(), Qt::Key_Space);
        for (const QKeySequence& key : {QKeySequence(Qt::CTRL + Qt::Key_S), QKeySequence(Qt::CTRL + Qt::Key_Right)})
        {
            int fired = 0;
            for (QShortcut* shortcut : window->findChildren<QShortcut*>())
                // The window's own, not the saving dialog's (which takes the step keys
                // while it shows).
                if (shortcut->parentWidget()->window() == window.get() && shortcut->key() == key &&
                    shortcut->isEnabled())
                {
                    emit shortcut->activated();
                    ++fired;
                }
            EXPECT_EQ(fired, 1) << key.toString().toStdString();
        }
    };
    run_folder();
    // The button queued its request; it comes during the run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return capture.contains("The folder-wide save: refused while"); }, 5000));
    EXPECT_TRUE(capture.contains("Saving the photo: refused while the folder-wide save runs."));
    EXPECT_TRUE(capture.contains("A step through the folder: refused while the folder-wide save runs."));

    EXPECT_EQ(calls.count("save_folder"), 1) << "the button was pressed";
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"}))
        << "each photo saved once";
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
    EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    EXPECT_FALSE(vel::rooms(*window).outputs.saving_dialog()->isVisible());
    EXPECT_TRUE(vel::rooms(*window).outputs.folder_run_start.isEmpty());
    EXPECT_FALSE(vel::rooms(*window).operations.running());
}

class RemoteFolderSaving : public FolderSaving
{
protected:
    RemoteFolderSaving() { remote_mode = true; }
};

TEST_F(RemoteFolderSaving, PartnerCommandsDuringTheRunWaitForItsEndAndTheQuestionsBehindThemWithThem)
{
    ASSERT_TRUE(vel::rooms(*window).remote.ipc_server.is_listening());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    std::vector<wire::decoded_frame> replies;
    const auto reply_with = [&](qint32 id) {
        for (const wire::decoded_frame& frame : replies)
            if (frame.id == id)
                return true;
        return false;
    };
    // Waits for frames until the reply of the id has come.
    const auto wait_for_reply = [&](qint32 id) {
        for (int frames = 0; frames < 10 && !reply_with(id); ++frames)
            if (const auto frame = partner.next_frame(); frame && frame->kind == "<")
                replies.push_back(*frame);
        return reply_with(id);
    };

    QString photo_when_c_saved;
    bool read_during_run = false;
    zev::ipc_v2_response* read_up_to_here = nullptr;
    zev::set_tag_writer([&](const QString& file, const exif_tag_map&) {
        if (file.contains("b_vt"))
        {
            // While b is saved the partner asks to load a, to save the brush
            // and whether the program is busy; the window's own call,
            // answered behind them, tells when they have been read.
            read_up_to_here = vel::rooms(*window).remote.ipc_server.call("Mark", {});
            partner.write(
                wire::command_frame(2, "LoadFiles", wire::map_variant({{"Photo", wire::string_variant(path("a.jpg"))}})) +
                wire::command_frame(3, "SaveBrush", wire::map_variant({})) +
                wire::command_frame(4, "Query", wire::map_variant({{"Value", wire::string_variant("IsBusy")}})) +
                wire::reply_frame(read_up_to_here->id, wire::invalid_variant()));
        }
        if (file.contains("c_vt"))
        {
            // The event loop turns here, inside the run, until the three
            // have been read: the load and save wait, and the question
            // behind them waits with them.
            read_during_run = read_up_to_here != nullptr && wire::wait_for([&] { return read_up_to_here->is_ok(); });
            photo_when_c_saved = vel::rooms(*window).pipeline.editing.loaded_photo_path();
        }
        return true;
    });
    partner.write(
        wire::command_frame(1, "DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
    ASSERT_TRUE(wait_for_reply(1));
    // The run has ended once it has saved its three photos.
    ASSERT_TRUE(wire::wait_for([&] { return notices.size() >= 3 && !vel::rooms(*window).remote.is_busy_saving(); }));
    zev::set_tag_writer({});
    const std::size_t replies_during_run = replies.size();
    ASSERT_TRUE(wait_for_reply(2));
    ASSERT_TRUE(wait_for_reply(3));
    ASSERT_TRUE(wait_for_reply(4));

    // Only the run's own answer came during the run; the load, the save and
    // the question behind them came after it, in the order sent.
    EXPECT_TRUE(read_during_run);
    ASSERT_EQ(replies_during_run, 1u);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].id, 1);
    EXPECT_EQ(replies[1].id, 2);
    EXPECT_EQ(replies[2].id, 3);
    EXPECT_EQ(replies[3].id, 4);
    EXPECT_EQ(wire::decode_reply(replies[3].payload), QVariant(false));
    EXPECT_EQ(photo_when_c_saved, path("c.jpg"));
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"}));
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), path("a.jpg")) << "the load ran once the run had ended";
}

// "IsBusy" answers true from the answer to "ExportAllInFolder" on: while the
// run waits for the event loop, while its first photo's start runs (its AI
// mask asked for before the run has listed its folder) and for the whole
// run; the first false comes once every photo's output is written. A
// partner that asks once and stops on false loses nothing.
TEST_F(RemoteFolderSaving, IsBusyFromTheAnswerToTheCommandUntilEveryOutputIsWritten)
{
    ASSERT_TRUE(vel::rooms(*window).remote.ipc_server.is_listening());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    std::map<qint32, QVariant> answers;
    // In short waits: a wait inside the run (below) may take the frame an
    // outer one waits for.
    const auto wait_for_reply = [&](qint32 id) {
        for (int tries = 0; tries < 400 && answers.count(id) == 0; ++tries)
            if (const auto frame = partner.next_frame(50); frame && frame->kind == "<")
                answers[frame->id] = wire::decode_reply(frame->payload).value_or(QVariant("undecodable"));
        return answers.count(id) != 0;
    };
    const QByteArray is_busy = wire::map_variant({{"Value", wire::string_variant("IsBusy")}});
    const QStringList outputs{"out/a_vt_transparent_background.png", "out/b_vt_transparent_background.png",
                              "out/c_vt_transparent_background.png"};
    const auto outputs_written = [&] {
        int written = 0;
        for (const QString& output : outputs)
            written += QFileInfo::exists(path(output)) ? 1 : 0;
        return written;
    };

    bool asked_at_start = false;
    vel::rooms(*window).ai.mask_for_save = [&] {
        if (asked_at_start)
            return true;
        asked_at_start = true;
        partner.write(wire::command_frame(3, "Query", is_busy));
        EXPECT_TRUE(wait_for_reply(3));
        return true;
    };
    // The question rides with the command, as a partner that asks right
    // after sending it does.
    partner.write(
        wire::command_frame(1, "DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})) +
        wire::command_frame(2, "Query", is_busy));
    ASSERT_TRUE(wait_for_reply(1));
    ASSERT_TRUE(wait_for_reply(2));
    EXPECT_EQ(answers[2], QVariant(true)) << "asked right after the command";
    EXPECT_TRUE(asked_at_start);
    EXPECT_EQ(answers[3], QVariant(true)) << "asked while the run's first photo was started";

    // Polled until false, as the partner's own road does.
    qint32 id = 4;
    for (; id < 10000; ++id)
    {
        partner.write(wire::command_frame(id, "Query", is_busy));
        ASSERT_TRUE(wait_for_reply(id));
        if (!answers[id].toBool())
            break;
    }
    EXPECT_EQ(answers[id], QVariant(false));
    EXPECT_EQ(outputs_written(), 3) << "outputs written when \"IsBusy\" first answered false";
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"}));
}

// A run started from the save panel's button is busy from its first step
// on, as one the partner starts is: "IsBusy" asked while its first photo's
// AI mask is asked for (before the run has listed its folder) answers true.
TEST_F(RemoteFolderSaving, ARunFromTheSavePanelIsBusyFromItsFirstStep)
{
    std::optional<bool> busy_at_start;
    vel::rooms(*window).ai.mask_for_save = [&] {
        if (!busy_at_start)
            busy_at_start = vel::rooms(*window).remote.is_busy_saving();
        return true;
    };
    window->process_folder();
    for (int round = 0; round < 10000 && (!busy_at_start || vel::rooms(*window).remote.is_busy_saving()); ++round)
        QCoreApplication::processEvents();
    ASSERT_TRUE(busy_at_start.has_value()) << "the run did not start";
    EXPECT_TRUE(*busy_at_start);
    EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"}));
}

TEST_F(RemoteFolderSaving, QuitDuringTheRunStopsItAfterThePhotoInHandThenClosesAndQuits)
{
    int quits = 0;
    vel::main_window_environment().quit_application = [&quits] { ++quits; };
    const QByteArray good_c = write_good_output("c_vt_transparent_background.png");
    window->show();
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));

    bool answered_during_run = false;
    zev::set_tag_writer([&](const QString& file, const exif_tag_map&) {
        if (!file.contains("b_vt"))
            return true;
        partner.write(wire::command_frame(7, "DoAction", wire::map_variant({{"Name", wire::string_variant("Quit")}})));
        const auto reply = partner.next_frame();
        answered_during_run = reply && reply->id == 7;
        // The close and the quit come while b is still being saved.
        EXPECT_TRUE(wire::wait_for([&] { return vel::rooms(*window).operations.quit_deferred(); }));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quits, 0);
        return true;
    });
    run_folder();
    zev::set_tag_writer({});

    EXPECT_TRUE(answered_during_run);
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_EQ(file_bytes(path("out/c_vt_transparent_background.png")), good_c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() && quits == 1; }, wire::event_wait_ms));
}

// The partner's run over a folder holding a photo that cannot be read asks
// nobody about it: the photo is named in the run's summary, and the partner's
// question and quit are answered while the run goes on.
TEST_F(RemoteFolderSaving, AnUnreadablePhotoGoesToTheSummaryWhileTheQuestionAndTheQuitAreAnswered)
{
    int quits = 0;
    vel::main_window_environment().quit_application = [&quits] { ++quits; };
    {
        QFile broken(path("c.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a photo");
    }
    vel::window_rooms::call_observer = [this](const QString& call) {
        calls << call;
        if (call.startsWith("load_photo ") && !call.endsWith("c.jpg"))
            show_photo(QFileInfo(call.mid(11)).fileName());
    };
    window->show();
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    std::vector<wire::decoded_frame> replies;
    const auto reply_with = [&](qint32 id) -> const wire::decoded_frame* {
        for (const wire::decoded_frame& frame : replies)
            if (frame.id == id)
                return &frame;
        return nullptr;
    };
    const auto wait_for_reply = [&](qint32 id) {
        for (int frames = 0; frames < 10 && !reply_with(id); ++frames)
            if (const auto frame = partner.next_frame(); frame && frame->kind == "<")
                replies.push_back(*frame);
        return reply_with(id) != nullptr;
    };
    const auto ask = [&](qint32 id, const QByteArray& frame) {
        partner.write(frame);
        return wait_for_reply(id);
    };
    const QByteArray is_busy = wire::map_variant({{"Value", wire::string_variant("IsBusy")}});
    const QByteArray quit = wire::map_variant({{"Name", wire::string_variant("Quit")}});

    // A box about the photo would hold the run until somebody came by; it
    // is noted and stays up while the partner asks.
    QStringList asked_about;
    bool answered_while_asking = false;
    const zev::message_box::responder previous = zev::message_box::set_responder([&](zev::message_box& box) {
        if (box.windowTitle() == "Not everything was saved")
            return int(QMessageBox::Ok);
        asked_about << box.windowTitle();
        answered_while_asking = ask(9, wire::command_frame(9, "Query", is_busy));
        return int(QMessageBox::Cancel);
    });
    const zev::scope_exit restore([&previous] { zev::message_box::set_responder(previous); });
    bool answered_at_b = false;
    bool reached_a = false;
    bool answered_at_a = false;
    zev::set_tag_writer([&](const QString& file, const exif_tag_map&) {
        if (file.contains("b_vt"))
            answered_at_b = ask(2, wire::command_frame(2, "Query", is_busy));
        if (file.contains("a_vt"))
        {
            reached_a = true;
            answered_at_a = ask(3, wire::command_frame(3, "DoAction", quit));
        }
        return true;
    });
    const zev::scope_exit no_tag_writer([] { zev::set_tag_writer({}); });
    wire::message_capture log;
    partner.write(wire::command_frame(1, "DoAction",
                                      wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
    // The run ends with the last photo, a; the questions asked on the way
    // take the replies off the connection.
    ASSERT_TRUE(wire::wait_for([&] { return reached_a && !vel::rooms(*window).remote.is_busy_saving(); }));
    ASSERT_TRUE(wait_for_reply(1));

    EXPECT_TRUE(asked_about.isEmpty()) << asked_about.join('\n').toStdString()
                                       << (answered_while_asking ? "" : " (and the question went unanswered)");
    EXPECT_TRUE(answered_at_b);
    ASSERT_NE(reply_with(2), nullptr);
    EXPECT_EQ(wire::decode_reply(reply_with(2)->payload), QVariant(true));
    EXPECT_TRUE(answered_at_a);
    EXPECT_TRUE(log.contains("The folder run did not save everything:"));
    EXPECT_TRUE(log.contains(path("c.jpg") + ": not saved, it could not be read (Can't load " + path("c.jpg")))
        << log.messages().join('\n').toStdString();
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved a.jpg"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() && quits == 1; }, wire::event_wait_ms));
}

// The partner's save asks nobody. An output that cannot be written, or that
// would replace another photo's output, is answered false, with no box and no
// "ImageSaved"; a save with nobody to answer (a command of the partner that
// waits for no answer) shows no box either. The status line keeps the count
// of outputs no person was shown until a save writes them all.
TEST_F(RemoteFolderSaving, PartnersSaveThatFailsIsAnsweredFalseAndKeptOnTheStatusLine)
{
    QImage other(4, 4, QImage::Format_ARGB32);
    other.fill(Qt::magenta);
    QDir().mkpath(path("out"));
    const QString output = path("out/b_vt_transparent_background.png");
    ASSERT_TRUE(other.save(output, "PNG"));
    run("exiftool", {"-overwrite_original", "-DerivedFromFilePath=" + QFileInfo(path("c.jpg")).canonicalFilePath(),
                     output});
    const QByteArray others = file_bytes(output);
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);

    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    qint32 id = 0;
    // The answer to "SaveBeforeFolderChange", or none when it is not asked.
    const auto save_before_folder_change = [&]() -> std::optional<QVariant> {
        partner.write(wire::command_frame(++id, "SaveBeforeFolderChange", wire::map_variant({})));
        for (int frames = 0; frames < 10; ++frames)
            if (const auto frame = partner.next_frame(); frame && frame->kind == "<" && frame->id == id)
                return wire::decode_reply(frame->payload);
        return std::nullopt;
    };
    const auto status_note = [&] {
        const auto* note = window->statusBar()->findChild<QLabel*>("outputs_not_saved");
        return note != nullptr && !note->isHidden() ? note->text() : QString();
    };
    struct row
    {
        const char* what;
        QString output_folder;
        bool asked_by_partner;
        QString note;
    };
    const row rows[] = {
        {"the output folder cannot be made", path("blocker/sub") + "/", true,
         QString::fromUtf8("1 output not saved \u2014 Ctrl+Shift+L shows why")},
        {"another photo's output at its name", path("out") + "/", true,
         QString::fromUtf8("2 outputs not saved \u2014 Ctrl+Shift+L shows why")},
        {"nobody waits for an answer", path("blocker/sub") + "/", false,
         QString::fromUtf8("3 outputs not saved \u2014 Ctrl+Shift+L shows why")},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        vel::rooms(*window).editing.set_output_folder(r.output_folder);
        zev::message_box_recorder boxes;
        if (r.asked_by_partner)
            EXPECT_EQ(save_before_folder_change(), std::optional<QVariant>(false));
        else
            vel::rooms(*window).remote.run_partner_command([&] { vel::rooms(*window).outputs.save(QString()); });
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
        EXPECT_EQ(status_note(), r.note);
        EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    }
    EXPECT_EQ(file_bytes(output), others);

    // A save that writes every format takes the note away.
    vel::rooms(*window).editing.set_output_folder(path("good") + "/");
    EXPECT_EQ(save_before_folder_change(), std::optional<QVariant>(true));
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_EQ(status_note(), QString());
}

// The summary a partner's run wrote to the log; empty when none.
QString run_summary_in_log(const wire::message_capture& log)
{
    for (const QString& message : log.messages())
        if (message.contains(QLatin1String("The folder run did not save everything:")))
            return message;
    return QString();
}

// The partner's folder run into a missing export folder makes it with its
// missing parents and saves every photo there: a folder the partner names
// before it exists, and one deleted after it was named. Only a folder on a
// card that was removed is not made: the run's summary says why, and the
// empty folder the card was mounted on stays empty.
TEST_F(RemoteFolderSaving, ThePartnersRunMakesAMissingExportFolderButNothingBeneathARemovedCard)
{
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    zev::message_box_recorder boxes({QMessageBox::Ok});
    qint32 id = 0;
    const auto set_export_location = [&](const QString& folder) {
        partner.write(wire::command_frame(++id, "SetPath",
                                          wire::map_variant({{"Name", wire::string_variant("ExportLocation")},
                                                             {"Value", wire::string_variant(folder)}})));
        ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).editing.output_folder() == folder + "/"; }));
    };
    // Runs the partner's folder-wide save to its end; its summary, if any.
    const auto export_all = [&] {
        wire::message_capture log;
        notices.clear();
        partner.write(wire::command_frame(++id, "DoAction",
                                          wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
        // The run has ended once every photo is saved or its summary says
        // why not: waited for as such, not through its busy state, which a
        // quick run may leave between two looks at it.
        EXPECT_TRUE(wire::wait_for([&] {
            return (notices.size() == 3 || !run_summary_in_log(log).isEmpty()) && !vel::rooms(*window).remote.is_busy_saving();
        }));
        return run_summary_in_log(log);
    };
    const QStringList all_saved({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"});
    const auto outputs_in = [](const QString& folder) {
        return QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
    };
    const QStringList outputs({"a_vt_transparent_background.png", "b_vt_transparent_background.png",
                               "c_vt_transparent_background.png"});
    {
        SCOPED_TRACE("a folder the partner names before it exists");
        const QString named = path("exports/today");
        set_export_location(named);
        const QString summary = export_all();
        EXPECT_TRUE(summary.isEmpty()) << summary.toStdString();
        EXPECT_EQ(notices, all_saved);
        EXPECT_EQ(outputs_in(named), outputs);
    }
    {
        SCOPED_TRACE("an export folder deleted after it was named");
        const QString named = path("exports/kept");
        ASSERT_TRUE(QDir().mkpath(named));
        set_export_location(named);
        ASSERT_TRUE(QDir(path("exports")).removeRecursively());
        const QString summary = export_all();
        EXPECT_TRUE(summary.isEmpty()) << summary.toStdString();
        EXPECT_EQ(notices, all_saved);
        EXPECT_EQ(outputs_in(named), outputs);
    }
    {
        SCOPED_TRACE("an export folder on a card that was removed");
        const QString mount_point = path("card");
        const QString named = mount_point + "/exports";
        ASSERT_TRUE(QDir().mkpath(mount_point));
        {
            test_support::small_disk card(mount_point, 1 << 20);
            if (!card.mounted())
                GTEST_SKIP() << card.why();
            ASSERT_TRUE(QDir().mkpath(named));
            set_export_location(named);
        }
        ASSERT_TRUE(QDir(mount_point).isEmpty()) << "the card is out";
        const QString summary = export_all();
        EXPECT_TRUE(QDir(mount_point).isEmpty()) << "nothing is made on the disk beneath the card";
        EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
        for (const QString photo : {"b.jpg", "c.jpg", "a.jpg"})
            EXPECT_TRUE(summary.contains(path(photo) + ": not saved, the output folder \"" + named + "/\" is gone, and \"" +
                                         mount_point + "\" is not on the drive it was on"))
                << summary.toStdString();
    }
    {
        SCOPED_TRACE("an export folder that is a removed card's own mount point");
        const QString mount_point = path("whole_card");
        ASSERT_TRUE(QDir().mkpath(mount_point));
        {
            test_support::small_disk card(mount_point, 1 << 20);
            ASSERT_TRUE(card.mounted()) << card.why();
            set_export_location(mount_point);
        }
        ASSERT_TRUE(QDir(mount_point).isEmpty()) << "the card is out";
        const QString summary = export_all();
        EXPECT_TRUE(QDir(mount_point).isEmpty()) << "nothing is written on the disk beneath the card";
        EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
        for (const QString photo : {"b.jpg", "c.jpg", "a.jpg"})
            EXPECT_TRUE(summary.contains(path(photo) + ": not saved, the output folder \"" + mount_point +
                                         "/\" is not on the drive it was on"))
                << summary.toStdString();
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
}

// A folder run, the user's or the partner's, into an output folder that
// cannot be made asks nobody: it goes on to its end and names every output
// not saved in its one summary: the user's in a box, and nothing is left for
// the status line; the partner's in the log, the status line pointing there,
// and no box waits at the window for anyone.
TEST_F(RemoteFolderSaving, OutputsThatCannotBeWrittenAreNamedInTheRunsSummary)
{
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    zev::message_box_recorder boxes({QMessageBox::Ok});
    const auto status_note = [this]() -> QString {
        const auto* note = window->statusBar()->findChild<QLabel*>("outputs_not_saved");
        return note == nullptr || note->isHidden() ? QString() : note->text();
    };
    struct road
    {
        const char* what;
        bool partners;
    };
    for (const road& run : {road{"the user's run", false}, road{"the partner's run", true}})
    {
        SCOPED_TRACE(run.what);
        vel::rooms(*window).editing.set_output_folder(path("blocker/sub") + "/");
        boxes.boxes.clear();
        boxes.answers = {QMessageBox::Ok};
        wire::message_capture log;
        QString summary;
        if (run.partners)
        {
            partner.write(wire::command_frame(
                1, "DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
            // The run ends with its summary.
            ASSERT_TRUE(wire::wait_for([&] { return !run_summary_in_log(log).isEmpty(); }));
            ASSERT_TRUE(wire::wait_for([&] { return !vel::rooms(*window).remote.is_busy_saving(); }));
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
            summary = run_summary_in_log(log);
            EXPECT_TRUE(status_note().contains("not saved")) << status_note().toStdString();
        }
        else
        {
            run_folder();
            ASSERT_EQ(boxes.boxes.size(), 1u) << (boxes.boxes.empty() ? "" : boxes.boxes.back().title.toStdString());
            EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
            summary = boxes.boxes[0].text;
            EXPECT_EQ(status_note(), QString());
        }
        for (const char* photo : {"a.jpg", "b.jpg", "c.jpg"})
            EXPECT_TRUE(summary.contains("- " + path(photo) + ": not saved, the output folder \"" +
                                         path("blocker/sub/") + "\" could not be made"))
                << summary.toStdString();
        EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
        EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
    }

    // A border too big for the output size ends the partner's run before
    // anything is saved; its summary says why.
    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::specific);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::output_width, vel::typed_number(100));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::output_height, vel::typed_number(200));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::padding, vel::typed_number(50));
    boxes.boxes.clear();
    wire::message_capture log;
    partner.write(
        wire::command_frame(2, "DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
    ASSERT_TRUE(wire::wait_for([&] { return !run_summary_in_log(log).isEmpty(); }));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    EXPECT_TRUE(run_summary_in_log(log).contains("- " + path("b.jpg") + ": not saved, the border is too big"))
        << run_summary_in_log(log).toStdString();
    EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    EXPECT_FALSE(QDir(path("out")).exists());
}

// The partner's folder run and the partner's save over another card's
// outputs of the same names, the card renamed away or mounted again with
// other pictures: nothing of it is replaced, the partner hears of no save
// that left a file out, and the user is told why.
TEST_F(RemoteFolderSaving, PartnersRunAndSaveLeaveAnotherCardsOutputsOfTheSameNames)
{
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    qint32 id = 0;
    for (const bool remounted : {false, true})
    {
        SCOPED_TRACE(remounted ? "the card mounted again with other pictures" : "the card renamed away");
        QDir(path("out")).removeRecursively();
        QDir(path("card")).removeRecursively();
        QDir(path("card renamed")).removeRecursively();
        notices.clear();
        const QMap<QString, QByteArray> others = outputs_of_another_card({"a.jpg", "b.jpg", "c.jpg"}, remounted);
        show_photo("b.jpg");
        {
            zev::message_box_recorder boxes({QMessageBox::Ok});
            wire::message_capture log;
            partner.write(wire::command_frame(
                ++id, "DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
            // The run ends with its summary, in the log: no box waits at the
            // window for anyone.
            ASSERT_TRUE(wire::wait_for([&] { return !run_summary_in_log(log).isEmpty(); }));
            ASSERT_TRUE(wire::wait_for([&] { return !vel::rooms(*window).remote.is_busy_saving(); }));
            expect_unchanged(others);
            EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
            const QString summary = run_summary_in_log(log);
            for (const char* output : {"out/a_vt_transparent_background.png", "out/b_vt_transparent_background.png",
                                       "out/c_vt_transparent_background.png"})
                EXPECT_TRUE(summary.contains("- " + path(output) + ": not replaced")) << summary.toStdString();
        }
        // The partner's save of the photo in hand, with Auto Save on: the
        // answer says it was not saved.
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
        {
            zev::message_box_recorder boxes;
            partner.write(wire::command_frame(++id, "SaveBeforeFolderChange", wire::map_variant({})));
            std::optional<wire::decoded_frame> reply;
            for (int frames = 0; frames < 10 && !(reply && reply->kind == "<" && reply->id == id); ++frames)
                reply = partner.next_frame();
            ASSERT_TRUE(reply && reply->id == id);
            EXPECT_EQ(wire::decode_reply(reply->payload), std::optional<QVariant>(false));
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        }
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
        expect_unchanged(others);
        EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
    }
}

// The partner's "SaveBrush" asks nobody: a side file that cannot be written
// leaves the edits unsaved, and the reply says why.
TEST_F(RemoteFolderSaving, PartnerSaveBrushThatCannotBeWrittenAnswersAnErrorAndKeepsTheEditsUnsaved)
{
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    int attempts = 0;
    zev::set_tag_writer([&](const QString&, const exif_tag_map& tags) {
        attempts += int(tags.count(QStringLiteral("Description")));
        return false;
    });
    zev::message_box_recorder boxes;
    partner.write(wire::command_frame(1, "SaveBrush", wire::map_variant({})));
    std::optional<wire::decoded_frame> reply;
    for (int frames = 0; frames < 10 && !(reply && reply->kind == "<"); ++frames)
        reply = partner.next_frame();
    zev::set_tag_writer({});
    ASSERT_TRUE(reply && reply->kind == "<");
    EXPECT_EQ(reply->id, 1);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    const std::optional<QVariant> value = wire::decode_reply(reply->payload);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), "ERROR: Not writing the brush to '" + path("b.brush") + "': the edits of '" + path("b.jpg") +
                                     "' stay unsaved: its side file \"" + path("b.brush") +
                                     "\" could not be written.");
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed()) << "the edits stay marked unsaved";
    EXPECT_FALSE(QFileInfo::exists(path("b.brush")));
}

}  // namespace
