// The background and the lookup table the window opens again at start: a
// path is remembered only once its file was read; at start a remembered file
// that cannot be read is forgotten, and one whose read never ended last time
// (the program crashed or was ended while reading it) is not read again.
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "src/document/load_marker.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/document/wait_clock.h"
#include "tests/support/child_processes.h"
#include "tests/support/decoder_stand_in_script.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/window/window_fixture.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"

namespace
{
// Gives each test a temporary folder with one readable and one unreadable file of both kinds, so a
// test picks success or failure by the path alone. The tests compare the paths left in the store
// with these members.
class RememberedFiles : public WindowTest
{
protected:
    // The base fixture is set up first. A fatal failure here makes the test framework skip the
    // test body, so no test runs with a file lacking.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        clear_pending_quit();
        // Installed for the length of one test; TearDown puts an empty clock back, so that the
        // next test does not inherit this one.
        vel::set_document_wait_clock(ticking_wait_clock());
        // The tests tell by the size 60x40 that this picture became the background, so changing it
        // here means changing their expected sizes too.
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(QColor(20, 140, 60));
        ASSERT_TRUE(image.save(good_background, "PNG"));
        write(good_lut, cube_text());
        // The name ends in .png but the bytes are plain text, so the extension may not be what
        // decides whether the file can be read.
        write(broken_background, "not a picture");
        // A table of size 2 needs 2 x 2 x 2 = 8 rows; with one row the header is accepted as text
        // but the table is incomplete.
        write(broken_lut, "LUT_3D_SIZE 2\n0 0 0\n");
    }
    void TearDown() override
    {
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }

    // Replaces whatever the file held. The file is closed when the function returns, so the bytes
    // are written before the caller goes on. A failed assertion ends this helper, not the test
    // that called it.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Builds a complete table of size 2 that inverts colours, with red changing fastest as the
    // format asks: the first row, for r = g = b = 0, is "1 1 1", the second, for r = 1, is "0 1
    // 1", and the eighth is "0 0 0".
    static QByteArray cube_text()
    {
        QByteArray text = "LUT_3D_SIZE 2\n";
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r)
                    text += QByteArray::number(1 - r) + ' ' + QByteArray::number(1 - g) + ' ' +
                            QByteArray::number(1 - b) + '\n';
        return text;
    }
    // Asks the store anew on each call, so it sees what a window has written meanwhile. A key that
    // is absent gives an empty string, which the tests take as forgotten.
    static QString stored(const char* key) { return store()->value(QLatin1String(key)).toString(); }

    // Must stay declared before the four paths: members are initialised in the order of
    // declaration, and the paths are built from this folder.
    QTemporaryDir files;
    const QString good_background = files.filePath("hall.png");
    const QString broken_background = files.filePath("broken.png");
    const QString good_lut = files.filePath("look.cube");
    const QString broken_lut = files.filePath("broken.cube");
};

// Opening through the window's dialogs: a file that cannot be read leaves the
// remembered one as it was.
TEST_F(RememberedFiles, APathIsRememberedOnlyOnceItsFileWasRead)
{
    const auto window = make_window();
    // One remembered path: the settings key that holds it, the window's command that opens such a
    // file, and a file of that kind for success and for failure.
    struct kind
    {
        const char* key;
        std::function<void()> open;
        QString good;
        QString broken;
    };
    const kind kinds[] = {
        {"settings_file_last_background", [&] { vel::rooms(*window).browser.open_background(); }, good_background, broken_background},
        {"path_lut", [&] { vel::rooms(*window).photo.open_lut(); }, good_lut, broken_lut},
    };
    for (const kind& k : kinds)
    {
        SCOPED_TRACE(k.key);
        // Spans both openings below, so the count of one box also shows that the readable file
        // brought up none. It is made anew for each kind, so the counts do not add up.
        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok});
        {
            // Has a block of its own, so that this dialog's answer is gone before the recorder for
            // the unreadable file takes over.
            zev::dialog_recorder dialogs({{{k.good}}});
            k.open();
        }
        // Fatal, because the check after the failed opening means something only if the readable
        // path was stored before it.
        ASSERT_EQ(stored(k.key), k.good);
        {
            zev::dialog_recorder dialogs({{{k.broken}}});
            k.open();
        }
        EXPECT_EQ(boxes.boxes.size(), 1u) << "the reader's error";
        EXPECT_EQ(stored(k.key), k.good);
        // The markers are looked at after a failed read, where a marker left behind would make the
        // next start refuse the file.
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::background_load_marker).isEmpty());
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::lut_load_marker).isEmpty());
    }
}

