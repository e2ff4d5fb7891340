/*
 * Runs the handlers of the remote commands against a window that merely records, and compares the
 * recorded calls, the replies, the log and standard error. Most tests call a handler directly with
 * a map of arguments; the later ones register the handlers with a server and send frames from a
 * test client, which brings in waiting and the order of replies. Fields of the recording window
 * choose its state and its failures, and its hooks let a test act in the middle of a load or save.
 * Folder-wide saving and quitting reach the window through the event loop, so a test has to let
 * events run before it looks for them.
 */
#include "src/window/remote_commands.h"

#include <functional>
#include <iostream>
#include <sstream>

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "src/window/remote_command_target.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/ipc/ipc_v2_response.h"
#include "toolkit/ipc/ipc_v2_server.h"
#include "wire_fixture.h"

// Readable failures for the call lists.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{
// A window that records what the commands ask of it.
class recording_window : public vel::remote_command_target
{
public:
    // Records first, then runs the hook, then gives the failure text. A hook can therefore count
    // on the call being in the list, and a text it sets is still the one returned.
    QString load_photo(const QString& path) override
    {
        record("load_photo " + path);
        if (on_load_photo)
            on_load_photo();
        return load_failure;
    }
    void update_thumbnails() override { record("update_thumbnails"); }
    void refresh_known_files() override { record("refresh_known_files"); }
    bool has_photo() const override { return photo; }
    // The quotes keep an empty path visible in the list, as "remote_brush_file ''".
    void set_remote_brush_file(const QString& path) override { record("remote_brush_file '" + path + "'"); }
    // A truth value is written as a number, so the expected lists say 0 or 1.
    void set_force_keep_brush(bool keep) override { record(QString("force_keep_brush %1").arg(keep)); }
    QString load_brush(const QString& path) override
    {
        record("load_brush " + path);
        return brush_load_failure;
    }
    QString save_brush(const QString& path, bool pack_planes) override
    {
        record(QString("save_brush '%1' %2").arg(path).arg(pack_planes));
        if (on_save_brush)
            on_save_brush();
        return save_brush_refusal;
    }
    // A fixed name, which the refusal of a save without a file name has to quote.
    QString own_brush_side_file() const override { return "/photo.brush"; }
    QSize working_photo_size() const override { return working_size; }
    QSize brush_plane_size() const override { return brush_size; }
    void scale_brush_plane(const QSize& size) override
    {
        record(QString("scale_brush_plane %1x%2").arg(size.width()).arg(size.height()));
    }
    void update_images() override { record("update_images"); }
    void set_export_location(const QString& folder) override { record("export_location " + folder); }
    QString save_single() override
    {
        record("save_single");
        return save_failure;
    }
    void save_folder() override
    {
        record("save_folder");
        if (on_save_folder)
            on_save_folder();
    }
    bool is_busy_saving() const override { return busy_saving; }
    bool is_busy_newcomer_queue() const override { return busy_newcomers; }
    bool auto_save_only_when_loading() const override { return only_when_loading; }
    bool is_auto_save_checked() const override { return auto_save; }
    // Changes the state as well as recording it, so that a later question about the box sees what
    // the command did.
    void set_auto_save_checked(bool checked) override
    {
        record(QString("auto_save %1").arg(checked));
        auto_save = checked;
    }
    void set_auto_calculate_checked(bool checked) override { record(QString("auto_calculate %1").arg(checked)); }
    void set_ignore_orientation_checked(bool checked) override
    {
        record(QString("ignore_orientation %1").arg(checked));
    }
    void activate_window() override { record("activate_window"); }
    void close_window() override { record("close_window"); }
    void quit_application() override { record("quit_application"); }

    // The calls in the order they came. Whole lists are compared, so an extra call or a changed
    // order fails a test; a test with several rows clears it between them.
    QStringList calls;
    // The state to start from: a photo is open, nothing is checked and nothing is running.
    bool photo = true;
    bool auto_save = false;
    bool only_when_loading = false;
    bool busy_saving = false;
    bool busy_newcomers = false;
    QSize working_size;
    QSize brush_size;
    QString save_brush_refusal;
    QString brush_load_failure;
    // Why the next loads fail or what they left unsaved; empty: they succeed.
    QString load_failure;
    QString save_failure;
    // The hooks stand for the work an operation does and may be left empty. Each runs inside the
    // call that the command made, after it was recorded.
    std::function<void()> on_load_photo;
    std::function<void()> on_save_folder;
    std::function<void()> on_save_brush;

private:
    void record(const QString& call) { calls << call; }
};

