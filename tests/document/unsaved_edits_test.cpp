// Edits that could not be written yet: the side file's Retry/Cancel box on
// every road that replaces the photo, the unsaved marks of a step that did
// not happen, and closing while new files keep arriving.
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>

#include <lcms2.h>

#include "browsing_fixture.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box_responder.h"
#include "src/pipeline/editing_state.h"
#include "src/window/window_environment.h"
#include "wait_clock.h"
#include "wire_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

#include <QtTest/QtTest>

namespace
{
// Fails the next failures "Description" writes, and notes whether the photo's edits were still marked unsaved at
// each attempt. Restores the real writer when it goes.
class failing_description_writer
{
public:
    failing_description_writer(MainWindow& window, int failures) : failures_left(failures)
    {
        previous = zev::set_tag_writer([this, &window](const QString& path, const exif_tag_map& tags) {
            if (tags.count(QStringLiteral("Description")) == 0 || failures_left == 0)
                return zev::exiftool::write_tags(path, tags);
            marked_unsaved.push_back(vel::rooms(window).pipeline.document.planes_changed());
            --failures_left;
            return false;
        });
    }
    ~failing_description_writer() { zev::set_tag_writer(previous); }

    int failures_left;
    std::vector<bool> marked_unsaved;

private:
    zev::tag_writer previous;
};

// Counts the "Description" writes (a side file's record is written to its
// temporary before it takes the side file's name); restores the real writer
// when it goes.
class counting_description_writer
{
public:
    counting_description_writer()
    {
        previous = zev::set_tag_writer([this](const QString& path, const exif_tag_map& tags) {
            if (tags.count(QStringLiteral("Description")) != 0)
                ++writes;
            return zev::exiftool::write_tags(path, tags);
        });
    }
    ~counting_description_writer() { zev::set_tag_writer(previous); }

    int writes = 0;

private:
    zev::tag_writer previous;
};

QStringList* unsaved_captured_warnings = nullptr;

void unsaved_capture_warning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && unsaved_captured_warnings != nullptr)
        unsaved_captured_warnings->append(text);
}

class UnsavedEdits : public BrowsingTest
{
protected:
    // A window the partner drives: remote mode on an endpoint of this test
    // process; its quit is counted instead of ending the test's event loops.
    std::unique_ptr<MainWindow> remote_window()
    {
        vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
        vel::main_window_environment().quit_application = [this] { ++quits; };
        set_arguments({"veltrim", "--enable-remote"});
        return make_window();
    }
    int quits = 0;

    // a.png current with its side file written, then a stroke on it.
    void edited_photo(MainWindow& w)
    {
        a = write_photo("a.png");
        b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        side_file = QDir(folder->path()).absoluteFilePath("a.brush");
        before = contents_of(side_file);
        ASSERT_FALSE(before.isEmpty());
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    }

    QString a, b, side_file;
    QByteArray before;
};

struct unsaved_road
{
    const char* name;
    std::function<void(MainWindow&, BrowsingTest&)> take;
};

const unsaved_road unsaved_roads[] = {
    {"step", [](MainWindow& w, BrowsingTest&) { click_next_photo(w); }},
    {"thumbnail",
     [](MainWindow& w, BrowsingTest&) {
         const QString b = vel::rooms(w).editing.photo_path().replace("a.png", "b.png");
         if (!click_tile(w, b))
             ADD_FAILURE() << "no tile for b.png";
     }},
    {"open dialog",
     [](MainWindow& w, BrowsingTest&) {
         zev::dialog_recorder dialogs({{{vel::rooms(w).editing.photo_path().replace("a.png", "b.png")}}});
         for (zev::button_dark* button : w.findChildren<zev::button_dark*>())
             if (button->toolTip().startsWith("Load a photo."))
             {
                 button->click();
                 return;
             }
         ADD_FAILURE() << "no open button";
     }},
    {"file open",
     [](MainWindow& w, BrowsingTest&) {
         // Long after any earlier one, so that it opens a photo.
         vel::rooms(w).last_file_open = {};
         QFileOpenEvent event(vel::rooms(w).editing.photo_path().replace("a.png", "b.png"));
         QCoreApplication::sendEvent(&w, &event);
     }},
};