// One state of the settings before a start. The flags apply to the background and the lookup table
// alike, and so does the expected outcome in the last field.
struct start_case
{
    const char* name;
    bool broken_files;
    bool unfinished_last_time;
    bool opened;
};

// Each case starts the window twice on the same store: the first start meets the prepared
// settings, the second meets what the first one left there.
TEST_F(RememberedFiles, AtStartAFileThatFailsOrNeverFinishedReadingIsForgotten)
{
    const start_case cases[] = {
        {"readable", false, false, true},
        {"unreadable", true, false, false},
        {"read unfinished last time", false, true, false},
    };
    for (const start_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString background = c.broken_files ? broken_background : good_background;
        const QString lut = c.broken_files ? broken_lut : good_lut;
        {
            // The settings are complete before the window is made, since the window reads them as
            // it starts. Clearing them first removes what the previous case left.
            const auto settings = store();
            settings->clear();
            settings->setValue("settings_file_last_background", background);
            settings->setValue("path_lut", lut);
            settings->setValue("background_type", 3);
            if (c.unfinished_last_time)
            {
                // A marker naming the same path as the remembered one is the state a program
                // leaves when it ends in the middle of the read.
                settings->setValue(vel::background_load_marker, background);
                settings->setValue(vel::lut_load_marker, lut);
            }
        }
        // The log capture and the box recorder must exist before the window does, because the
        // remembered files are opened while it starts.
        wire::message_capture capture;
        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok});
        auto window = make_window();
        QCoreApplication::processEvents();

        // Comparing two truth values checks both directions: a case that opens must have the 60x40
        // picture, and one that does not must have something else.
        EXPECT_EQ(vel::rooms(*window).browser.background_size() == QSize(60, 40), c.opened);
        EXPECT_EQ(vel::rooms(*window).editing.edits().lut_path == lut, c.opened);
        // A file that was opened stays remembered; for the other two cases the key must read as
        // empty.
        EXPECT_EQ(stored("settings_file_last_background"), c.opened ? background : QString());
        EXPECT_EQ(stored("path_lut"), c.opened ? lut : QString());
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::background_load_marker).isEmpty());
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::lut_load_marker).isEmpty());
        if (c.broken_files)
        {
            EXPECT_TRUE(capture.contains("The remembered file \"" + background + "\" could not be opened"));
            EXPECT_TRUE(capture.contains("The remembered file \"" + lut + "\" could not be opened"));
        }
        if (c.unfinished_last_time)
        {
            EXPECT_TRUE(capture.contains("The background \"" + background + "\" is not opened again"));
            EXPECT_TRUE(capture.contains("The lookup table \"" + lut + "\" is not opened again"));
            // Fatal, since the next lines index both boxes. The background is told first, the
            // lookup table second.
            ASSERT_EQ(boxes.boxes.size(), 2u);
            EXPECT_EQ(boxes.boxes[0].title, "Not opened again: hall.png");
            EXPECT_EQ(boxes.boxes[1].title, "Not opened again: look.cube");
        }
        // The first window is gone before the second is made, so the second start sees the store
        // as a finished run leaves it.
        window.reset();

        // The next start reads nothing it forgot, and asks nothing.
        zev::message_box_recorder later;
        window = make_window();
        QCoreApplication::processEvents();
        // In the readable case the second start has to open the picture again, which shows that a
        // successful start keeps the entry.
        EXPECT_EQ(vel::rooms(*window).browser.background_size() == QSize(60, 40), c.opened);
        EXPECT_TRUE(later.boxes.empty());
        window.reset();
    }
}