// Collects what the handlers write to standard error.
class error_capture
{
public:
    // The buffer must be declared before the saved pointer, since it has to exist when this
    // initialiser hands it to the stream.
    error_capture() : previous(std::cerr.rdbuf(text.rdbuf())) {}
    // Takes the stream off the buffer before the buffer is destroyed; later output would otherwise
    // go to memory that is gone.
    ~error_capture() { std::cerr.rdbuf(previous); }
    QString captured() const { return QString::fromStdString(text.str()); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

// A flag that nobody has set reads as false, which is also what the fixture's erasing brings
// about.
bool remote_flag(const char* name)
{
    return zev::named_parameter<bool>::get(name, false);
}

class RemoteCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flags are kept by name outside the command object, so a test that switches a mode on
        // would otherwise leave it on for the next one.
        zev::named_parameter<bool>::erase("remote_auto_mode");
        zev::named_parameter<bool>::erase("remote_auto_ai_mode");
    }

    // Runs several rounds because handling one event may queue another, which a single round could
    // leave waiting.
    static void drain_events()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before the commands, which are built on it, so it exists first and is destroyed
    // last.
    recording_window window;
    vel::remote_commands commands{window};
};
}  // namespace

TEST_F(RemoteCommands, DoActionRunsTheNamedAction)
{
    // The calls must match exactly. An empty log text is not looked for, whereas an empty error
    // text demands that nothing reached standard error.
    struct row
    {
        QVariantMap arguments;
        QStringList calls;
        QString log;
        QString error;
    };
    // Names and keys count in their exact case: "enableautomode" is an unknown action, and a map
    // with "name" has no action at all. "IgnoreOrientation" without "Enabled" switches the option
    // off.
    const QList<row> rows{
        {{{"Name", "ActivateWindow"}}, {"activate_window"}, "IPC: ActivateWindow called", ""},
        {{{"Name", "RefreshNewcomer"}}, {"refresh_known_files", "update_thumbnails"}, "IPC: RefreshNewcomer called", ""},
        {{{"Name", "EnableAutoAIMode"}}, {"auto_calculate 1"}, "IPC: EnableAutoAIMode called", ""},
        {{{"Name", "DisableAutoAIMode"}}, {"auto_calculate 0"}, "IPC: DisableAutoAIMode called", ""},
        {{{"Name", "EnableAutoMode"}}, {"auto_save 1"}, "IPC: EnableAutoMode called", ""},
        {{{"Name", "DisableAutoMode"}}, {"auto_save 0"}, "IPC: DisableAutoMode called", ""},
        {{{"Name", "IgnoreOrientation"}}, {"ignore_orientation 0"}, "IPC: IgnoreOrientation(0) called", ""},
        {{{"Name", "IgnoreOrientation"}, {"Enabled", true}}, {"ignore_orientation 1"},
         "IPC: IgnoreOrientation(1) called", ""},
        {{{"Name", "enableautomode"}}, {}, "",
         "Unknown action for DoAction IPC Call: \"enableautomode\"\n"},
        {{{"name", "EnableAutoMode"}}, {}, "void MainWindow::ipc_do_action(const IPCFunctionArgsType&): "
                                           "Invalid IPC message format. Does not contain \"Name\" key", ""},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(qPrintable(case_row.arguments.keys().join(",") + " " +
                                case_row.arguments.value("Name", case_row.arguments.value("name")).toString()));
        window.calls.clear();
        wire::message_capture capture;
        error_capture errors;
        commands.ipc_do_action(case_row.arguments);
        EXPECT_EQ(window.calls, case_row.calls);
        // Expected in every row, so even a message without a usable name leaves a trace of having
        // arrived.
        EXPECT_TRUE(capture.contains("void MainWindow::ipc_do_action(const IPCFunctionArgsType&) called"));
        if (!case_row.log.isEmpty()) {
            EXPECT_TRUE(capture.contains(case_row.log)) << qPrintable(capture.messages().join("\n"));
        }
        EXPECT_EQ(errors.captured(), case_row.error);
    }
}

// Two states are kept apart here: the mode the partner asked for, held in the named flags, and the
// check box in the window, which a user may change at will.
TEST_F(RemoteCommands, TheRemoteModesRecordThePartnersRequestsNotTheBoxes)
{
    commands.ipc_do_action({{"Name", "EnableAutoMode"}});
    commands.ipc_do_action({{"Name", "EnableAutoAIMode"}});
    EXPECT_TRUE(remote_flag("remote_auto_mode"));
    EXPECT_TRUE(remote_flag("remote_auto_ai_mode"));

    // The user clears "Auto Save" by hand afterwards.
    window.auto_save = false;
    EXPECT_EQ(commands.ipc_query({{"Value", "AutoModeActive"}}), QVariant(true));
    EXPECT_EQ(commands.ipc_query({{"Value", "AutoModeAIActive"}}), QVariant(true));
    // This answer follows the check box and not the partner's mode: the box is cleared, so no save
    // is needed although the mode is still on.
    EXPECT_EQ(commands.ipc_query({{"Value", "NeedsSaveBeforeFolderSwitch"}}), QVariant(false));

    commands.ipc_do_action({{"Name", "DisableAutoMode"}});
    EXPECT_EQ(commands.ipc_query({{"Value", "AutoModeActive"}}), QVariant(false));
}