TEST_F(UnsavedEdits, SideFileThatCannotBeWrittenAsksRetryDiscardOrCancelOnEachRoad)
{
    MainWindow& w = window();
    for (const unsaved_road& r : unsaved_roads)
    {
        SCOPED_TRACE(r.name);
        // Retry fails again, Cancel stays on the photo with its stroke.
        edited_photo(w);
        {
            failing_description_writer writer(w, 2);
            zev::message_box_recorder boxes({QMessageBox::Retry, QMessageBox::Cancel});
            r.take(w, *this);
            ASSERT_EQ(boxes.boxes.size(), 2u);
            for (const zev::message_box_record& box : boxes.boxes)
            {
                EXPECT_EQ(box.title, "Saving failed: " + side_file);
                EXPECT_TRUE(box.text.contains('"' + side_file + '"')) << box.text.toStdString();
                EXPECT_EQ(box.buttons, QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel);
                EXPECT_EQ(box.button_texts.at(QMessageBox::Discard), "Discard edits");
            }
            // Enter writes once more, then stays on the photo.
            EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Retry);
            EXPECT_EQ(boxes.boxes[1].default_button, QMessageBox::Cancel);
            EXPECT_EQ(writer.marked_unsaved, std::vector<bool>({true, true}));
        }
        EXPECT_EQ(contents_of(side_file), before) << "the old side file stays as it was";
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), a) << "Cancel keeps the photo";
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250) << "and its stroke";
        EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "still marked unsaved";

        // Discard edits: on to the next photo without them.
        {
            failing_description_writer writer(w, 1);
            zev::message_box_recorder boxes({QMessageBox::Discard});
            r.take(w, *this);
            EXPECT_EQ(boxes.boxes.size(), 1u);
        }
        EXPECT_EQ(contents_of(side_file), before);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
        QFile::remove(side_file);
        QFile::remove(QDir(folder->path()).absoluteFilePath("b.brush"));

        // A failure that Retry overcomes: the edits reach the side file.
        edited_photo(w);
        {
            failing_description_writer writer(w, 1);
            zev::message_box_recorder boxes({QMessageBox::Retry});
            r.take(w, *this);
            EXPECT_EQ(boxes.boxes.size(), 1u);
        }
        EXPECT_NE(contents_of(side_file), before);
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
        QFile::remove(side_file);
        QFile::remove(QDir(folder->path()).absoluteFilePath("b.brush"));
    }
}

// A side file that nobody can write, root included: a folder stands at its
// path. The step button's Cancel keeps the photo and the stroke; once the
// path is free again, the next step writes them.
TEST_F(UnsavedEdits, StepWithAnUnwritableSideFileAndCancelKeepsThePhotoAndItsStroke)
{
    MainWindow& w = window();
    a = write_photo("a.png");
    b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
    side_file = QDir(folder->path()).absoluteFilePath("a.brush");
    ASSERT_TRUE(QDir().mkpath(side_file));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    {
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        click_next_photo(w);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Saving failed: " + side_file);
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250);
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_TRUE(QFileInfo(side_file).isDir());

    ASSERT_TRUE(QDir().rmdir(side_file));
    {
        zev::message_box_recorder boxes;
        click_next_photo(w);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
}

TEST_F(UnsavedEdits, ResetWritesTheEditsFirstAndCancelInTheFailureBoxEndsIt)
{
    MainWindow& w = window();
    edited_photo(w);
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        click_reset_all(w);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Delete all brush files?");
    }
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the stroke reached the side file";
    EXPECT_TRUE(vel::rooms(w).pipeline.image_input.empty());

    // A side file that cannot be written: Cancel keeps the photo and its edits.
    edited_photo(w);
    {
        failing_description_writer writer(w, 1);
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        click_reset_all(w);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Saving failed: " + side_file);
    }
    EXPECT_EQ(contents_of(side_file), before);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_FALSE(vel::rooms(w).pipeline.image_input.empty());
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "the edits stay marked unsaved";
}