// A settings file edited by somebody else may hold remembered paths of any
// length: a 256 KiB one reaches the log and the boxes only as an excerpt,
// whether its read never ended last time or it cannot be opened (a
// background, a lookup table, a photo).
TEST_F(RememberedFiles, AHostilePathInTheSettingsIsToldAsAnExcerpt)
{
    // The file name alone has 262144 characters, far above what Linux takes for a name or a path,
    // so no such file can exist or be opened.
    const QString hostile = files.filePath(QString(256 * 1024, QLatin1Char('x')));
    const QString hostile_lut = hostile + ".cube";
    const QString hostile_background = hostile + ".png";
    {
        const auto settings = store();
        settings->clear();
        settings->setValue("settings_file_last_background", hostile_background);
        // Just the background gets a marker. One start therefore goes both ways: the background is
        // refused as unfinished, while the lookup table has to fail on opening.
        settings->setValue(vel::background_load_marker, hostile_background);
        settings->setValue("path_lut", hostile_lut);
        settings->setValue("settings_file_last_photo", hostile + ".jpg");
        settings->setValue("background_type", 3);
    }
    wire::message_capture capture;
    zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel});
    auto window = make_window();
    QCoreApplication::processEvents();
    // Closed while the capture still listens, so that messages written on closing come under the
    // length limit below as well.
    window.reset();

    // The folder followed by the first few letters shows that the excerpt keeps the front of the
    // path, which is the part that tells a reader where the file was.
    EXPECT_TRUE(capture.contains("The background \"" + files.path() + "/xxx"));
    EXPECT_TRUE(capture.contains("is not opened again"));
    EXPECT_TRUE(capture.contains("The remembered file \"" + files.path() + "/xxx"));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_TRUE(boxes.boxes[0].title.startsWith("Not opened again: xxx")) << boxes.boxes[0].title.left(80).toStdString();
    // Leaves room for the fixed words around an excerpt, and for more than one excerpt in a
    // message.
    constexpr int bound = 4 * zev::log_excerpt_bytes;
    // Goes through the whole capture, not just the messages looked for above, so a full path in
    // some other message fails too.
    for (const QString& message : capture.messages())
        EXPECT_LT(message.size(), bound) << message.left(120).toStdString();
    for (const auto& box : boxes.boxes)
    {
        EXPECT_LT(box.title.size(), bound) << box.title.left(120).toStdString();
        EXPECT_LT(box.text.size(), bound) << box.text.left(120).toStdString();
    }
    EXPECT_EQ(stored("settings_file_last_background"), QString());
    EXPECT_EQ(stored("path_lut"), QString());
}

// Ends the decoders this process keeps waiting, so that the next read starts
// a fresh one; true once each has ended.
bool end_idle_decoders()
{
    // Holds the processes that took the signal. A decoder that ended between being listed and
    // being signalled makes kill fail and needs no waiting for.
    std::vector<pid_t> ended;
    for (const pid_t decoder : test_support::children_named(QStringLiteral("veltrim-decoder")))
        if (::kill(decoder, SIGKILL) == 0)
            ended.push_back(decoder);
    // One limit of 30 seconds shared by the whole list, not a limit for each process.
    const QDeadlineTimer bound(30000);
    for (const pid_t pid : ended)
    {
        // Ended once it is a zombie, which the pool reaps.
        for (;;)
        {
            // If the status file cannot be opened, the process has ended and been reaped already,
            // which counts as ended just like a zombie.
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ"))
                break;
            if (bound.hasExpired())
                return false;
            QThread::yieldCurrentThread();
        }
    }
    return true;
}