// The folder-wide save is the partner's from the moment its command is
// taken: "IsBusy" is true while it waits for the event loop, through its
// start, and until the run has ended.
TEST_F(RemoteCommands, IsBusyFromTheTakenFolderSaveToTheEndOfItsRun)
{
    bool busy_inside_start = false;
    // The window does not report a save yet at this point, so an answer of true has to come from
    // what the commands themselves remember about the action they took.
    window.on_save_folder = [&] {
        // The run's start, before the run says it saves.
        busy_inside_start = commands.ipc_query({{"Value", "IsBusy"}}).toBool();
        window.busy_saving = true;
    };
    commands.ipc_do_action({{"Name", "ExportAllInFolder"}});
    // Asked before any event has run: the window has not been called, yet the partner must not
    // take it for idle.
    EXPECT_EQ(commands.ipc_query({{"Value", "IsBusy"}}), QVariant(true)) << "taken, not yet begun";
    drain_events();
    EXPECT_EQ(window.calls, QStringList{"save_folder"});
    EXPECT_TRUE(busy_inside_start);
    EXPECT_EQ(commands.ipc_query({{"Value", "IsBusy"}}), QVariant(true)) << "running";
    // No events are run after this, so the answer has to change with the window's state at once.
    window.busy_saving = false;
    EXPECT_EQ(commands.ipc_query({{"Value", "IsBusy"}}), QVariant(false)) << "ended";
}

TEST_F(RemoteCommands, DeferredActionsRunFromTheEventLoop)
{
    commands.ipc_do_action({{"Name", "ExportAllInFolder"}});
    // The handler returns before the save begins, which lets its reply go out ahead of a long run.
    EXPECT_TRUE(window.calls.isEmpty());
    drain_events();
    EXPECT_EQ(window.calls, QStringList{"save_folder"});

    window.calls.clear();
    // The quit may be answered while a folder-wide save runs: nothing queued
    // (another run) starts inside it.
    bool queued_ran = false;
    // Queued before the quit is asked for. If the handler ran an event loop of its own, this timer
    // would fire during the call and set the flag.
    QTimer::singleShot(0, [&queued_ran] { queued_ran = true; });
    commands.ipc_do_action({{"Name", "Quit"}});
    EXPECT_FALSE(queued_ran);
    EXPECT_TRUE(window.calls.isEmpty());
    // Waits for the two calls instead of running a fixed number of event rounds, so the test does
    // not depend on how many rounds the quit takes.
    ASSERT_TRUE(wire::wait_for([&] { return window.calls.size() == 2; }));
    EXPECT_EQ(window.calls, (QStringList{"close_window", "quit_application"}));
}

// The folder reaches the window ending in exactly one slash for both spellings: "/data/out" gains
// one and "/data/out/" stays as it is.
TEST_F(RemoteCommands, SetPathSetsTheExportLocationWithATrailingSlash)
{
    struct row
    {
        QVariantMap arguments;
        QStringList calls;
        QString log;
    };
    // The last row shows the order of the steps: the unknown name is reported with '/x/' for the
    // value '/x', so the slash is added before the name is looked at.
    const QList<row> rows{
        {{{"Name", "ExportLocation"}, {"Value", "/data/out"}}, {"export_location /data/out/"},
         "IPC: Setting export location"},
        {{{"Name", "ExportLocation"}, {"Value", "/data/out/"}}, {"export_location /data/out/"},
         "IPC: Setting export location"},
        {{{"Name", "ExportLocation"}}, {}, "Invalid IPC message format. Does not contain \"Name\" and \"Value\" keys"},
        {{{"Name", "exportlocation"}, {"Value", "/x"}}, {}, "Unknown path name 'exportlocation'. Value is '/x/'"},
    };
    for (const row& case_row : rows) {
        window.calls.clear();
        wire::message_capture capture;
        commands.ipc_set_path(case_row.arguments);
        EXPECT_EQ(window.calls, case_row.calls);
        EXPECT_TRUE(capture.contains(case_row.log)) << qPrintable(capture.messages().join("\n"));
        EXPECT_TRUE(capture.contains("void MainWindow::ipc_set_path(const QVariantMap&) called"));
    }
}