TEST_F(UnsavedEdits, LeavingWithoutEditsKeepsASideFileAnotherWindowWroteMeanwhile)
{
    MainWindow& w = window();
    a = write_photo("a.png");
    b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
    side_file = QDir(folder->path()).absoluteFilePath("a.brush");
    auto other_window = make_window();
    MainWindow& other = *other_window;
    // with_side_file: this window read (and wrote) a's side file before the
    // other window saved; else the other window's save made it.
    for (const bool with_side_file : {false, true})
    {
        SCOPED_TRACE(with_side_file ? "side file read here before" : "side file made meanwhile");
        QFile::remove(side_file);
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        if (with_side_file)
        {
            ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
            vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        }
        vel::rooms(other).browser.load_photo(a, vel::photo_load::with_brush);
        test_support::paint_brush(vel::rooms(other).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        vel::rooms(other).pipeline.document.read_polygons({{{{0.25f, 0.5f}, {0.75f, 0.5f}}, true}});
        ASSERT_TRUE(vel::rooms(other).side_files.save_brush(QString(), true));
        const QByteArray written_by_other = contents_of(side_file);

        zev::message_box_recorder boxes;
        click_next_photo(w);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(contents_of(side_file), written_by_other) << "the other window's polygon and stroke stay";
        // With an edit of its own, the window writes as before.
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 40; });
        click_next_photo(w);
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 40);
    }
}

// A photo whose name is as long as names get (a 240-character stem): its
// side file's temporaries stay within the name limit, so the stroke is kept
// and comes back, and nothing is left beside it.
TEST_F(UnsavedEdits, APhotoWithALongNameKeepsItsEditsAcrossSteps)
{
    MainWindow& w = window();
    const QString stem(240, QLatin1Char('n'));
    a = write_photo(stem + ".png");
    b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
    side_file = QDir(folder->path()).absoluteFilePath(stem + ".brush");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    vel::rooms(w).pipeline.document.read_polygons({{{{0.25f, 0.5f}, {0.75f, 0.5f}}, true}});
    {
        zev::message_box_recorder boxes;
        click_next_photo(w);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
    EXPECT_EQ(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"b.png", stem + ".brush", stem + ".png"}))
        << "no temporary left";

    click_previous_photo(w);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250);
    ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons().size(), 1u);
    EXPECT_EQ(vel::rooms(w).pipeline.document.polygons().polygons()[0].points.size(), 2u);
}

// Two windows with edits on one photo: the later one to leave it learns that
// the other wrote its side file meanwhile and chooses whose edits it keeps.
TEST_F(UnsavedEdits, TwoWindowsWithEditsOnOnePhotoAskWhoseEditsTheSideFileKeeps)
{
    MainWindow& w = window();
    auto other_window = make_window();
    MainWindow& other = *other_window;
    a = write_photo("a.png");
    b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
    side_file = QDir(folder->path()).absoluteFilePath("a.brush");
    const QString mine = QDir(folder->path()).absoluteFilePath("a-mine.brush");
    struct row
    {
        const char* name;
        int answer;
        bool steps;     // this window went on to b
        int side_file;  // the red of the side file's first pixel: 40 mine, 250 theirs
        bool saved_as;  // this window's stroke is in a-mine.brush
    };
    const row rows[] = {
        {"keep mine", QMessageBox::Save, true, 40, false},
        {"take theirs", QMessageBox::Discard, true, 250, false},
        {"save mine as", QMessageBox::SaveAll, true, 250, true},
        {"cancel", QMessageBox::Cancel, false, 250, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        QFile::remove(side_file);
        QFile::remove(mine);
        // Both windows read a's side file.
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        vel::rooms(other).browser.load_photo(a, vel::photo_load::with_brush);

        test_support::paint_brush(vel::rooms(other).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        click_next_photo(other);
        ASSERT_EQ(vel::rooms(other).editing.photo_path(), b);
        ASSERT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);

        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 40; });
        {
            zev::message_box_recorder boxes({r.answer});
            zev::dialog_recorder dialogs({{{mine}}});
            click_next_photo(w);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Side file changed: " + side_file);
            EXPECT_EQ(boxes.boxes[0].buttons,
                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::SaveAll | QMessageBox::Cancel);
            EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::Save), "Keep mine");
            EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::Discard), "Take theirs");
            EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::SaveAll), "Save mine as...");
        }
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), r.steps ? b : a);
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), r.side_file);
        EXPECT_EQ(QFileInfo::exists(mine), r.saved_as);
        if (r.saved_as)
        {
            EXPECT_EQ(QImage(mine).pixelColor(0, 0).red(), 40);
        }
        if (!r.steps)
        {
            EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "Cancel keeps this window's edits";
            EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 40);
        }
    }

    // A new file arrives: the other window's file stays, this window's edits
    // stay unsaved with their photo, and the log and one box say so once.
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    vel::rooms(other).browser.load_photo(a, vel::photo_load::with_brush);
    // A stroke of its own: a write of the bytes already there leaves the
    // file as it is.
    test_support::paint_brush(vel::rooms(other).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 251; });
    ASSERT_TRUE(vel::rooms(other).side_files.save_brush(QString(), true));
    const QByteArray theirs = contents_of(side_file);
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 40; });
    vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, true);
    write_photo("c.png");
    {
        wire::message_capture capture;
        zev::message_box_recorder boxes;
        w.newcomer_detector();
        w.newcomer_detector();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "New photo waits: c.png");
        EXPECT_TRUE(boxes.boxes[0].text.contains("was changed by someone else")) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(capture.messages().filter("stay unsaved").size(), 1) << capture.messages().join('\n').toStdString();
    }
    vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, false);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_EQ(contents_of(side_file), theirs);
}