// A decoder stand-in while it lives: each decoder, when its first request
// comes, copies the settings file to the next numbered copy, then becomes the
// real decoder.
class decoder_stand_in
{
public:
    // Notes the real program before replacing it: the script needs it to hand over to, and the
    // destructor needs it to put back.
    decoder_stand_in(const QString& folder, const QString& settings)
        : real(zev::decoder::program()), copies(folder + QStringLiteral("/copy"))
    {
        const QString path = folder + QStringLiteral("/decoder-stand-in.sh");
        QFile script(path);
        if (script.open(QIODevice::WriteOnly))
        {
            // The loop finds the first free number: the first decoder finds no copy0 and writes
            // it, the next one writes copy1. Both paths are filled in by a single call, so a
            // percent sign in one is not taken for a place to fill.
            script.write(test_support::decoder_stand_in_script(
                             QStringLiteral("n=0; while [ -e '%2'$n ]; do n=$((n+1)); done\n"
                                            "cp '%1' '%2'$n")
                                 .arg(settings, copies),
                             real)
                             .toUtf8());
            // Closed before it is made executable and named as the program, so that a decoder
            // started from now on finds the whole script.
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        zev::decoder::set_program(path);
    }
    ~decoder_stand_in()
    {
        zev::decoder::set_program(real);
        end_idle_decoders();
    }

    // The settings file as each decoder's first request found it.
    std::vector<QString> copies_made() const
    {
        // Stops at the first missing number, which is enough because the script fills the numbers
        // from 0 without gaps.
        std::vector<QString> made;
        for (int n = 0; QFile::exists(copies + QString::number(n)); ++n)
            made.push_back(copies + QString::number(n));
        return made;
    }

private:
    QString real;
    QString copies;
};

// The background's load note is in the store, on disk, while the decoder
// reads the file, on every road that reads a background; it is gone after.
TEST_F(RememberedFiles, TheBackgroundsLoadNoteIsOnDiskWhileTheDecoderReadsIt)
{
    struct road
    {
        const char* name;
        std::function<void()> read;
    };
    // Lives outside the roads because both of them put their window here and the checks after the
    // read still need it.
    std::unique_ptr<MainWindow> window;
    const road roads[] = {
        {"remembered at start",
         [&] {
             {
                 const auto settings = store();
                 settings->clear();
                 settings->setValue("settings_file_last_background", good_background);
                 settings->setValue("background_type", 3);
             }
             window = make_window();
         }},
        {"opened through the dialog",
         [&] {
             window = make_window();
             zev::dialog_recorder dialogs({{{good_background}}});
             vel::rooms(*window).browser.open_background();
         }},
    };
    for (const road& r : roads)
    {
        SCOPED_TRACE(r.name);
        QTemporaryDir folder;
        zev::message_box_recorder boxes;
        {
            const decoder_stand_in stand_in(folder.path(), store()->fileName());
            ASSERT_TRUE(end_idle_decoders());
            r.read();
            QCoreApplication::processEvents();
            const std::vector<QString> copies = stand_in.copies_made();
            ASSERT_FALSE(copies.empty()) << "no decoder was started for the read";
            // Reads the copy, not the live store, so the note counts only if it had reached the
            // file by then. The format is named because the copy's name does not tell it.
            const QSettings during(copies.front(), QSettings::IniFormat);
            EXPECT_EQ(during.value(QLatin1String(vel::background_load_marker)).toString(), good_background);
        }
        EXPECT_EQ(vel::rooms(*window).browser.background_size(), QSize(60, 40));
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::background_load_marker).isEmpty());
        EXPECT_TRUE(boxes.boxes.empty());
        window.reset();
    }
}

// The note covers the read, not the Retry/Cancel box that follows a failed
// one: a program ended while the box waits has no read in progress.
TEST_F(RememberedFiles, NoLoadNoteIsLeftWhileTheRetryBoxWaits)
{
    const auto window = make_window();
    // What was true at the moment a box came up: its title, and the note the store held then.
    struct seen
    {
        QString title;
        QString background_note;
    };
    std::vector<seen> boxes;
    // Runs in place of the waiting box, so the note is read just when a user would be looking at
    // it. The answer Cancel ends the matter without another read.
    const auto previous = zev::message_box::set_responder([&boxes](zev::message_box& box) {
        boxes.push_back({box.windowTitle(), vel::unfinished_load(*store(), vel::background_load_marker)});
        return int(QMessageBox::Cancel);
    });
    // Puts the earlier responder back on leaving the test, even through a failed fatal assertion.
    // Being declared after the list of boxes, it goes first, so no responder is left that refers
    // to a destroyed list.
    struct responder_back
    {
        zev::message_box::responder previous;
        ~responder_back() { zev::message_box::set_responder(previous); }
    } restore{previous};
    {
        zev::dialog_recorder dialogs({{{broken_background}}});
        vel::rooms(*window).browser.open_background();
    }
    // Without a box the loop below would pass having checked nothing.
    ASSERT_FALSE(boxes.empty());
    for (const seen& box : boxes)
        EXPECT_EQ(box.background_note, QString()) << box.title.toStdString();
    EXPECT_TRUE(vel::unfinished_load(*store(), vel::background_load_marker).isEmpty());
}
}  // namespace