TEST_F(RemoteCommands, LoadFilesLoadsThePhotoThenRebuildsTheThumbnails)
{
    // An invalid value is the answer of success. The second key, "Mask", leads to no call on the
    // window.
    EXPECT_EQ(commands.ipc_load_files({{"Photo", "/photos/a.jpg"}, {"Mask", "/photos/a_mask.png"}}), QVariant());
    EXPECT_EQ(window.calls, (QStringList{"load_photo /photos/a.jpg", "update_thumbnails"}));

    // What the load left unsaved on the way is the answer.
    window.calls.clear();
    // A text from the load becomes the reply with "ERROR: " in front, and the log gets it as well.
    // It may tell of a result left unsaved on the way and not of the photo itself.
    window.load_failure = "Loading '/photos/a.jpg': /out/a_vt.png: not saved, it could not be written there.";
    wire::message_capture capture;
    EXPECT_EQ(commands.ipc_load_files({{"Photo", "/photos/a.jpg"}}),
              QVariant("ERROR: Loading '/photos/a.jpg': /out/a_vt.png: not saved, it could not be written there."));
    EXPECT_TRUE(capture.contains("/out/a_vt.png: not saved")) << qPrintable(capture.messages().join("\n"));
    // The thumbnails are rebuilt after a load that reported something, just as after a clean one.
    EXPECT_EQ(window.calls, (QStringList{"load_photo /photos/a.jpg", "update_thumbnails"}));

    // A photo that could not be loaded is answered with the reason.
    window.calls.clear();
    window.load_failure = "Couldn't open '/photos/b.jpg': Can't load /photos/b.jpg. It is not an image file that can "
                          "be decoded.";
    EXPECT_EQ(commands.ipc_load_files({{"Photo", "/photos/b.jpg"}}),
              QVariant("ERROR: Couldn't open '/photos/b.jpg': Can't load /photos/b.jpg. It is not an image file "
                       "that can be decoded."));
    EXPECT_EQ(window.calls, (QStringList{"load_photo /photos/b.jpg", "update_thumbnails"}));
    // Emptied so that the check below meets a window whose loads succeed; the missing key alone is
    // then what stops the command.
    window.load_failure.clear();

    window.calls.clear();
    error_capture errors;
    // With the key in another case there is no photo to load: neither the load nor the rebuilding
    // of the thumbnails may happen.
    commands.ipc_load_files({{"photo", "/photos/a.jpg"}});
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(errors.captured(), "void MainWindow::ipc_load_files(const QVariantMap&) Invalid IPC message format. "
                                 "Does not contain \"Photo\" key\n");
}

TEST_F(RemoteCommands, LoadBrushLoadsTheNamedFileAndFitsThePlane)
{
    // The two sizes are what the window will report after the load; they decide whether the plane
    // is scaled and whether the images are shown anew.
    struct row
    {
        const char* what;
        QVariantMap arguments;
        QSize working_size, brush_size;
        QStringList calls;
    };
    // The file and the keep flag are handed over before the load. A plane of 20x15 under a photo
    // of 40x30 is then scaled to 40x30; equal sizes skip that step. With 0x0, when no photo is
    // open, the command ends after the load. An empty file name is recorded, but nothing is
    // loaded.
    const QList<row> rows{
        {"no photo", {{"Filename", "/b.png"}}, {0, 0}, {0, 0}, {"remote_brush_file '/b.png'", "force_keep_brush 0",
                                                         "load_brush /b.png"}},
        {"plane of the photo's size", {{"Filename", "/b.png"}, {"ForceKeepBrush", true}}, {40, 30}, {40, 30},
         {"remote_brush_file '/b.png'", "force_keep_brush 1", "load_brush /b.png", "update_images"}},
        {"plane of another size", {{"Filename", "/b.png"}}, {40, 30}, {20, 15},
         {"remote_brush_file '/b.png'", "force_keep_brush 0", "load_brush /b.png", "scale_brush_plane 40x30",
          "update_images"}},
        {"empty file name", {{"Filename", ""}}, {40, 30}, {40, 30}, {"remote_brush_file ''"}},
        {"key in another case", {{"FileName", "/b.png"}}, {40, 30}, {40, 30}, {}},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(case_row.what);
        window.calls.clear();
        // Set before the command runs, because the handler reads both sizes during the call.
        window.working_size = case_row.working_size;
        window.brush_size = case_row.brush_size;
        commands.ipc_set_brush(case_row.arguments);
        EXPECT_EQ(window.calls, case_row.calls);
    }
}

TEST_F(RemoteCommands, LoadBrushAnswersAFailureWithAnError)
{
    window.working_size = {40, 30};
    window.brush_size = {40, 30};
    // Stands for a brush file that could not be read; the reply must carry this text unchanged
    // behind "ERROR: ".
    window.brush_load_failure = "'/b.png' is not read: its drive did not answer.";
    EXPECT_EQ(commands.ipc_set_brush({{"Filename", "/b.png"}}),
              QVariant("ERROR: '/b.png' is not read: its drive did not answer."));
    // The planes are fitted and shown all the same: the photo starts without it.
    EXPECT_EQ(window.calls.last(), "update_images");
    window.brush_load_failure.clear();
    // The same command succeeds once the load does, so a failure leaves nothing behind that
    // affects the next one.
    EXPECT_EQ(commands.ipc_set_brush({{"Filename", "/b.png"}}), QVariant());
}