// "Save mine as..." onto the side file the other window wrote, named
// through a link to the folder, is refused like the file by its own name:
// the other window's edits stay.
TEST_F(UnsavedEdits, SaveMineAsOntoTheOtherWindowsSideFileByAnotherPathIsRefused)
{
    MainWindow& w = window();
    auto other_window = make_window();
    MainWindow& other = *other_window;
    a = write_photo("a.png");
    b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
    side_file = QDir(folder->path()).absoluteFilePath("a.brush");
    const QString link = QDir(folder->path()).absoluteFilePath("link");
    ASSERT_TRUE(QFile::link(folder->path(), link));
    const QString mine = QDir(folder->path()).absoluteFilePath("a-mine.brush");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    vel::rooms(other).browser.load_photo(a, vel::photo_load::with_brush);
    test_support::paint_brush(vel::rooms(other).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    click_next_photo(other);
    ASSERT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);

    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 40; });
    {
        // Refused, the question comes again; the second name is a new file.
        zev::message_box_recorder boxes({QMessageBox::SaveAll, QMessageBox::Ok, QMessageBox::SaveAll});
        zev::dialog_recorder dialogs({{{link + "/a.brush"}}, {{mine}}});
        click_next_photo(w);
        ASSERT_EQ(boxes.boxes.size(), 3u);
        EXPECT_EQ(boxes.boxes[1].title, "Not saved: " + link + "/a.brush");
        EXPECT_EQ(boxes.boxes[2].title, "Side file changed: " + side_file);
        EXPECT_TRUE(boxes.boxes[1].text.contains("it is the side file the other window wrote"))
            << boxes.boxes[1].text.toStdString();
        EXPECT_EQ(dialogs.requests.size(), 2u);
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the other window's edits stay";
    EXPECT_EQ(QImage(mine).pixelColor(0, 0).red(), 40);
}

TEST_F(UnsavedEdits, WithoutExifToolLeavingAPhotoWithoutEditsAsksNothing)
{
    MainWindow& w = window();
    a = write_photo("a.png");
    b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    const QString before = zev::exiftool::program();
    zev::exiftool::set_program(QDir(folder->path()).absoluteFilePath("missing/exiftool"));
    zev::exiftool::shutdown(false);
    {
        zev::message_box_recorder boxes;
        click_next_photo(w);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        // An edit that cannot be written is still asked about.
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 40; });
        zev::message_box_recorder answers({QMessageBox::Cancel});
        click_next_photo(w);
        EXPECT_EQ(answers.boxes.size(), 1u);
    }
    zev::exiftool::set_program(before);
    zev::exiftool::shutdown(false);
}

