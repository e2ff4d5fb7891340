// A person who presses Enter at every box: on each road that opens boxes
// (opening, leaving a photo, saving, deleting, closing) the chain of default
// answers ends after a few boxes, keeps the photo's edits and writes over
// nothing.
#include <functional>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QKeySequence>
#include <QTest>

#include "browsing_fixture.h"
#include "enter_at_every_box.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/message_box.h"
#include "wire_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
bool answers_write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class DefaultAnswers : public BrowsingTest
{
public:
    // The roads' steps below reach these through the fixture they are given.
    QString in_folder(const QString& name) const { return QDir(folder->path()).absoluteFilePath(name); }

    // Sky.png current with a stroke on it, b.png beside it.
    void stroked_photo(MainWindow& w)
    {
        saved_photo(w, false);
        stroke(w);
    }
    // Sky.png current, b.png beside it; with save_side_file, Sky.png's side
    // file written, so that leaving it writes nothing.
    void saved_photo(MainWindow& w, bool save_side_file = true)
    {
        sky = write_photo("Sky.png");
        other = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
        vel::rooms(w).browser.load_photo(sky, vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), sky);
        if (save_side_file)
        {
            ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        }
    }
    static void stroke(MainWindow& w)
    {
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    }
    static bool stroke_kept(MainWindow& w)
    {
        return vel::rooms(w).pipeline.document.planes_changed() &&
               vel::rooms(w).pipeline.document.brush().impl.data[0][0] == 250;
    }

    QString sky, other;
};

// What a road finds when Enter has been pressed at every box.
struct road_outcome
{
    bool edits_kept;     // the photo stays, with its stroke, still marked unsaved
    int boxes;           // exactly this many boxes
    const char* reason;  // a text one of the boxes says (empty: no check)
    const char* log = "";        // a text the log says (empty: no check)
    const char* log_never = "";  // a text the log must not say (empty: no check)
};

struct answer_road
{
    const char* name;
    // Lays out the folder and the window before the road is taken.
    std::function<void(DefaultAnswers&, MainWindow&)> prepare;
    std::function<void(DefaultAnswers&, MainWindow&)> take;
    road_outcome outcome;
};
}  // namespace