// This command looks for "FileName", whereas the one that loads a brush looks for "Filename". The
// two spellings are part of what a partner has to send, so they cannot be made alike on one side
// alone.
TEST_F(RemoteCommands, SaveBrushWritesTheNamedFileOrThePhotosOwnAndAnswersAFailureWithAnError)
{
    struct row
    {
        QVariantMap arguments;
        QString refusal;
        QString call;
        QVariant reply;
        QString log;
    };
    // The number after the path is the packing flag: 1 when the photo's own file is written, 0 for
    // a named file. "Filename" is not this command's key, so that row saves to the photo's own
    // file. A refusal is answered as "ERROR: Not writing the brush to", the path, the reason and a
    // full stop; without a name the path quoted is the window's own side file.
    const QList<row> rows{
        {{}, "", "save_brush '' 1", QVariant(), ""},
        {{{"FileName", ""}}, "", "save_brush '' 1", QVariant(), ""},
        {{{"Filename", "/elsewhere.png"}}, "", "save_brush '' 1", QVariant(), ""},
        {{{"FileName", "/elsewhere.png"}}, "", "save_brush '/elsewhere.png' 0", QVariant(), ""},
        {{},
         "the edits of '/photo.jpg' stay unsaved: its side file \"/photo.brush\" could not be written",
         "save_brush '' 1",
         QVariant("ERROR: Not writing the brush to '/photo.brush': the edits of '/photo.jpg' stay unsaved: its side "
                  "file \"/photo.brush\" could not be written."),
         "void MainWindow::ipc_save_brush(const QVariantMap&): Not writing the brush to '/photo.brush': the edits of "
         "'/photo.jpg' stay unsaved: its side file \"/photo.brush\" could not be written."},
        {{{"FileName", "/photo.jpg"}},
         "it is the open photo",
         "save_brush '/photo.jpg' 0",
         QVariant("ERROR: Not writing the brush to '/photo.jpg': it is the open photo."),
         "void MainWindow::ipc_save_brush(const QVariantMap&): Not writing the brush to '/photo.jpg': it is the "
         "open photo."},
    };
    for (const row& case_row : rows) {
        window.calls.clear();
        window.save_brush_refusal = case_row.refusal;
        wire::message_capture capture;
        const QVariant reply = commands.ipc_save_brush(case_row.arguments);
        EXPECT_EQ(window.calls, QStringList{case_row.call});
        // The types are compared first because comparing two variants may convert between types,
        // so equal values alone would not show that the partner gets the right type.
        EXPECT_EQ(reply.userType(), case_row.reply.userType());
        EXPECT_EQ(reply, case_row.reply);
        // The rows that succeed give no text to look for, so the log is left unchecked there.
        if (!case_row.log.isEmpty())
        {
            EXPECT_TRUE(capture.contains(case_row.log)) << capture.messages().join('\n').toStdString();
        }
    }
}

TEST_F(RemoteCommands, QueryAnswersFromTheWindowsState)
{
    // Belongs to the whole application, so it is set here to make the answer to "Version" known.
    QCoreApplication::setApplicationVersion("2.6.9");
    // The five flags are the window's state before the question, in the order in which the loop
    // copies them.
    struct row
    {
        const char* value;
        bool photo, auto_save, only_when_loading, busy_saving, busy_newcomers;
        QVariant reply;
    };
    // "IsBusy" is true for a running save or for a busy queue of newcomers, either alone being
    // enough. A save is needed before a folder switch if a photo is open and automatic saving is
    // on but not limited to loading; the rows take away one condition at a time. "isbusy" gets an
    // invalid reply even during a save, since the case differs.
    const QList<row> rows{
        {"Version", true, false, false, false, false, QVariant("2.6.9")},
        {"IsBusy", true, false, false, false, false, QVariant(false)},
        {"IsBusy", true, false, false, true, false, QVariant(true)},
        {"IsBusy", true, false, false, false, true, QVariant(true)},
        {"NeedsSaveBeforeFolderSwitch", true, true, false, false, false, QVariant(true)},
        {"NeedsSaveBeforeFolderSwitch", false, true, false, false, false, QVariant(false)},
        {"NeedsSaveBeforeFolderSwitch", true, true, true, false, false, QVariant(false)},
        {"NeedsSaveBeforeFolderSwitch", true, false, false, false, false, QVariant(false)},
        {"isbusy", true, false, false, true, false, QVariant()},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(case_row.value);
        // Each flag is set again in each row, so no state carries over from the row before.
        window.photo = case_row.photo;
        window.auto_save = case_row.auto_save;
        window.only_when_loading = case_row.only_when_loading;
        window.busy_saving = case_row.busy_saving;
        window.busy_newcomers = case_row.busy_newcomers;
        const QVariant reply = commands.ipc_query({{"Value", case_row.value}});
        EXPECT_EQ(reply.userType(), case_row.reply.userType());
        EXPECT_EQ(reply, case_row.reply);
    }

    wire::message_capture capture;
    // A question without "Value" is handled like an unknown one: an invalid reply, and an empty
    // name in the log.
    EXPECT_FALSE(commands.ipc_query({}).isValid());
    EXPECT_TRUE(capture.contains("QVariant MainWindow::ipc_query(const QVariantMap&) const: Unknow value ''."));
}