// New files arrive: edits that cannot be written keep their photo, the log
// and one box say why once, and the new file opens once they are written.
TEST_F(UnsavedEdits, NewcomerStopsAtAPhotoWhoseEditsCannotBeWritten)
{
    MainWindow& w = window();
    vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, true);
    edited_photo(w);
    const QString fresh = write_photo("c.png");
    {
        failing_description_writer writer(w, 2);
        wire::message_capture capture;
        zev::message_box_recorder boxes;
        w.newcomer_detector();
        w.newcomer_detector();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "New photo waits: c.png");
        EXPECT_TRUE(boxes.boxes[0].text.contains("could not be written")) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(capture.messages().filter("stay unsaved").size(), 1) << capture.messages().join('\n').toStdString();
        EXPECT_TRUE(capture.contains("The edits of '" + a + "' stay unsaved and the photo stays open: its side "
                                     "file \"" + side_file + "\" could not be written"))
            << capture.messages().join('\n').toStdString();
        EXPECT_EQ(writer.failures_left, 0);
    }
    EXPECT_EQ(contents_of(side_file), before);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());

    w.newcomer_detector();
    vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, false);
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), fresh);
}

TEST_F(UnsavedEdits, StepThatDoesNotHappenKeepsTheUnsavedMarks)
{
    MainWindow& w = window();
    edited_photo(w);
    test_support::shift_photo_and_back(vel::rooms(w).editing);
    {
        // As while the folder-wide AI run waits for an answer.
        const vel::operation_guard::scope waiting(vel::rooms(w).operations, vel::operation::folder_ai_run);
        click_next_photo(w);
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_TRUE(vel::rooms(w).editing.value_changes().changed());
    EXPECT_EQ(contents_of(side_file), before);

    // The next step that runs writes the stroke and only then clears them.
    click_next_photo(w);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
    EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_FALSE(vel::rooms(w).editing.value_changes().changed());
}

// A step asked while automatic saving waits for the AI answer is kept and
// carried out once the save has ended, with the edits written first.
TEST_F(UnsavedEdits, StepAskedWhileTheAutomaticSaveWaitsFollowsIt)
{
    MainWindow& w = window();
    edited_photo(w);
    {
        const vel::operation_guard::scope waiting(vel::rooms(w).operations, vel::operation::save_before_next_photo);
        click_next_photo(w);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), a) << "not inside the save";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return vel::rooms(w).editing.photo_path() == b; }, wire::event_wait_ms));
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
    EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_EQ(vel::rooms(w).operations.owed_photo_steps(), 0);
}

TEST_F(UnsavedEdits, CloseWithSideFileBoxCancelKeepsTheWindowDiscardClosesWithoutWriting)
{
    auto own = make_window();
    MainWindow& w = *own;
    edited_photo(w);
    w.show();
    {
        failing_description_writer writer(w, 1);
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        EXPECT_FALSE(w.close());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Saving failed: " + side_file);
        EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel);
    }
    EXPECT_TRUE(w.isVisible()) << "Cancel keeps the window open";
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250);
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_FALSE(vel::rooms(w).operations.close_waiting());

    {
        failing_description_writer writer(w, 1);
        zev::message_box_recorder boxes({QMessageBox::Discard});
        EXPECT_TRUE(w.close());
        ASSERT_EQ(boxes.boxes.size(), 1u);
    }
    EXPECT_FALSE(w.isVisible());
    own.reset();  // Discard means no second try when the window goes
    EXPECT_EQ(contents_of(side_file), before);
}

TEST_F(UnsavedEdits, CloseEndsTheNewFileQueueAfterThePhotoInHand)
{
    auto own = make_window();
    MainWindow& w = *own;
    vel::rooms(w).newcomers.newcomer_quiet_ms = 0;
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, true);
    w.show();
    for (const char* name : {"n1.png", "n2.png", "n3.png"})
        write_photo(name);

    // The user closes the window while the first new photo opens.
    QStringList opened;
    const auto recorder = vel::window_rooms::call_observer;
    vel::window_rooms::call_observer = [&](const QString& call) {
        recorder(call);
        // Once the window has closed the program ends; this one lives on.
        if (!call.startsWith("load_photo ") || !w.isVisible())
            return;
        opened << QFileInfo(call.mid(11)).fileName();
        if (opened.size() == 1)
            w.close();
    };
    w.newcomer_detector();
    for (int turn = 0; turn < 20 && w.isVisible(); ++turn)
        QCoreApplication::processEvents();
    vel::window_rooms::call_observer = recorder;
    vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, false);

    EXPECT_EQ(opened, QStringList{"n1.png"});
    EXPECT_FALSE(w.isVisible()) << "the window closed once the queue stopped";
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());
}

