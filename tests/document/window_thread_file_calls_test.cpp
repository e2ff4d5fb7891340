// No road of the person at the window or of the partner makes a file call
// on the window's thread on a folder of photos: each look, open, listing,
// read, write, rename, removal and sync of a user's path runs beside it. The
// roads run in a fresh copy of this test program with a shim preloaded
// (tests/support/gui_thread_file_calls.c) that records every such call the
// main thread makes under the watched folder, with its stack.
//
// A road's pending files are those whose calls on the window's thread are
// still to be moved beside it: their calls are expected there, and only
// theirs; a pending file that makes none any more fails the road, to have it
// taken off the road's list.
#include <dlfcn.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QTest>

#include "document_fixture.h"
#include "ml/ml_service_interface.h"
#include "src/pipeline/editing_state.h"
#include "src/document/recovered_edits.h"
#include "src/document/side_file.h"
#include "src/dialogs/vel_dialog_settings.h"
#include "src/window/widget_theme.h"
#include "src/window/window_environment.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/lut_files.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/preload.h"
#include "tests/support/standin_service.h"
#include "tests/support/theme_panel_widgets.h"
#include "tests/support/real_edits.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
// One call the shim recorded.
struct file_call
{
    // The first word after "CALL " in the record; the path is the rest of that line.
    QString call;
    QString path;
    // Module and offset of each frame, innermost first.
    std::vector<std::pair<QString, QString>> frames;
};

// The records of the log from offset on; offset moves past them.
std::vector<file_call> read_calls(const QString& log, qint64& offset)
{
    // The list stays empty, and offset where it was, when the log cannot be opened or positioned.
    // A record is a CALL line followed by its FRAME lines, so a FRAME line belongs to the last
    // CALL before it, and one that comes before the first CALL is dropped.
    std::vector<file_call> calls;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return calls;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // readAll has moved the position to the end of the log, so a second read with this offset
    // starts after the records taken here.
    offset = file.pos();
    for (const QByteArray& raw : lines)
    {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("CALL ")))
        {
            // The call's name holds no space but the path may, so the line is cut at the first
            // space after the name. "CALL open /w/1/a b.png" has that space at 9: the name is the
            // 4 characters from 5, "open", and the path is everything from 10, "/w/1/a b.png".
            const int space = line.indexOf(QLatin1Char(' '), 5);
            calls.push_back({line.mid(5, space - 5), line.mid(space + 1), {}});
        }
        else if (line.startsWith(QLatin1String("FRAME ")) && !calls.empty())
        {
            // Here the module path may hold spaces and the offset none, so the cut is at the last
            // space: "FRAME /opt/my app/tests 1a2b" gives the module "/opt/my app/tests" and the
            // offset "1a2b".
            const int space = line.lastIndexOf(QLatin1Char(' '));
            calls.back().frames.emplace_back(line.mid(6, space - 6), line.mid(space + 1));
        }
    }
    return calls;
}