// The reply is true just when a result was really saved. False may mean that no save was needed or
// that it failed; the log tells the two apart.
TEST_F(RemoteCommands, SaveBeforeFolderChangeSavesOnlyWhenItIsNeededAndAnswersWhetherItSaved)
{
    struct row
    {
        bool photo, auto_save, only_when_loading;
        QString save_failure;
        bool saves;
        bool reply;
        QString log;
    };
    // The first two rows differ in the failure text alone: both call the save, but the second
    // answers false and logs the reason. The other three must not touch the window.
    const QList<row> rows{
        {true, true, false, "", true, true, "Saving result."},
        {true, true, false, "/out/a_vt.png: not saved, it could not be written there", true, false,
         "The result was not saved: /out/a_vt.png: not saved, it could not be written there."},
        {false, true, false, "", false, false, "Not necessary: No input image."},
        {true, false, false, "", false, false, "Not necessary: Automatically saving right after image is loaded."},
        {true, true, true, "", false, false, "Not necessary: Automatically saving right after image is loaded."},
    };
    for (const row& case_row : rows) {
        window.calls.clear();
        window.photo = case_row.photo;
        window.auto_save = case_row.auto_save;
        window.only_when_loading = case_row.only_when_loading;
        window.save_failure = case_row.save_failure;
        wire::message_capture capture;
        // The reply goes out once the save has ended.
        EXPECT_EQ(commands.ipc_save_before_folder_switch({}), QVariant(case_row.reply));
        EXPECT_TRUE(capture.contains(case_row.log)) << qPrintable(capture.messages().join("\n"));
        EXPECT_EQ(window.calls, case_row.saves ? QStringList{"save_single"} : QStringList{});
        // The list is compared again after running events, to show that the command has not queued
        // a second save for later.
        drain_events();
        EXPECT_EQ(window.calls, case_row.saves ? QStringList{"save_single"} : QStringList{});
    }
    window.save_failure.clear();
}

TEST_F(RemoteCommands, OverTheChannelLoadsAreAnsweredAfterwardsAndSavesReportBusy)
{
    zev::ipc_v2_server server;
    commands.register_with(server);
    // Must succeed before the client connects, since the port is known only from a listening
    // server.
    ASSERT_FALSE(wire::listen_on_own_name(server, false).isEmpty());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(server.port()));

    // "LoadFiles" is answered once the photo has loaded, however long that takes.
    bool answered_during_load = false;
    // Running events in the middle of the load gives a reply sent too early the chance to reach
    // the partner, where the check would find it.
    window.on_load_photo = [&] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        answered_during_load = !partner.received().isEmpty();
    };
    partner.write(wire::command_frame(1, "LoadFiles", wire::map_variant({{"Photo", wire::string_variant("/a.jpg")}})));
    const auto loaded = partner.next_frame();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id, 1);
    EXPECT_FALSE(answered_during_load);
    EXPECT_EQ(window.calls, (QStringList{"load_photo /a.jpg", "update_thumbnails"}));

    // "ExportAllInFolder" is answered first. The folder-wide save goes on
    // photo by photo from the event loop, and between its steps "IsBusy" is true.
    bool release = false;
    // Declared before it is given its content, so that the function can refer to itself and arm
    // itself again. It also stands before the object that the timers belong to: that one is
    // destroyed first and takes the pending steps with it.
    std::function<void()> save_step;
    // Steps still armed when the test ends die with it.
    QObject steps;
    // Each step either ends the save or queues one more step, so control returns to the event loop
    // in between and questions can be answered there.
    save_step = [&] {
        if (release)
            window.busy_saving = false;
        else
            QTimer::singleShot(0, &steps, save_step);
    };
    window.on_save_folder = [&] {
        window.busy_saving = true;
        QTimer::singleShot(0, &steps, save_step);
    };
    partner.write(
        wire::command_frame(2, "DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
    const auto action_reply = partner.next_frame();
    ASSERT_TRUE(action_reply);
    EXPECT_EQ(action_reply->id, 2);
    // The reply to the action carries no value, neither a result nor an error, because the save
    // has still to run.
    EXPECT_EQ(action_reply->payload, wire::invalid_variant());
    // The question below is sent once the save reports itself running, so it is answered from
    // between two steps.
    ASSERT_TRUE(wire::wait_for([&] { return window.busy_saving; }));

    partner.write(wire::command_frame(3, "Query", wire::map_variant({{"Value", wire::string_variant("IsBusy")}})));
    const auto during = partner.next_frame();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->id, 3);
    EXPECT_EQ(wire::decode_reply(during->payload), QVariant(true));
    // Read by the next step, which then clears the busy state instead of arming another one.
    release = true;
    ASSERT_TRUE(wire::wait_for([&] { return !window.busy_saving; }));

    partner.write(wire::command_frame(4, "Query", wire::map_variant({{"Value", wire::string_variant("IsBusy")}})));
    const auto after = partner.next_frame();
    ASSERT_TRUE(after);
    EXPECT_EQ(wire::decode_reply(after->payload), QVariant(false));
}