TEST_F(UnsavedEdits, WindowGoingWithImageBackgroundWritesTheSideFileBeforeFreeingWhatItUses)
{
    auto own = make_window();
    MainWindow& w = *own;
    const QString background = write_photo("sky.png", QSize(60, 40), QColor(10, 20, 200));
    const QString other_background = write_photo("sea.png", QSize(60, 40), QColor(10, 200, 200));
    edited_photo(w);
    // A monitor profile, and the side file naming an image background.
    vel::rooms(w).screens.monitor_profile_changed(cmsCreate_sRGBProfile(), QStringLiteral("test sRGB"));
    vel::rooms(w).browser.load_background(background, false, false);
    vel::rooms(w).background.select_type(vel::background_kind::image);
    test_support::paint_brush_pixel(vel::rooms(w).pipeline);
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));

    // Another background shown now; the brush plane gone with a stroke
    // pending, so that writing first reads the side file back, and with it
    // the recorded background, through the monitor profile.
    vel::rooms(w).browser.load_background(other_background, false, false);
    vel::rooms(w).pipeline.document.read_brush(vel::plane());
    test_support::paint_brush_pixel(vel::rooms(w).pipeline);
    own.reset();
    EXPECT_FALSE(QImage(side_file).isNull());
}
// The close writes the side file while a failure can still be answered; the
// window's end then writes it again only for edits that came since (an
// ExifTool write and a composite of the whole photo each time). A window
// that ends without a close still writes it.
TEST_F(UnsavedEdits, TheSideFileIsWrittenOnceWhetherTheWindowClosesFirstOrNot)
{
    struct row
    {
        const char* name;
        bool edited;
        bool closes;
        bool edit_after_close;
        int writes;
    };
    const row rows[] = {
        {"unedited photo, closed", false, true, false, 1},
        {"edited photo, closed", true, true, false, 1},
        {"edited photo, not closed", true, false, false, 1},
        {"edited again after the close", true, true, true, 2},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto own = make_window();
        MainWindow& w = *own;
        if (r.edited)
        {
            edited_photo(w);
        }
        else
        {
            a = write_photo("fresh.png");
            side_file = QDir(folder->path()).absoluteFilePath("fresh.brush");
            QFile::remove(side_file);
            vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        }
        counting_description_writer writer;
        w.show();
        if (r.closes)
        {
            EXPECT_TRUE(w.close());
        }
        if (r.edit_after_close)
        {
            test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 240; });
        }
        own.reset();
        EXPECT_EQ(writer.writes, r.writes);
        EXPECT_FALSE(QImage(side_file).isNull());
        if (r.edit_after_close)
        {
            EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 240);
        }
    }
}