// The frames of this program, innermost first: "function (file:line)", the
// file and line where the build has them. Inlined calls come first, each
// as a frame of its own.
QStringList program_frames(const file_call& call)
{
    // Keeps the offsets of the frames whose module is this program, has addr2line turn them all
    // into names in one run, and pairs up its output lines. Both paths are made canonical before
    // they are compared, since the loader may name the program by a link or a relative path.
    // Frames of Qt and other libraries are left out.
    const QString program = QCoreApplication::applicationFilePath();
    QStringList offsets;
    for (const auto& frame : call.frames)
        if (QFileInfo(frame.first).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
            offsets << QStringLiteral("0x") + frame.second;
    // Without an address on its command line addr2line reads addresses from its input, and the
    // wait below would run to its end.
    if (offsets.isEmpty())
        return {};
    QProcess resolver;
    // The program is given with -e. -a prints the address ahead of each answer, -f adds the
    // function, -C demangles it, and -i adds the functions inlined at that address, which is why
    // one offset can give several frames.
    resolver.start(QStringLiteral("addr2line"), QStringList{"-a", "-f", "-C", "-i", "-e", program} + offsets);
    // When addr2line is missing or takes longer than a minute, the bare offsets stand in for the
    // names. The failure message then still lists something that can be resolved by hand, though
    // no pending pattern, which looks for names, matches them.
    if (!resolver.waitForFinished(60000))
        return offsets;
    const QStringList lines = QString::fromUtf8(resolver.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QStringList frames;
    for (int i = 0; i < lines.size(); ++i)
    {
        // The address lines printed by -a only separate the answers. What follows each is pairs of
        // lines, a function and then its place, one pair for each inlined frame.
        if (lines[i].startsWith(QLatin1String("0x")))
            continue;
        // The place is cut to its last folder and file: "load()" followed by
        // "/home/src/window/main.cpp:12" becomes "load() (window/main.cpp:12)". A function line at
        // the very end of the output gets an empty place.
        QString where = i + 1 < lines.size() ? lines[i + 1] : QString();
        where = where.section(QLatin1Char('/'), -2);
        frames << lines[i] + QStringLiteral(" (") + where + QLatin1Char(')');
        // Steps over the place line, which would otherwise be taken for the next function.
        ++i;
    }
    return frames;
}

// The frames that tell where a call was made: this program's, the test's
// own left out, innermost first.
QStringList made_in(const QStringList& frames)
{
    // Walks outwards from the call and stops at the first frame of the test, because everything
    // further out is the test or the test framework. A call the road makes directly therefore has
    // no frame left here, yet it is still reported, with its name and path alone.
    QStringList shown;
    for (const QString& frame : frames)
    {
        if (frame.contains(QLatin1String("window_thread_file_calls_test")) ||
            frame.contains(QLatin1String("WindowRoads")) || frame.contains(QLatin1String("window_roads")) ||
            frame.startsWith(QLatin1String("testing::")))
            break;
        // The look a kept child would make, made here: its plumbing says
        // nothing of where it was asked.
        if (frame.contains(QRegularExpression(QStringLiteral(R"(path_aside\.cpp|zev::(look|list|create)_aside\b)"))))
            continue;
        shown << frame;
        // Eight frames keep the failure message readable. The limit is above the five that
        // pending_file_of looks at, so it hides nothing from that search.
        if (shown.size() == 8)
            break;
    }
    return shown;
}

// One call as the failure message names it: the call, the path within the
// watched folder, the frames it was made in.
QString described(const file_call& call, const QStringList& made_in, const QString& root)
{
    // The result is both the message and the key by which equal calls are counted together, so two
    // calls are the same when name, path and shown frames agree. The watched folder has another
    // name on each run; "<root>/3/b.png" reads the same every time, the 3 being the road's own
    // folder.
    QString path = call.path;
    path.replace(root, QStringLiteral("<root>"));
    return call.call + QLatin1Char(' ') + path + QStringLiteral("\n      ") + made_in.join(QStringLiteral("\n      "));
}

// The files whose calls on the window's thread are still to be moved beside
// it, each with a pattern of the frames its calls are made in (functions,
// and the file itself where the build has lines). A road names those it
// passes through.
struct pending_file
{
    // The name a road's pending list has to give, compared letter by letter.
    const char* file;
    // A regular expression looked for anywhere in a frame's text, "function (file:line)". It names
    // functions as well as the file, since a build without line information leaves only the
    // functions to match.
    const char* frames;
};
// The \b after a function's name keeps it from matching a longer name that begins the same way:
// load_photo\b matches "load_photo(" but not "load_photo_again(". Names without it match such
// longer names too.
const pending_file pending_files[] = {
    {"brush_side_file.cpp", R"(side_file_keeper::(save|load)_brush\b|brush_side_file\.cpp)"},
    {"leaving_photo.cpp", R"(side_file_changed_elsewhere|brush_copy_refusal|leaving_photo\.cpp)"},
    {"photo_loading.cpp", R"(photo_browser::load_photo\b|photo_loading\.cpp)"},
    {"kept_photo_listing.cpp", R"(kept_photo_files|note_own_photo_write|kept_photo_listing\.cpp)"},
    {"output_guard.cpp", R"(warn_of_shared_stem|photos_sharing_stem|claim_of|own_side_files_of_folder|output_guard\.cpp)"},
    {"image_buffer.cpp", R"(image_buffer::|image_buffer\.cpp)"},
};

// The pending file of the road a call is made in: the first of the
// innermost frames that one of them names; empty when none does.
QString pending_file_of(const QStringList& made_in, const std::vector<const char*>& pending)
{
    // The frames are the outer loop, so the innermost frame that matches decides, whatever the
    // order of the road's list. With a match for one file in frame 1 and for another in frame 3,
    // the one in frame 1 is returned. A match further out than the fifth frame does not count, so
    // a pending file that merely leads to a call from far away does not excuse it.
    for (int frame = 0; frame < std::min(5, int(made_in.size())); ++frame)
        for (const char* file : pending)
            for (const pending_file& known : pending_files)
                if (QString::fromUtf8(known.file) == QString::fromUtf8(file) &&
                    made_in[frame].contains(QRegularExpression(QString::fromUtf8(known.frames))))
                    return QString::fromUtf8(file);
    // Empty marks the call as unexpected in the test below.
    return QString();
}

using arm_call = void (*)(int);
// Looked up at run time instead of linked, so that this program also builds and runs without the
// shim. The result is null when the shim is not preloaded, and the fixture then skips its test.
arm_call shim_arm()
{
    return reinterpret_cast<arm_call>(dlsym(RTLD_DEFAULT, "gui_thread_file_calls_arm"));
}
// While on, the folders of the roads cannot be watched for changes.
void refuse_watches(bool on)
{
    // A missing function is let pass: GoogleTest runs TearDown even after SetUp has skipped, so
    // close_window gets here without the shim as well.
    const auto refuse = reinterpret_cast<arm_call>(dlsym(RTLD_DEFAULT, "gui_thread_file_calls_refuse_watches"));
    if (refuse != nullptr)
        refuse(on ? 1 : 0);
}

// Fires the window's shortcut as the key map fires it.
void press(MainWindow& window, const QKeySequence& key)
{
    // Emits the signal directly, so neither focus nor an active window is needed. The search also
    // finds shortcuts in dialogs that are children of the window; comparing the top-level window
    // leaves those out. When no enabled shortcut has the key nothing happens, and the road's
    // closing check has to notice it.
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        if (shortcut->parentWidget()->window() == &window && shortcut->key() == key && shortcut->isEnabled())
            emit shortcut->activated();
}

// The roads run under the shim; skipped without it.
class WindowRoads : public DocumentTest
{
public:
    using WindowTest::make_window;
    using WindowTest::set_arguments;

    // The variables are set by WindowThreadFileCalls at the end of this file, which starts this
    // program again. In a plain run of all tests the fixture skips before it has touched any
    // setting.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VEL_WATCH_ROOT") || shim_arm() == nullptr)
            GTEST_SKIP() << "runs under the file call shim only";
        DocumentTest::SetUp();
        // The looks and listings the kept children make for a thread are
        // made by that thread itself: a look asked on the window's thread
        // waits there either way, and so the shim sees it.
        paths_aside_before = zev::set_path_calls_aside(false);
        root = QDir(qEnvironmentVariable("VEL_WATCH_ROOT")).absolutePath();
        log = qEnvironmentVariable("VEL_WATCH_LOG");
    }
    void TearDown() override
    {
        // The road loop returns early on a fatal failure and then leaves its window open, so the
        // window is closed here first, while the settings and the fixture's environment it was
        // made in still stand.
        close_window();
        zev::set_path_calls_aside(paths_aside_before);
        DocumentTest::TearDown();
    }

    // A window; with partner, in remote mode with the partner connected.
    void open_window(bool with_partner)
    {
        // Comes first because it clears the store and resets the window environment and the
        // arguments; whatever a road wants different has to be set after it and before the window
        // is made. The endpoint and arguments below follow that order.
        fresh_environment();
        if (with_partner)
        {
            vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
            set_arguments({"veltrim", "--enable-remote"});
        }
        window = make_window();
        prepare_window();
        if (with_partner)
        {
            // A failed ASSERT leaves this function but not the road's set-up that called it. The
            // loop in the test looks for fatal failures after each set-up and stops there.
            ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
            // A connection made on the partner's side may not have been taken up by the window
            // yet, so commands wait until the server reports it.
            ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
        }
    }
    // The world of a window of its own, as the fixture gives each test: the
    // roads before may have been the partner's.
    void fresh_environment()
    {
        // Anything a road stores is wiped here, so a setting the next window should find has to be
        // stored after this call. The themes road does so between this and make_window.
        const auto settings = store();
        settings->clear();
        settings->sync();
        vel::reset_main_window_environment();
        vel::main_window_environment().remote_port = 0;
        // Drops the photo or the remote switch that an earlier road passed on the command line.
        set_arguments({"veltrim"});
        zev::named_parameter<bool>::erase("in_remote_mode");
    }
    // A stored setting the next window starts from.
    static void store_setting(const QString& key, const QVariant& value) { store()->setValue(key, value); }
    // A window whose masks are asked of the stand-in service; false when
    // the service did not start or the window did not reach it.
    bool open_window_on_standin()
    {
        fresh_environment();
        standin = std::make_unique<test_support::standin_process>(QStringList{"CarSegNet", "CarShadowGenNet"});
        if (!standin->started())
            return false;
        const QString config_path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                        .filePath("Kestrune/veltrim.json");
        QFile file(config_path);
        if (!QDir().mkpath(QFileInfo(config_path).path()) || !file.open(QIODevice::WriteOnly))
            return false;
        const QJsonObject ports{{"CarSegNet", standin->port("CarSegNet")},
                                {"CarShadowGenNet", standin->port("CarShadowGenNet")}};
        const QJsonObject ml{{"connection_string", "direct://127.0.0.1/CarBackgroundRemovalWithShadowGen"},
                             {"network_ports", ports}};
        file.write(QJsonDocument(QJsonObject{{"ml", ml}}).toJson());
        file.close();
        window = make_window();
        QFile::remove(config_path);
        // prepare_window is not used here: it would replace the mask requests with ones that do
        // nothing, and this window is meant to send them. So the output folder is set by hand.
        vel::rooms(*window).editing.set_output_folder(photos + "/out/");
        // The service may not exist yet on the first looks, hence the test for null before it is
        // asked. qWaitFor keeps the event loop running, and after 20 seconds without a service the
        // result is false.
        return QTest::qWaitFor([this] { return vel::rooms(*window).ml.service() && vel::rooms(*window).ml.service()->isAvailable(); }, 20000);
    }
    // What every window of the roads is given: no requests to the mask
    // service, outputs into the road's folder.
    void prepare_window()
    {
        // The request does nothing and the question before a save is answered yes at once, so a
        // save goes on without a mask service. The output folder is the one expect_outputs counts
        // in.
        vel::rooms(*window).ai.mask_request = [] {};
        vel::rooms(*window).ai.mask_for_save = [] { return true; };
        vel::rooms(*window).editing.set_output_folder(photos + "/out/");
    }
    void close_window()
    {
        refuse_watches(false);
        partner.close();
        window.reset();
        standin.reset();
    }

    // A PNG photo in the road's folder; its path.
    QString write_photo(const QString& name, QColor colour = QColor(200, 50, 50))
    {
        // The format is given explicitly, so the bytes are PNG whatever the name ends in. A failed
        // write is reported without stopping the road, and the path is returned all the same.
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(colour);
        const QString file = photos + QLatin1Char('/') + name;
        EXPECT_TRUE(photo.save(file, "PNG")) << file.toStdString();
        return file;
    }
    QString photo(const QString& name) const { return photos + QLatin1Char('/') + name; }

    // Opens the photo as the user does, its side file read.
    void load(const QString& name)
    {
        // Stands by to answer message boxes that come up during the load, so that none waits for a
        // person.
        zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
        vel::rooms(*window).browser.load_photo(photo(name), vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo(name));
    }
    // Marks the open photo's brush edited.
    void edit_brush()
    {
        // The value 250 is looked for again by the road with edits kept at a stop, which must
        // change with it.
        test_support::paint_brush(vel::rooms(*window).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    }

    // Sends a command; the value of its reply.
    std::optional<QVariant> command(const QString& name, const QByteArray& arguments)
    {
        // Writes the command under a fresh id and reads frames until the reply with that id comes.
        // Frames of another kind or id, such as messages the window sends unasked, are passed
        // over, but 20 at most, so a window that talks without answering cannot hold the test up.
        const qint32 id = ++last_id;
        partner.write(wire::command_frame(id, name, arguments));
        for (int frames = 0; frames < 20; ++frames)
        {
            const auto frame = partner.next_frame();
            if (!frame)
                return std::nullopt;
            if (frame->kind == "<" && frame->id == id)
            {
                // A reply that cannot be decoded counts as no answer: answered becomes false and
                // the text empty.
                const std::optional<QVariant> reply = wire::decode_reply(frame->payload);
                answered = reply.has_value();
                answer = reply ? reply->toString() : QString();
                return reply;
            }
        }
        return std::nullopt;
    }
    void wait_until_idle()
    {
        // The event loop runs during the wait, so the save goes on and its calls are still made in
        // the watched part of the road. One minute is the limit for a folder of three small
        // photos.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !vel::rooms(*window).remote.is_busy_saving(); }, 60000));
    }

    // The value TearDown hands back when SetUp skipped before reading the real one.
    bool paths_aside_before = true;
    QString root;
    QString log;
    // The folder of the road being run, a numbered folder under root. It has to be set before the
    // road's set-up, which writes the photos and names the output folder from it.
    QString photos;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<test_support::standin_process> standin;
    wire::test_client partner;
    // Counts on across the roads, so the first command has id 1 and no id comes twice in a run.
    qint32 last_id = 0;
    // Whether the partner's last command was answered, and the text of the answer.
    bool answered = false;
    QString answer;
    // The folder a file dialog of the road started in.
    QString asked_folder;

    // Checks of a road's end.
    void expect_shown(const QString& name)
    {
        // Stops before the window is used below, for a road that never made one or has closed it.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(vel::rooms(*window).editing.photo_path(), photo(name));
        EXPECT_FALSE(vel::rooms(*window).pipeline.image_input.empty());
    }
    void expect_file(const QString& name, bool there = true)
    {
        EXPECT_EQ(QFileInfo::exists(photo(name)), there) << name.toStdString();
    }
    void expect_outputs(int count)
    {
        // A folder that was never made lists as empty, so a save that wrote nothing shows up as 0
        // against the expected count.
        EXPECT_EQ(QDir(photo("out")).entryList(QDir::Files).size(), count) << "outputs written";
    }
    void expect_answered_without_error()
    {
        // A refusal also arrives as a proper reply, its text beginning with "ERROR", so being
        // answered is not enough.
        EXPECT_TRUE(answered);
        EXPECT_FALSE(answer.startsWith(QLatin1String("ERROR"))) << answer.toStdString();
    }
};

const QKeySequence save_key(Qt::CTRL + Qt::Key_S);

struct thread_road
{
    // Shown with each failure of the road through SCOPED_TRACE.
    const char* name;
    // Before the watch: the window and what the road starts from.
    std::function<void(WindowRoads&)> set_up;
    // Watched: the road itself.
    std::function<void(WindowRoads&)> act;
    // After the watch: the road reached its end (a road that did nothing
    // would be clean).
    std::function<void(WindowRoads&)> done;
    // The files (of pending_files) still making calls on the window's
    // thread on this road: their calls are expected, every other call fails
    // the road, and so does a file named here that made none.
    std::vector<const char*> pending;
};

// Builds the list that the test runs in order. The shared set-ups are captured by copy throughout,
// because the roads are called after this function has returned and its locals are gone.
std::vector<thread_road> window_roads()
{
    const auto three_photos = [](WindowRoads& t) {
        for (const char* name : {"a.png", "b.png", "c.png"})
            t.write_photo(name);
    };
    // The photo opened is the middle one of three, so there is one to step to on both sides: c.png
    // next, a.png before.
    const auto user_at_b = [three_photos](WindowRoads& t) {
        three_photos(t);
        t.open_window(false);
        t.load("b.png");
    };
    const auto partner_at_b = [three_photos](WindowRoads& t) {
        three_photos(t);
        t.open_window(true);
        t.load("b.png");
    };
    return {
        {"a photo named on the command line",
         [three_photos](WindowRoads& t) {
             three_photos(t);
             t.fresh_environment();
             // Set after fresh_environment, which puts the plain arguments back, and before the
             // window is made in the watched part.
             t.set_arguments({"veltrim", t.photo("b.png")});
         },
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Ok});
             // Making the window is part of this road, since the photo is opened from the start.
             // The load may finish later, so the road waits for the path to change while still
             // watched.
             t.window = t.make_window();
             EXPECT_TRUE(QTest::qWaitFor([&t] { return vel::rooms(*t.window).editing.photo_path() == t.photo("b.png"); }, 20000));
         },
         [](WindowRoads& t) { t.expect_shown("b.png"); },
         {}},
        {"Open Photo",
         [three_photos](WindowRoads& t) {
             three_photos(t);
             t.open_window(false);
         },
         [](WindowRoads& t) {
             zev::dialog_recorder dialogs({{{t.photo("b.png")}}});
             zev::message_box_recorder boxes({QMessageBox::Ok});
             vel::rooms(*t.window).browser.open_photo();
         },
         [](WindowRoads& t) { t.expect_shown("b.png"); },
         {}},
        {"the partner's LoadFiles",
         [three_photos](WindowRoads& t) {
             three_photos(t);
             t.open_window(true);
         },
         [](WindowRoads& t) {
             t.command("LoadFiles", wire::map_variant({{"Photo", wire::string_variant(t.photo("b.png"))}}));
         },
         [](WindowRoads& t) {
             t.expect_shown("b.png");
             t.expect_answered_without_error();
         },
         {}},
        {"the next photo", user_at_b, [](WindowRoads& t) { click_next_photo(*t.window); },
         [](WindowRoads& t) { t.expect_shown("c.png"); },
         {}},
        {"the previous photo", user_at_b, [](WindowRoads& t) { click_previous_photo(*t.window); },
         [](WindowRoads& t) { t.expect_shown("a.png"); },
         {}},
        {"a tile of the strip", user_at_b,
         [](WindowRoads& t) { vel::rooms(*t.window).browser.open_photo_from_strip(t.photo("c.png")); },
         [](WindowRoads& t) { t.expect_shown("c.png"); },
         {}},
        {"leaving a photo with edits",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             t.edit_brush();
         },
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
             click_next_photo(*t.window);
         },
         [](WindowRoads& t) {
             t.expect_shown("c.png");
             t.expect_file("b.brush");
         },
         {}},
        {"closing the window with edits",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             t.edit_brush();
         },
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
             t.window->close();
             // Destroyed inside the watched part, so that the calls made while the window is taken
             // down count as well. The check at the end can then look only at files.
             t.window.reset();
         },
         [](WindowRoads& t) { t.expect_file("b.brush"); },
         {}},
        {"Ctrl+S",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             t.edit_brush();
         },
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
             press(*t.window, save_key);
         },
         [](WindowRoads& t) {
             t.expect_file("b.brush");
             t.expect_outputs(1);
         },
         {}},
        {"Save As", user_at_b,
         [](WindowRoads& t) {
             zev::dialog_recorder dialogs({{{t.photo("named.png")}}});
             zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
             vel::rooms(*t.window).outputs.save_single(true);
         },
         [](WindowRoads& t) {
             // The name is matched as "named*", so the check does not depend on the suffix the
             // output is written with. The dialog's answer puts it beside the photos and not in
             // "out".
             EXPECT_EQ(QDir(t.photos).entryList({"named*"}, QDir::Files).size(), 1) << "the output written";
         },
         {}},
        {"the window's folder save", user_at_b,
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
             t.window->slot_save_folder();
             // The save goes on in the event loop after the slot returns; without the wait the
             // watch would end before most of its file calls were made.
             t.wait_until_idle();
         },
         [](WindowRoads& t) {
             // One output for each of the three photos. The side files looked for are those of a
             // and c, the photos that were not open when the save began.
             t.expect_outputs(3);
             t.expect_file("a.brush");
             t.expect_file("c.brush");
         },
         {}},
        {"the partner's ExportAllInFolder", partner_at_b,
         [](WindowRoads& t) {
             t.command("DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}}));
             t.wait_until_idle();
         },
         [](WindowRoads& t) {
             t.expect_outputs(3);
             t.expect_file("a.brush");
             t.expect_file("c.brush");
         },
         {}},
        {"the partner's SaveBrush",
         [partner_at_b](WindowRoads& t) {
             partner_at_b(t);
             t.edit_brush();
         },
         [](WindowRoads& t) { t.command("SaveBrush", wire::map_variant({})); },
         [](WindowRoads& t) {
             t.expect_answered_without_error();
             t.expect_file("b.brush");
         },
         {}},
        {"the partner's SaveBrush to a named file", partner_at_b,
         [](WindowRoads& t) {
             t.command("SaveBrush", wire::map_variant({{"FileName", wire::string_variant(t.photo("kept.brush"))}}));
         },
         [](WindowRoads& t) {
             t.expect_answered_without_error();
             t.expect_file("kept.brush");
         },
         {}},
        {"the partner's LoadBrush",
         [partner_at_b](WindowRoads& t) {
             partner_at_b(t);
             t.edit_brush();
             // Written before the watch starts, so that what is recorded belongs to the loading
             // alone.
             t.command("SaveBrush", wire::map_variant({{"FileName", wire::string_variant(t.photo("kept.brush"))}}));
         },
         [](WindowRoads& t) {
             t.command("LoadBrush", wire::map_variant({{"Filename", wire::string_variant(t.photo("kept.brush"))}}));
         },
         [](WindowRoads& t) { t.expect_answered_without_error(); },
         {}},
        {"the partner's ExportLocation", partner_at_b,
         [](WindowRoads& t) {
             // The path is sent without a slash at its end and expected back with one. The folder
             // does not exist beforehand.
             t.command("SetPath", wire::map_variant({{"Name", wire::string_variant("ExportLocation")},
                                                     {"Value", wire::string_variant(t.photo("elsewhere"))}}));
         },
         [](WindowRoads& t) { EXPECT_EQ(vel::rooms(*t.window).editing.output_folder(), t.photo("elsewhere") + "/"); },
         {}},
        {"removing a photo", user_at_b,
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
             click_delete_photo(*t.window);
         },
         [](WindowRoads& t) {
             t.expect_file("b.png", false);
             // With b.png removed, the photo after it is shown.
             t.expect_shown("c.png");
         },
         {}},
        {"Reset",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             t.edit_brush();
             zev::message_box_recorder boxes({QMessageBox::Ok});
             // Without a side file on disk the check that Reset removes it would hold even if
             // Reset did nothing.
             vel::rooms(*t.window).side_files.save_brush(QString(), true);
         },
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Ok});
             click_reset_all(*t.window);
         },
         [](WindowRoads& t) { t.expect_file("b.brush", false); },
         {}},
        {"a lookup table",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             QFile cube(t.photo("look.cube"));
             ASSERT_TRUE(cube.open(QIODevice::WriteOnly));
             // The file is closed, and so written out, when cube goes out of scope at the end of
             // the set-up, before the road reads it.
             cube.write(test_support::inverting_cube());
         },
         [](WindowRoads& t) {
             zev::dialog_recorder dialogs({{{t.photo("look.cube")}}});
             zev::message_box_recorder boxes({QMessageBox::Ok});
             vel::rooms(*t.window).photo.open_lut();
         },
         [](WindowRoads& t) { EXPECT_EQ(vel::rooms(*t.window).editing.edits().lut_path, t.photo("look.cube")); },
         {}},
        {"a background image",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             t.write_photo("sky.png", QColor(30, 30, 220));
         },
         [](WindowRoads& t) {
             zev::dialog_recorder dialogs({{{t.photo("sky.png")}}});
             zev::message_box_recorder boxes({QMessageBox::Ok});
             vel::rooms(*t.window).browser.open_background();
         },
         [](WindowRoads& t) { EXPECT_EQ(vel::rooms(*t.window).editing.edits().background_path, t.photo("sky.png")); },
         {}},
        {"a photo back from the buffer",
         [three_photos](WindowRoads& t) {
             three_photos(t);
             t.open_window(false);
             // Room for 1 GiB, set before b.png is loaded. Leaving b.png for c.png then lets it
             // stay in the buffer, and the watched step goes back to it.
             vel::rooms(*t.window).images_buffer.byte_budget = qint64(1) << 30;
             t.load("b.png");
             click_next_photo(*t.window);
         },
         [](WindowRoads& t) { click_previous_photo(*t.window); },
         [](WindowRoads& t) { t.expect_shown("b.png"); },
         {}},
        {"the output folder's dialog",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             ASSERT_TRUE(QDir().mkpath(t.photo("chosen")));
         },
         [](WindowRoads& t) {
             zev::dialog_recorder dialogs({{{t.photo("chosen")}}});
             zev::message_box_recorder boxes({QMessageBox::Ok});
             vel::rooms(*t.window).saving.choose_output_folder();
         },
         [](WindowRoads& t) { EXPECT_TRUE(vel::rooms(*t.window).editing.output_folder().startsWith(t.photo("chosen"))); },
         {}},
        {"the partner's RefreshNewcomer", partner_at_b,
         [](WindowRoads& t) {
             t.command("DoAction", wire::map_variant({{"Name", wire::string_variant("RefreshNewcomer")}}));
         },
         [](WindowRoads& t) { t.expect_answered_without_error(); },
         {}},
        {"the partner's SaveBeforeFolderChange",
         [partner_at_b](WindowRoads& t) {
             partner_at_b(t);
             t.edit_brush();
         },
         [](WindowRoads& t) { t.command("SaveBeforeFolderChange", wire::map_variant({})); },
         [](WindowRoads& t) { t.expect_answered_without_error(); },
         {}},
        {"Calculate All in Folder",
         [three_photos](WindowRoads& t) {
             three_photos(t);
             // The set-up ends here if the service is not there; the next line needs the window.
             ASSERT_TRUE(t.open_window_on_standin());
             t.load("b.png");
         },
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Ok});
             widgets_of(vel::rooms(*t.window).mask).b_calculate_all_in_folder().click();
             // The run is over when the flag drops. Should the click start no run, the wait ends
             // at once, and it is the count of side files below that fails: three photos in a row
             // mean that two are left on the way.
             EXPECT_TRUE(QTest::qWaitFor([&t] { return !vel::rooms(*t.window).pipeline.folder_run_active; }, 60000));
         },
         [](WindowRoads& t) {
             EXPECT_FALSE(vel::rooms(*t.window).pipeline.folder_run_active);
             // Each photo left on the way has its side file.
             EXPECT_GE(QDir(t.photos).entryList({"*.brush"}, QDir::Files).size(), 2);
         },
         {}},
        {"a photo of a folder that cannot be watched",
         [three_photos](WindowRoads& t) {
             three_photos(t);
             t.open_window(false);
             // Turned on after the window is open and before the photo is loaded, so that the
             // refusal meets the load.
             refuse_watches(true);
         },
         [](WindowRoads& t) { t.load("b.png"); },
         [](WindowRoads& t) {
             refuse_watches(false);
             t.expect_shown("b.png");
         },
         {}},
        {"a photo with edits kept at a stop",
         [three_photos](WindowRoads& t) {
             // Edits an earlier road or run left behind would be mistaken for this road's: the
             // set-up checks below that the folder is not empty.
             vel::forget_edits_outside_side_file();
             QDir(vel::recovered_edits_folder()).removeRecursively();
             three_photos(t);
             t.open_window(false);
             // A stop would otherwise quit the test program itself. Set after open_window, which
             // resets the environment, and undone by the second open_window below for the same
             // reason.
             vel::main_window_environment().quit_application = [] {};
             vel::rooms(*t.window).browser.load_photo(t.photo("b.png"), vel::photo_load::with_brush);
             // The side file is written first and the brush changed after it, so that the open
             // edits differ from what the file holds when the stop comes.
             ASSERT_TRUE(vel::rooms(*t.window).side_files.save_brush(QString(), true));
             t.edit_brush();
             // The side file cannot take them: the stop keeps them aside.
             const QString photos = t.photos;
             const zev::tag_writer before = zev::set_tag_writer([photos](const QString& path, const exif_tag_map& tags) {
                 // Refuses writes into the photo folder and hands all others to exiftool, so the
                 // side file fails while a file elsewhere can still be written.
                 return path.startsWith(photos + "/") ? false : zev::exiftool::write_tags(path, tags);
             });
             t.window->show();
             t.window->close_on_stop(SIGTERM);
             t.window.reset();
             // Put back before the second window is made, so that only the stop meets the refusal.
             zev::set_tag_writer(before);
             ASSERT_FALSE(QDir(vel::recovered_edits_folder()).isEmpty()) << "edits kept aside";
             t.open_window(false);
         },
         [](WindowRoads& t) {
             zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
             // The first window is gone, so edits that turn up here can come only from what was
             // kept aside. The side file written earlier does not have the 250 checked below.
             vel::rooms(*t.window).browser.load_photo(t.photo("b.png"), vel::photo_load::with_brush);
         },
         [](WindowRoads& t) {
             t.expect_shown("b.png");
             EXPECT_EQ(vel::rooms(*t.window).pipeline.document.brush().impl.data[0][0], 250)
                 << "the kept edits were taken up";
             vel::forget_edits_outside_side_file();
         },
         {}},
        {"themes restored at start and Update Theme with a theme image in the watched folder",
         [](WindowRoads& t) {
             t.write_photo("theme.png");
             t.write_photo("other.png", QColor(30, 30, 220));
             // open_window is not used, as it would clear the store and make the window in one go;
             // the theme has to be stored between the two. The setting is a JSON text, a list with
             // one theme and no lookup table.
             t.fresh_environment();
             const QJsonObject theme{{"background", t.photo("theme.png")}, {"lut", ""}};
             t.store_setting("themes", QString::fromUtf8(QJsonDocument(QJsonArray{theme}).toJson()));
         },
         [](WindowRoads& t) {
             t.window = t.make_window();
             t.prepare_window();
             // The previews are read beside the window, so the tile's picture is looked at only
             // after that has ended.
             EXPECT_TRUE(QTest::qWaitFor([&t] { return !vel::rooms(*t.window).themes.reading_previews(); }, 20000));
             ASSERT_EQ(theme_tiles(*t.window).size(), 1u);
             widget_theme* tile = theme_tiles(*t.window).front();
             // Red is the colour of theme.png and blue that of other.png, so the same pixel tells
             // which image a preview was made from, here and after the update.
             EXPECT_EQ(tile->preview.pixel(30, 20), QColor(200, 50, 50).rgb()) << "the restored preview";
             vel::rooms(*t.window).editing.set_edit(&vel::photo_edits::background_path, t.photo("other.png"));
             widgets_of(*tile).b_update().click();
         },
         [](WindowRoads& t) {
             ASSERT_EQ(theme_tiles(*t.window).size(), 1u);
             widget_theme* tile = theme_tiles(*t.window).front();
             EXPECT_EQ(tile->background_path, t.photo("other.png"));
             EXPECT_EQ(tile->preview.pixel(30, 20), QColor(30, 30, 220).rgb()) << "the updated preview";
         },
         {}},
        {"Open Fallback Brush in the settings, starting in the watched folder",
         [](WindowRoads& t) {
             t.open_window(false);
             // Stored after open_window, which clears the store.
             t.store_setting("path_photo", t.photos);
         },
         [](WindowRoads& t) {
             // Runs in place of the user when the settings dialog opens: it clicks the button, the
             // file dialog is answered with a name, and the folder it started in is kept for the
             // check. Rejecting the dialog ends it without accepting the settings.
             const auto before = vel_dialog_settings::set_responder([&t](vel_dialog_settings& dialog) {
                 zev::dialog_recorder dialogs({{{t.photo("fallback.brush")}}});
                 dialog.button_open_fallback_brush->click();
                 // An EXPECT with a test before the access, since ASSERT returns nothing and
                 // cannot stand in a function that returns an int.
                 EXPECT_EQ(dialogs.requests.size(), 1u);
                 if (!dialogs.requests.empty())
                     t.asked_folder = dialogs.requests[0].directory;
                 return int(QDialog::Rejected);
             });
             t.window->run_settings_dialog();
             vel_dialog_settings::set_responder(before);
         },
         [](WindowRoads& t) { EXPECT_EQ(t.asked_folder, t.photos + "/") << "the dialog starts in the photo folder"; },
         {}},
        {"a newcomer",
         [user_at_b](WindowRoads& t) {
             user_at_b(t);
             vel::rooms(*t.window).editing.set_edit(&vel::photo_edits::detect_newcomer, true);
             vel::rooms(*t.window).newcomers.newcomer_quiet_ms = 0;
             // The first look at the folder has to be over before d.png is written, or the new
             // photo could be taken for one that was there from the start.
             EXPECT_TRUE(QTest::qWaitFor([&t] { return !vel::rooms(*t.window).newcomers.folder_look_unanswered(); }, 10000));
         },
         [](WindowRoads& t) {
             // Written by another thread, as another program would.
             std::thread([&t] { t.write_photo("d.png", QColor(30, 220, 30)); }).join();
             zev::message_box_recorder boxes({QMessageBox::Ok});
             EXPECT_TRUE(QTest::qWaitFor([&t] { return vel::rooms(*t.window).editing.photo_path() == t.photo("d.png"); }, 20000));
             // Calls the timer's slot by hand and waits for the look it may start, so that those
             // file calls fall inside the watched part too.
             t.window->qtimer_every_half_second();
             EXPECT_TRUE(QTest::qWaitFor([&t] { return !vel::rooms(*t.window).newcomers.folder_look_unanswered(); }, 10000));
         },
         [](WindowRoads& t) { t.expect_shown("d.png"); },
         {}},
    };
}

}  // namespace