// While a long operation runs, the partner's questions, raising the window
// and quitting are answered; every other command waits until it has ended,
// and none waits otherwise. A question sent behind each command waits with
// it when it waits (it would answer from before what the command does), so
// the replies come in the order sent either way.
TEST_F(RemoteCommands, CommandsThatWouldLoadOrSaveWaitForALongOperationAndTheQuestionsBehindThemToo)
{
    bool long_operation = false;
    int asked = 0;
    zev::ipc_v2_server server;
    // The function given here is what the server side asks whether a command has to wait. Counting
    // the questions lets the test see that a waiting command is asked about repeatedly.
    commands.register_with(server, [&long_operation, &asked] {
        ++asked;
        return long_operation;
    });
    ASSERT_FALSE(wire::listen_on_own_name(server, false).isEmpty());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(server.port()));

    // The last column is the expected behaviour during a long operation. A "DoAction" that names
    // no action waits too: the exceptions are granted by name, not to the command as a whole.
    const struct
    {
        const char* command;
        const char* action;
        bool waits;
    } rows[] = {
        {"Query", "", false},
        {"DoAction", "ActivateWindow", false},
        {"DoAction", "Quit", false},
        {"DoAction", "ExportAllInFolder", true},
        {"DoAction", "", true},
        {"LoadFiles", "", true},
        {"SaveBrush", "", true},
    };
    qint32 id = 1;
    // The rows run first without a long operation, where none may wait, and then with one.
    for (const bool running : {false, true})
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::string(row.command) + " " + row.action + (running ? " while running" : ""));
            long_operation = running;
            // The argument for rows without an action, which is also a complete question for the
            // "Query" row; rows with an action replace it with the name.
            QList<QPair<QString, QByteArray>> arguments{{"Value", wire::string_variant("Version")}};
            if (*row.action != '\0')
                arguments = {{"Name", wire::string_variant(row.action)}};
            // Each round uses two numbers, 1 and 2, then 3 and 4, so a reply left over from an
            // earlier round would be noticed by its number.
            const qint32 command_id = id++;
            const qint32 question_id = id++;
            const bool waits = running && row.waits;
            {
                wire::message_capture log;
                const int asked_before = asked;
                // Both frames go out in one write, so the question is already behind the command
                // while the command waits.
                partner.write(wire::command_frame(command_id, row.command, wire::map_variant(arguments)) +
                              wire::command_frame(question_id, "Query",
                                                  wire::map_variant({{"Value", wire::string_variant("Version")}})));
                if (waits)
                {
                    // Asked about again and again, and neither it nor the
                    // question behind it is answered meanwhile.
                    ASSERT_TRUE(wire::wait_for([&] { return asked >= asked_before + 4; }));
                    EXPECT_EQ(log.count("Sending reply for command"), 0) << log.messages().join('\n').toStdString();
                }
            }
            // Ends the operation, so that whatever was held back can go on; the command's reply
            // must come ahead of the question's.
            long_operation = false;
            const auto first = partner.next_frame();
            ASSERT_TRUE(first);
            EXPECT_EQ(first->id, command_id);
            const auto second = partner.next_frame();
            ASSERT_TRUE(second);
            EXPECT_EQ(second->id, question_id);
        }
}