// In remote mode the side file is the partner's to write; a close the user
// asks for (Ctrl+Q, the window's close button) with unsaved edits asks
// first, while the partner's "Quit" closes without a question and a stop
// signal from outside writes the side file without one.
TEST_F(UnsavedEdits, RemoteModeCloseAsksTheUserButNotThePartner)
{
    struct row
    {
        const char* name;
        MainWindow::close_origin origin;
        bool edited;
        int answer;
        bool asks;
        bool closes;
        bool saves;
    };
    const row rows[] = {
        {"user saves", MainWindow::close_origin::user, true, QMessageBox::Save, true, true, true},
        {"user discards", MainWindow::close_origin::user, true, QMessageBox::Discard, true, true, false},
        {"user cancels", MainWindow::close_origin::user, true, QMessageBox::Cancel, true, false, false},
        {"user, nothing unsaved", MainWindow::close_origin::user, false, QMessageBox::Save, false, true, false},
        {"stop signal", MainWindow::close_origin::stop, true, QMessageBox::Cancel, false, true, true},
        {"partner quits", MainWindow::close_origin::partner, true, QMessageBox::Save, false, true, false},
    };
    // One window for every row: a close hides it, and in remote mode its
    // end writes nothing, so what the close wrote is there before it ends.
    auto own = remote_window();
    MainWindow& w = *own;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        edited_photo(w);
        if (!r.edited)
        {
            vel::rooms(w).pipeline.document.mark_stored();
        }
        w.show();
        quits = 0;
        zev::message_box_recorder boxes({r.answer});
        if (r.origin == MainWindow::close_origin::partner)
        {
            vel::rooms(w).remote.ipc_do_action({{QStringLiteral("Name"), QStringLiteral("Quit")}});
            EXPECT_TRUE(QTest::qWaitFor([this] { return quits > 0; }, wire::event_wait_ms));
        }
        else
        {
            vel::rooms(w).closing_by = r.origin;
            w.close();
            vel::rooms(w).closing_by = MainWindow::close_origin::user;
        }
        if (r.asks)
        {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Save edits?");
            EXPECT_TRUE(boxes.boxes[0].text.contains(a)) << boxes.boxes[0].text.toStdString();
            EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Save);
        }
        else
        {
            EXPECT_TRUE(boxes.boxes.empty());
        }
        EXPECT_EQ(w.isVisible(), !r.closes);
        EXPECT_EQ(vel::rooms(w).pipeline.document.planes_changed(), r.edited && !r.saves);
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red() == 250, r.saves);
        if (!r.saves)
        {
            EXPECT_EQ(contents_of(side_file), before);
        }
        QFile::remove(side_file);
    }
    own.reset();
    EXPECT_FALSE(QFile::exists(side_file)) << "the window's end writes nothing in remote mode";
}

// The partner's "LoadFiles" and "Quit" write no side file for the photo they
// leave; the log names the photo whose edits are dropped and what they are.
TEST_F(UnsavedEdits, PartnerRoadsThatDropTheEditsSayWhichInTheLog)
{
    struct road_of_partner
    {
        const char* name;
        const char* command;
        std::function<void(MainWindow&)> take;
    };
    const road_of_partner partner_roads[] = {
        {"LoadFiles", "LoadFiles: ",
         [this](MainWindow& w) { vel::rooms(w).remote.ipc_load_files({{QStringLiteral("Photo"), b}}); }},
        {"Quit", "Quit: ",
         [this](MainWindow& w) {
             vel::rooms(w).remote.ipc_do_action({{QStringLiteral("Name"), QStringLiteral("Quit")}});
             EXPECT_TRUE(QTest::qWaitFor([this] { return quits > 0; }, wire::event_wait_ms));
         }},
    };
    auto own = remote_window();
    MainWindow& w = *own;
    for (const road_of_partner& r : partner_roads)
    {
        SCOPED_TRACE(r.name);
        edited_photo(w);
        w.show();
        quits = 0;
        QStringList warnings;
        unsaved_captured_warnings = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler(unsaved_capture_warning);
        r.take(w);
        qInstallMessageHandler(previous);
        unsaved_captured_warnings = nullptr;
        EXPECT_EQ(contents_of(side_file), before);
        bool named = false;
        for (const QString& warning : warnings)
            named = named || (warning.startsWith(r.command) && warning.contains(a) && warning.contains("dropped") &&
                              warning.contains("brush planes"));
        EXPECT_TRUE(named) << warnings.join("\n").toStdString();

        // Nothing unsaved: nothing to warn about.
        edited_photo(w);
        vel::rooms(w).pipeline.document.read_from(vel::read_settled::planes);
        w.show();
        quits = 0;
        warnings.clear();
        unsaved_captured_warnings = &warnings;
        qInstallMessageHandler(unsaved_capture_warning);
        r.take(w);
        qInstallMessageHandler(previous);
        unsaved_captured_warnings = nullptr;
        for (const QString& warning : warnings)
            EXPECT_FALSE(warning.contains("dropped")) << warning.toStdString();
    }
}
}  // namespace