TEST_F(WindowRoads, NoRoadMakesAFileCallOnTheWindowsThread)
{
    const arm_call arm = shim_arm();
    qint64 offset = QFileInfo(log).size();
    int index = 0;
    for (const thread_road& r : window_roads())
    {
        SCOPED_TRACE(r.name);
        // A folder of its own for each road, root/1, root/2 and so on, so that the counts of files
        // at a road's end include nothing from the roads before.
        photos = root + QStringLiteral("/%1").arg(++index);
        ASSERT_TRUE(QDir().mkpath(photos));
        r.set_up(*this);
        // True after a fatal failure anywhere in the test so far, so one in an earlier road's act
        // or done also ends the run here, once the next road has been set up.
        if (HasFatalFailure())
            return;
        // Skips whatever is in the log by now. If the log has 1200 bytes here, the records of this
        // road start at byte 1200.
        offset = QFileInfo(log).size();
        // The watch spans the road's act and nothing else. An ASSERT that fails inside act leaves
        // just that function, so the watch is still ended below.
        arm(1);
        r.act(*this);
        arm(0);
        const std::vector<file_call> calls = read_calls(log, offset);
        // Comes after the watch has ended, because the checks look at the photo folder from this
        // very thread.
        r.done(*this);
        close_window();

        // The same call from the same place once, with how often it came.
        struct distinct_call
        {
            // Holds name, path and frames, so equal texts have the same pending file, and it is
            // enough to work that out for the first of them.
            QString text;
            QString pending;
            int times = 0;
        };
        std::vector<distinct_call> distinct;
        for (const file_call& call : calls)
        {
            const QStringList where = made_in(program_frames(call));
            const QString text = described(call, where, root);
            auto same = std::find_if(distinct.begin(), distinct.end(), [&text](const auto& d) { return d.text == text; });
            if (same == distinct.end())
                distinct.push_back({text, pending_file_of(where, r.pending), 1});
            else
                ++same->times;
        }
        QStringList unexpected;
        std::set<QString> pending_seen;
        for (const distinct_call& d : distinct)
        {
            if (!d.pending.isEmpty())
            {
                pending_seen.insert(d.pending);
                continue;
            }
            // Three equal calls give one entry with "(3 times)" under it. The number in the
            // failure message therefore counts different calls, not all calls made.
            unexpected << (d.times == 1 ? d.text : d.text + QStringLiteral("\n      (%1 times)").arg(d.times));
        }
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.size() << " calls on the window's thread:\n    "
                                          << unexpected.join(QStringLiteral("\n    ")).toStdString();
        // The set holds a name once however many calls it had, so the count is 1 or 0, and 0 means
        // that the entry in the road's list has become stale.
        for (const char* file : r.pending)
            EXPECT_EQ(pending_seen.count(QString::fromUtf8(file)), 1u)
                << file << " makes no call on the window's thread on this road any more: take it off the road's "
                << "pending files";
    }
}