namespace
{
// What save_settings writes for the last photo and background after each
// road that changes them: the path the field shows, read successfully.
class LastFilesStored : public RememberedFiles
{
protected:
    // Writes over a picture of the same name. It uses a non-fatal check because a fatal one cannot
    // stand in a function that returns a value.
    QString picture(const QString& name, QColor colour)
    {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

// One way to change the files, taken from a window that has photo_a.png both as its photo and as
// its background.
struct stored_road
{
    const char* name;
    std::function<void(MainWindow&)> take;
    // The stored file names afterwards; "" where the field is empty, which
    // writes nothing, so that the next start still opens what it had.
    const char* photo;
    const char* background;
};

TEST_F(LastFilesStored, SaveSettingsWritesThePathsTheFieldsShowOnEveryRoad)
{
    // The steps move among the fixture's folder, where hall.png lies before photo_a.png and
    // photo_b.png after it. A step forward from photo_a.png thus ends on photo_b.png, a step back
    // on hall.png.
    const stored_road roads[] = {
        {"photo step", [](MainWindow& w) { click_next_photo(w); }, "photo_b.png", "photo_a.png"},
        {"photo step back", [](MainWindow& w) { click_previous_photo(w); }, "hall.png", "photo_a.png"},
        {"background step", [](MainWindow& w) { vel::rooms(w).browser.background_next(); }, "photo_a.png", "photo_b.png"},
        {"photo load",
         [this](MainWindow& w) {
             vel::rooms(w).browser.load_photo(files.filePath("photo_b.png"),
                                   vel::photo_load::update_images | vel::photo_load::with_brush);
         },
         "photo_b.png", "photo_a.png"},
        {"background load",
         [this](MainWindow& w) { vel::rooms(w).browser.load_background(files.filePath("photo_b.png"), true, false); },
         "photo_a.png", "photo_b.png"},
        {"Cancel in the read box of a photo step to a file that is no picture",
         [this](MainWindow& w) {
             // Spoiled just before the step, so that the step itself meets the unreadable file.
             // The next row writes the picture afresh.
             write(files.filePath("photo_b.png"), "not a picture");
             zev::message_box_recorder boxes({QMessageBox::Cancel});
             click_next_photo(w);
         },
         "photo_a.png", "photo_a.png"},
        {"a background step to a file that is no picture",
         [this](MainWindow& w) {
             write(files.filePath("photo_b.png"), "not a picture");
             zev::message_box_recorder boxes({QMessageBox::Ok});
             vel::rooms(w).browser.background_next();
         },
         "photo_a.png", "photo_a.png"},
        {"Reset", [](MainWindow& w) {
             zev::message_box_recorder boxes({QMessageBox::No});
             w.reset_all_values();
         },
         "", ""},
    };
    for (const stored_road& r : roads)
    {
        SCOPED_TRACE(r.name);
        // Otherwise the window would start with the files the previous row stored.
        store()->clear();
        const QString a = picture("photo_a.png", QColor(200, 40, 40));
        picture("photo_b.png", QColor(40, 200, 40));
        zev::message_box_recorder quiet;
        const auto window = make_window();
        vel::rooms(*window).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_TRUE(vel::rooms(*window).browser.load_background(a, true, false));
        r.take(*window);
        // A mark in both keys just before saving separates what save_settings writes from what the
        // road wrote itself: a mark that is still there afterwards means save_settings left the
        // key alone.
        for (const char* key : {"settings_file_last_photo", "settings_file_last_background"})
            store()->setValue(QLatin1String(key), QStringLiteral("before save_settings"));
        vel::rooms(*window).settings.save_settings();
        const auto expected = [this](const char* name) {
            return *name ? files.filePath(name) : QStringLiteral("before save_settings");
        };
        EXPECT_EQ(stored("settings_file_last_photo"), expected(r.photo));
        EXPECT_EQ(stored("settings_file_last_background"), expected(r.background));
    }
}
}  // namespace

namespace
{
// A remembered background that is there but is no picture, which the
// remembered photo's side file names as well: one box before the window
// opens, with the reader's reason.
TEST_F(RememberedFiles, ABackgroundThatIsNoPictureAsksOnceAtStart)
{
    const QString photo = files.filePath("photo.png");
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        ASSERT_TRUE(image.save(photo, "PNG"));
        // The first run makes the state to start from: the photo's side file and the settings both
        // name the background. The window closes with this block, before the picture is spoiled.
        const auto window = make_window();
        zev::message_box_recorder quiet;
        vel::rooms(*window).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_TRUE(vel::rooms(*window).browser.load_background(good_background, true, false));
        vel::rooms(*window).background.select_type(vel::background_kind::image);
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
        vel::rooms(*window).settings.save_settings();
    }
    // The path still exists and is still remembered, but its content can no longer be decoded.
    write(good_background, "no longer a picture");
    ASSERT_EQ(stored("settings_file_last_background"), good_background);
    ASSERT_EQ(stored("settings_file_last_photo"), photo);

    // Holds more answers than the one box expected, so a second or third box would be answered and
    // counted.
    zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    const auto window = make_window();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("Can't load " + good_background + ". "))
        << boxes.boxes[0].text.toStdString();
    // The unreadable background must not keep the remembered photo from being opened.
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), photo);
}
}  // namespace