TEST_F(DefaultAnswers, EnterAtEveryBoxEndsEachRoadKeepingTheEditsAndEveryFile)
{
    const auto step = [](DefaultAnswers&, MainWindow& w) { fire_shortcut(w, QKeySequence("Ctrl+Right")); };
    const auto foreign_side_file = [](DefaultAnswers& t, MainWindow& w) {
        // Another program's file at the side file's name, holding no record.
        ASSERT_TRUE(answers_write_file(t.in_folder("Sky.brush"), "another program's settings\n"));
        t.stroked_photo(w);
    };
    const auto unwritable_side_file = [](DefaultAnswers& t, MainWindow& w) {
        // Nobody can write there, root included: a folder stands at its path.
        ASSERT_TRUE(QDir().mkpath(t.in_folder("Sky.brush")));
        t.stroked_photo(w);
    };
    const auto open_by_event = [](const QString& name) {
        return [name](DefaultAnswers& t, MainWindow& w) {
            vel::rooms(w).last_file_open = {};
            QFileOpenEvent event(t.in_folder(name));
            QCoreApplication::sendEvent(&w, &event);
        };
    };
    const answer_road roads[] = {
        {"step beside another program's side file", foreign_side_file, step,
         {true, 2, "is not written over", "was not replaced, as the user chose", "could not be written"}},
        {"step with an unwritable side file", unwritable_side_file, step,
         {true, 2, "Can't save", "stay unsaved and the photo stays open: its side file", "as the user chose"}},
        {"save beside another program's side file", foreign_side_file,
         [](DefaultAnswers&, MainWindow& w) { vel::rooms(w).outputs.save_single(false); }, {true, 1, "already exists"}},
        {"save with an unwritable side file", unwritable_side_file,
         [](DefaultAnswers&, MainWindow& w) { vel::rooms(w).outputs.save_single(false); }, {true, 2, "Can't save"}},
        {"open a file that is no picture",
         [](DefaultAnswers& t, MainWindow& w) {
             ASSERT_TRUE(answers_write_file(t.in_folder("notes.png"), "these are notes, not a picture\n"));
             t.saved_photo(w);
         },
         open_by_event("notes.png"), {false, 1, "Can't load"}},
        // Empty: a copy that has not arrived yet, which Retry may find whole.
        {"open an empty file",
         [](DefaultAnswers& t, MainWindow& w) {
             ASSERT_TRUE(answers_write_file(t.in_folder("arriving.png"), QByteArray()));
             t.saved_photo(w);
         },
         open_by_event("arriving.png"), {false, 2, "Can it be read?"}},
        {"open a file that is gone",
         [](DefaultAnswers& t, MainWindow& w) { t.saved_photo(w); }, open_by_event("gone.png"), {false, 2, "Does it still exist?"}},
        {"open a lookup table that is gone", [](DefaultAnswers& t, MainWindow& w) { t.saved_photo(w); },
         [](DefaultAnswers& t, MainWindow& w) { vel::rooms(w).luts.load_lut(t.in_folder("gone.cube")); },
         {false, 2, "Does it still exist?"}},
        {"step after another window changed the side file",
         [](DefaultAnswers& t, MainWindow& w) {
             t.saved_photo(w);
             // Another window's write: other bytes, another time stamp.
             QByteArray changed = contents_of(t.in_folder("Sky.brush"));
             changed.append("x");
             ASSERT_TRUE(answers_write_file(t.in_folder("Sky.brush"), changed));
             set_file_time(t.in_folder("Sky.brush"), 1000);
             stroke(w);
         },
         step, {true, 1, "was changed by someone else"}},
        {"step in a folder emptied meanwhile",
         [](DefaultAnswers& t, MainWindow& w) {
             t.saved_photo(w);
             ASSERT_TRUE(QFile::remove(t.sky));
             ASSERT_TRUE(QFile::remove(t.other));
         },
         step, {false, 2, "empty or can't be reached"}},
        {"delete the photo",
         [](DefaultAnswers& t, MainWindow& w) {
             t.stroked_photo(w);
             w.update_images(false);
         },
         [](DefaultAnswers&, MainWindow& w) { w.slot_remove_single(); }, {true, 1, "really want to delete"}},
    };
    for (const answer_road& r : roads)
    {
        SCOPED_TRACE(r.name);
        // Each road in a clean folder and a window cleared as between tests.
        if (&r != &roads[0])
        {
            TearDown();
            SetUp();
        }
        MainWindow& w = window();
        r.prepare(*this, w);
        if (HasFatalFailure())
            return;
        vel::rooms(w).editing.set_output_folder(folder->path());
        w.update_output_file_name();
        // The photo's outputs, new files in their own folder, are the save's
        // work; everything else in the folder stays as it was.
        const auto listing = [this] {
            QStringList names = QDir(folder->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
            names.removeAll(QStringLiteral("output"));
            return names.join(QStringLiteral(", ")).toStdString();
        };
        const std::string files_before = listing();
        const QByteArray side_file_before = contents_of(in_folder("Sky.brush"));
        {
            wire::message_capture capture;
            enter_at_every_box enter;
            r.take(*this, w);
            EXPECT_EQ(int(enter.titles.size()), r.outcome.boxes) << enter.titles.join(" / ").toStdString();
            if (r.outcome.reason[0] != 0)
            {
                EXPECT_TRUE(enter.texts.join('\n').contains(r.outcome.reason)) << enter.texts.join('\n').toStdString();
            }
            const QString log = capture.messages().join('\n');
            if (r.outcome.log[0] != 0)
            {
                EXPECT_TRUE(log.contains(r.outcome.log)) << log.toStdString();
            }
            if (r.outcome.log_never[0] != 0)
            {
                EXPECT_FALSE(log.contains(r.outcome.log_never)) << log.toStdString();
            }
        }
        EXPECT_EQ(listing(), files_before) << "nothing written, nothing removed";
        EXPECT_EQ(contents_of(in_folder("Sky.brush")), side_file_before) << "the side file as it was";
        if (r.outcome.edits_kept)
        {
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), sky);
            EXPECT_TRUE(stroke_kept(w)) << "the stroke stays, marked unsaved";
        }
        // The window is left without edits for the next road.
        vel::rooms(w).pipeline.document.mark_stored();
    }
}

// Closing with edits whose side file cannot be written: Enter tries the write
// once more and then stays open with the edits.
TEST_F(DefaultAnswers, EnterAtEveryBoxWhenClosingKeepsTheWindowOpenWithItsEdits)
{
    std::unique_ptr<MainWindow> w = make_window();
    w->show();
    ASSERT_TRUE(QDir().mkpath(in_folder("Sky.brush")));
    stroked_photo(*w);
    // With automatic saving the close asks first whether to save the output.
    vel::rooms(*w).editing.set_output_folder(folder->path());
    w->update_output_file_name();
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::auto_save, true);
    {
        enter_at_every_box enter;
        w->close();
        EXPECT_LE(enter.titles.size(), 5) << enter.titles.join(" / ").toStdString();
        EXPECT_TRUE(enter.titles.contains(QStringLiteral("Save current image?")))
            << enter.titles.join(" / ").toStdString();
    }
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::auto_save, false);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(stroke_kept(*w));
    EXPECT_TRUE(QFileInfo(in_folder("Sky.brush")).isDir());

    // With the path free again the close writes the edits and ends.
    ASSERT_TRUE(QDir().rmdir(in_folder("Sky.brush")));
    enter_at_every_box enter;
    w->close();
    EXPECT_FALSE(w->isVisible()) << enter.titles.join(" / ").toStdString();
    EXPECT_EQ(QImage(in_folder("Sky.brush")).pixelColor(0, 0).red(), 250);
}