// Runs the roads in a fresh copy of this program with the shim preloaded.
TEST(WindowThreadFileCalls, NoRoadOfTheUserOrThePartnerTouchesThePhotosFromTheWindowsThread)
{
    // The log has a folder of its own, so that writing it is not a call under the watched one.
    // Both folders are removed when this test ends, which is after the child has finished.
    QTemporaryDir watched;
    QTemporaryDir records;
    const QString log = records.filePath(QStringLiteral("calls.log"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), test_support::preload_list(QStringLiteral(VELTRIM_FILE_CALL_SHIM)));
    environment.insert(QStringLiteral("VEL_WATCH_ROOT"), watched.path());
    environment.insert(QStringLiteral("VEL_WATCH_LOG"), log);
    // With the sharding variables inherited, the child could leave its one test to another shard
    // and run nothing; with GTEST_OUTPUT it could write over this run's report.
    for (const char* sharing : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
        environment.remove(QString::fromLatin1(sharing));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter spells out the fixture and test above and must follow if either is renamed. It
    // also keeps the child from running this test and starting a copy in turn.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WindowRoads.NoRoadMakesAFileCallOnTheWindowsThread")});
    // Ten minutes for all the roads together, several of which may wait up to a minute each.
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // The child's whole output is shown on failure, as the calls and their frames are printed
    // there; the merged channels bring its error output along.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is 0 as well when the test was skipped or the filter matched none, as with a
    // shim that did not load. One test passed is the proof that the roads were really run.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test")));
}