// Commands run strictly one after another: a question and a quit that come
// while a command's handler waits in an event loop of its own (a save of the
// brush waiting for its write) start only once that handler has returned and
// been answered; the replies come in the order sent.
TEST_F(RemoteCommands, AQuestionAndAQuitSentWhileACommandRunsWaitForItsEnd)
{
    zev::ipc_v2_server server;
    // Reports no long operation at any time, so the waiting seen here can come only from the
    // command that is still running.
    commands.register_with(server, [] { return false; });
    ASSERT_FALSE(wire::listen_on_own_name(server, false).isEmpty());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(server.port()));
    // The hook below makes a call from the server's side, which needs the partner to be connected
    // by then.
    ASSERT_TRUE(wire::wait_for([&] { return server.is_connected(); }));

    wire::message_capture log;
    bool read_during_save = false;
    QStringList started_during_save;
    // Runs inside the handler of "SaveBrush", in the place where a real save would wait for its
    // write.
    window.on_save_brush = [&] {
        // The endpoint's own call, answered behind the two commands, tells
        // when they have been read.
        zev::ipc_v2_response* read_up_to_here = server.call("Mark", {});
        // The reply to the server's own call comes last in this write. Once it has arrived, the
        // question and the quit sent ahead of it must have been read as well.
        partner.write(
            wire::command_frame(2, "Query", wire::map_variant({{"Value", wire::string_variant("Version")}})) +
            wire::command_frame(3, "DoAction", wire::map_variant({{"Name", wire::string_variant("Quit")}})) +
            wire::reply_frame(read_up_to_here->id, wire::invalid_variant()));
        read_during_save = wire::wait_for([&] { return read_up_to_here->is_ok(); });
        // The write's wait serves events a while longer.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        // Looks for the lines that the two handlers log on being called. They are looked up before
        // the save returns, so a match means that one was started too early.
        for (const char* line : {"QVariant MainWindow::ipc_query(const QVariantMap&) const called", "IPC: Quit called"})
            if (log.contains(line))
                started_during_save << line;
    };
    partner.write(wire::command_frame(1, "SaveBrush", wire::map_variant({})));

    QList<qint32> replies;
    // The partner also receives the server's own call, which is not a reply, so frames of another
    // kind are passed over and do not count towards the three.
    while (replies.size() < 3)
    {
        const auto frame = partner.next_frame();
        ASSERT_TRUE(frame) << "answered: " << replies.size();
        if (frame->kind == "<")
            replies << frame->id;
    }
    EXPECT_TRUE(read_during_save);
    EXPECT_EQ(started_during_save, QStringList()) << "started while the save of the brush ran";
    EXPECT_EQ(replies, (QList<qint32>{1, 2, 3}));
    // Quitting goes through the event loop after its reply, so having the three replies does not
    // yet mean that the window was called.
    ASSERT_TRUE(wire::wait_for([&] { return window.calls.contains("quit_application"); }));
    EXPECT_EQ(window.calls, (QStringList{"save_brush '' 1", "close_window", "quit_application"}));
}

// Sends names and values of three million characters through each place that may repeat them, and
// limits the size of what comes out.
TEST_F(RemoteCommands, APartnersLongUnknownNamesAndValuesReachTheLogOnlyAsExcerpts)
{
    zev::ipc_v2_server server;
    commands.register_with(server);
    ASSERT_FALSE(wire::listen_on_own_name(server, false).isEmpty());
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(server.port()));

    const QString junk(3 * 1000 * 1000, QLatin1Char('q'));
    struct row
    {
        const char* command;
        QByteArray arguments;
    };
    // The rows cover an unknown question, action and path name, long file names for loading and
    // saving a brush, and a command that is not registered at all.
    const row rows[] = {
        {"Query", wire::map_variant({{"Value", wire::string_variant(junk)}})},
        {"DoAction", wire::map_variant({{"Name", wire::string_variant(junk)}})},
        {"SetPath", wire::map_variant({{"Name", wire::string_variant(junk)}, {"Value", wire::string_variant(junk)}})},
        {"LoadBrush", wire::map_variant({{"Filename", wire::string_variant(junk)}})},
        {"SaveBrush", wire::map_variant({{"FileName", wire::string_variant(junk)}})},
        {"NoSuchCommand", wire::map_variant({{"Value", wire::string_variant(junk)}})},
    };
    wire::message_capture capture;
    error_capture errors;
    int id = 1;
    for (const row& case_row : rows)
    {
        partner.write(wire::command_frame(id, case_row.command, case_row.arguments));
        // Waiting for the reply before the next row keeps the replies matched to their rows. Even
        // the unregistered command has to be answered.
        const auto reply = partner.next_frame();
        ASSERT_TRUE(reply) << case_row.command;
        EXPECT_EQ(reply->id, id) << case_row.command;
        ++id;
    }
    // The limit holds for each message, whichever part of the program wrote it. The failure text
    // is itself cut to 200 characters, so a failing test does not print the long one.
    for (const QString& message : capture.messages())
        EXPECT_LT(message.size(), 2048) << message.left(200).toStdString();
    // Standard error is measured as a whole, over all the rows together.
    EXPECT_LT(errors.captured().size(), 2048);
    EXPECT_TRUE(capture.contains("Unknow value 'qqq")) << capture.messages().join('\n').left(4000).toStdString();
    // An excerpt states the full length, 3 x 1000 x 1000 characters, so a reader of the log can
    // tell that the text was shortened and by how much.
    EXPECT_TRUE(capture.contains("(3000000 characters)"));
    EXPECT_TRUE(errors.captured().contains("Unknown action for DoAction IPC Call: \"qqq"));
}
