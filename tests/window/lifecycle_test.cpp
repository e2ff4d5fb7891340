/*
 * Follows the main window from construction through opening files and closing to its destruction.
 * A test first prepares what a start reads (arguments, stored settings, the remote endpoint),
 * since make_window acts on it while the window is built. It then compares the fixture's list of
 * recorded calls, where the order counts as well as the content. The clock, the message boxes and
 * the exit of the process are replaced where needed, so nothing waits for real time, a user or the
 * end of the test program.
 */
#include <cstdio>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/window/window_environment.h"
#include "src/window/window_geometry.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/window_fixture.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/steady_clock.h"
#include "toolkit/ipc/ipc_v2_server.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/undecodable_name.h"
#include "wire_fixture.h"

namespace
{
using Lifecycle = WindowTest;

TEST_F(Lifecycle, OneCompositionRunsAndOnlyAfterConstruction)
{
    const auto window = make_window();
    EXPECT_EQ(vel::window_rooms::instance, window.get());
    // Construction sets up many controls, yet the count shows a single image update for the
    // finished window.
    EXPECT_EQ(vel::rooms(*window).image_update_count, 1);
    EXPECT_FALSE(vel::rooms(*window).pipeline.image_updates_held());
    EXPECT_TRUE(vel::rooms(*window).settings.settings_loaded_flag);
    EXPECT_FALSE(vel::rooms(*window).pipeline.document.planes_changed());
    EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed());

    // While updates are held, a parameterless update starts nothing; the
    // hold's end tells that one was asked.
    vel::rooms(*window).pipeline.hold_image_updates();
    window->update_images(false);
    EXPECT_EQ(vel::rooms(*window).image_update_count, 1);
    // The true it returns is the record that an update was asked during the hold. The release
    // starts none itself: the count comes to 2, not 3, after the call that follows, so the caller
    // has to start the update.
    EXPECT_TRUE(vel::rooms(*window).pipeline.release_image_updates());
    window->update_images(false);
    EXPECT_EQ(vel::rooms(*window).image_update_count, 2);
}

TEST_F(Lifecycle, InitialGeometryTable)
{
    struct row
    {
        QRect available;
        QSize size;
        bool moved;
    };
    // The size is the available area less 20 in width and 60 in height, at most 1280 by 880: 1024
    // by 768 gives 1004 by 708, and 1920 by 1080 is cut to the maximum. The window is moved when
    // the area is narrower than the minimum width of 1130, so 1129 moves it and 1130 does not,
    // although the 1110 asked there is still below the minimum.
    const row rows[] = {
        {{0, 0, 1024, 768}, {1004, 708}, true},
        {{0, 0, 1129, 900}, {1109, 840}, true},
        {{0, 0, 1130, 900}, {1110, 840}, false},
        {{0, 0, 1920, 1080}, {1280, 880}, false},
        {{0, 0, 2560, 900}, {1280, 840}, false},
    };
    for (const row& r : rows)
    {
        const vel::initial_window_geometry geometry = vel::initial_geometry_for(r.available);
        EXPECT_EQ(geometry.size, r.size) << r.available.width();
        EXPECT_EQ(geometry.minimum_size, QSize(1130, 400));
        EXPECT_EQ(geometry.move, r.moved) << r.available.width();
        if (r.moved)
        {
            // The position counts only together with move, so it is not checked in the other rows.
            EXPECT_EQ(geometry.position, QPoint(10, 10));
        }
    }

    // On a 1024 pixel wide screen the minimum size wins over the asked width.
    QWidget widget;
    vel::apply_initial_geometry(widget, vel::initial_geometry_for({0, 0, 1024, 768}));
    EXPECT_EQ(widget.width(), 1130);
    EXPECT_EQ(widget.pos(), QPoint(10, 10));
}

TEST_F(Lifecycle, DestructionStopsTheFrontThenWritesBrushAndSettings)
{
    auto window = make_window();
    // Drops the calls of the construction, so the list holds just those of the window's end.
    calls.clear();
    window.reset();
    // The whole list is compared: a further call or another order fails as well.
    EXPECT_EQ(calls, QStringList({"ml.stop", "save_brush", "save_settings"}));
}

// The window's end with a panel's field in the focus: the field leaves it
// (its typed number reaching the edits) and every widget goes while the
// members its callbacks reach are still there.
TEST_F(Lifecycle, ChildWidgetsGoBeforeTheMembersTheirCallbacksReach)
{
    auto window = make_window();
    // Needed in the callback below: unique_ptr::reset clears its own pointer before it deletes the
    // object, so window.get() would already be null while the window is being destroyed.
    MainWindow* const w = window.get();
    w->show();
    w->activateWindow();
    // A widget gets the keyboard focus only in an active window, and the test depends on the field
    // having it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // An image background shows the tinting fader and its field.
    vel::rooms(*w).pipeline.image_background = vel::photo_image(100, 50, 4);
    vel::rooms(*w).background.show_image_type();
    widgets_of(vel::rooms(*w).background).b_background_image().click();
    QLineEdit& field = widgets_of(vel::rooms(*w).background).le_tinting();
    field.setFocus();
    ASSERT_TRUE(field.hasFocus());
    // Setting the text by code does not emit editingFinished, the signal a line edit gives when it
    // loses the focus, so the number still has to be committed at the window's end.
    field.setText(QStringLiteral("12"));
    // Copied into a local because the editing state is gone by the time it is compared.
    int tinting_seen = vel::rooms(*w).editing.edits().tinting;
    QObject::connect(&vel::rooms(*w).editing, &vel::editing_state::edits_changed,
                     [w, &tinting_seen] { tinting_seen = vel::rooms(*w).editing.edits().tinting; });
    QStringList ended;
    QObject::connect(&field, &QObject::destroyed, [&ended] { ended << "field"; });
    QObject::connect(vel::rooms(*w).viewing.view_main, &QObject::destroyed, [&ended] { ended << "main view"; });
    // A member, made before the panels and gone after them.
    QObject::connect(&vel::rooms(*w).newcomers.watcher, &QObject::destroyed, [&ended] { ended << "member"; });
    // Reset by hand, because locals are destroyed in reverse order: at the end of the scope the
    // list and the number the callbacks write to would go before the window.
    window.reset();
    EXPECT_EQ(tinting_seen, 12) << "the field's number reached the edits as it left the focus";
    // The field and the main view may go in either order; what matters is that the member comes
    // last, since callbacks of dying widgets still use such members.
    ASSERT_EQ(ended.size(), 3);
    EXPECT_EQ(ended.back(), "member") << ended.join(", ").toStdString();
}

TEST_F(Lifecycle, CommandLineFiles)
{
    QTemporaryDir folder;
    const QString a = folder.filePath("a.jpg");
    const QString b = folder.filePath("b.jpg");
    for (const QString& path : {a, b})
    {
        QFile file(path);
        // Opening for writing creates the file. Empty files will do, because the test compares
        // recorded load calls and not photos.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct row
    {
        QStringList arguments;
        QStringList loads;
    };
    // With two files the order of the arguments does not decide: b before a still loads a as the
    // photo and b as the mask. Arguments after the second file are ignored. If one of two files is
    // missing, neither is loaded, not even the one that exists.
    const row rows[] = {
        {{"veltrim", a}, {"load_photo " + a}},
        {{"veltrim", folder.filePath("missing.jpg")}, {}},
        {{"veltrim", b, a}, {"load_photo " + a, "load_mask " + b}},
        {{"veltrim", a, b, "third"}, {"load_photo " + a, "load_mask " + b}},
        {{"veltrim", a, folder.filePath("missing.jpg")}, {}},
        // Names relative to the working folder are opened by their whole path.
        {{"veltrim", "a.jpg"}, {"load_photo " + a}},
        {{"veltrim", "b.jpg", "./a.jpg"}, {"load_photo " + a, "load_mask " + b}},
    };
    // Declared after the temporary folder and therefore destroyed before it, so the process has
    // left the folder by the time it is removed.
    struct working_folder
    {
        // The member is initialised before the body runs, so it holds the old folder and not the
        // new one.
        explicit working_folder(const QString& path) : before(QDir::currentPath()) { QDir::setCurrent(path); }
        ~working_folder() { QDir::setCurrent(before); }
        QString before;
    } const here(folder.path());
    for (const row& r : rows)
    {
        set_arguments(r.arguments);
        // The previous row's window has ended by now, and the calls it made on its way out go with
        // this.
        calls.clear();
        const auto window = make_window();
        QStringList loads;
        // Keeps the load calls in their order and drops a photo load with no path behind it, which
        // names no file.
        for (const QString& call : calls)
            if (call.startsWith("load_") && call != "load_photo ")
                loads << call;
        EXPECT_EQ(loads, r.loads) << r.arguments.join(' ').toStdString();
    }
}

// Files the desktop opens: a second file within a second is the first one's
// mask; a later one is a new photo, after the current photo's brush file.
TEST_F(Lifecycle, FileOpenEventsFollowTheClock)
{
    zev::steady_time now = zev::steady_now();
    // Installed before the window is made, so no time the window takes comes from the real clock.
    // The lambda refers to the local, which lets the test move the time on by adding to it.
    zev::set_steady_clock_source([&now] { return now; });
    const auto window = make_window();
    calls.clear();
    const auto open = [&window](const QString& path) {
        QFileOpenEvent event(path);
        // sendEvent delivers at once, so each file is handled at exactly the time set before it.
        QCoreApplication::sendEvent(window.get(), &event);
    };
    open("/photos/a.jpg");
    // At 999 ms the second file still counts as the mask of the first.
    now += std::chrono::milliseconds(999);
    open("/photos/a_mask.png");
    // Now 1001 ms after the mask and 2000 ms after the first photo, so past the second by either
    // measure.
    now += std::chrono::milliseconds(1001);
    open("/photos/b.jpg");
    // The source refers to a local of this test and must not outlast it.
    zev::set_steady_clock_source(nullptr);
    // The brush file is saved before each photo and not before the mask, which belongs to the
    // photo already open.
    EXPECT_EQ(calls, QStringList({"save_brush", "load_photo /photos/a.jpg", "load_mask /photos/a_mask.png",
                                  "save_brush", "load_photo /photos/b.jpg"}));
}

// Closing with "Auto Save" ticked asks first.
TEST_F(Lifecycle, ClosingAsksWhenAutoSaveIsOn)
{
    struct row
    {
        int answer;
        bool closes;
        bool saves;
    };
    // Yes saves and closes, No closes without saving, and Abort does neither.
    const row rows[] = {
        {QMessageBox::Yes, true, true},
        {QMessageBox::No, true, false},
        {QMessageBox::Abort, false, false},
    };
    for (const row& r : rows)
    {
        const auto window = make_window();
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);  // "Auto Save" ticked
        // The rows share one store, and a close that goes through writes this entry. Without the
        // removal the Abort row would find the one left by the row before it.
        store()->remove("window_geometry");
        calls.clear();
        // Gives the row's answer in place of a user, so no box blocks the test.
        zev::message_box_recorder boxes({r.answer});
        QCloseEvent close;
        // The event is sent directly and not through close(), so that its accepted flag can be
        // read afterwards.
        QCoreApplication::sendEvent(window.get(), &close);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Save current image?");
        EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort);
        EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Yes);
        EXPECT_EQ(close.isAccepted(), r.closes) << r.answer;
        EXPECT_EQ(calls.contains("auto_save"), r.saves) << r.answer;
        // The geometry is written only if the window really closes; an aborted close leaves the
        // store untouched.
        EXPECT_EQ(store()->contains("window_geometry"), r.closes) << r.answer;
    }
}

TEST_F(Lifecycle, ClosingWithoutAutoSaveAsksNothing)
{
    const auto window = make_window();
    zev::message_box_recorder boxes;
    QCloseEvent close;
    // Sending the event asks the window without hiding or destroying it, so the same window can be
    // asked again below.
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(store()->contains("window_geometry"));

    // Saving only when loading: no question either.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);  // "Auto Save" ticked
    vel::rooms(*window).settings.settings.setValue("auto_save_only_when_loading", true);
    QCloseEvent second;
    QCoreApplication::sendEvent(window.get(), &second);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Lifecycle, RemoteStartLoadsAndReopensNothing)
{
    QTemporaryFile photo;
    ASSERT_TRUE(photo.open());
    // The same file is both the stored last photo and an argument, so either of the two ways to
    // load a photo at a start would show up in the calls.
    store()->setValue("settings_file_last_photo", photo.fileName());
    // The shipped road: the port derived from the endpoint name, one free now.
    const QString endpoint = wire::free_name_bound_later();
    ASSERT_FALSE(endpoint.isEmpty());
    vel::main_window_environment().remote_endpoint = endpoint;
    // With no port set, the window has to work it out from the endpoint name; the check against
    // port_for_name relies on this.
    vel::main_window_environment().remote_port.reset();
    set_arguments({"veltrim", "--enable-remote", photo.fileName()});

    auto window = make_window();
    EXPECT_TRUE(zev::named_parameter<bool>::get("in_remote_mode", false));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName().endsWith(" [Remote Mode]"));
    EXPECT_TRUE(vel::rooms(*window).remote.ipc_server.is_listening());
    EXPECT_EQ(vel::rooms(*window).remote.ipc_server.port(), zev::ipc_v2::port_for_name(endpoint));
    for (const QString& call : calls)
        EXPECT_FALSE(call.startsWith("load_")) << call.toStdString();

    // No brush file at the end in remote mode.
    calls.clear();
    window.reset();
    // An ordinary end has save_brush between these two.
    EXPECT_EQ(calls, QStringList({"ml.stop", "save_settings"}));
}

TEST_F(Lifecycle, FailedListenShowsTheBoxAndExitsWithOne)
{
    // Takes the endpoint before the window tries to, and as the earlier local it still holds it
    // when the window is destroyed.
    zev::ipc_v2_server occupant;
    const QString endpoint = wire::listen_on_own_name(occupant, true);
    vel::main_window_environment().remote_endpoint = endpoint;
    // Given explicitly, so the window asks for the very port that is taken.
    vel::main_window_environment().remote_port = occupant.port();
    std::vector<int> exit_codes;
    // Records the code instead of ending the process. Construction therefore carries on after the
    // failure and make_window returns.
    vel::main_window_environment().exit_process = [&exit_codes](int code) { exit_codes.push_back(code); };
    set_arguments({"veltrim", "--enable-remote"});

    zev::message_box_recorder boxes({QMessageBox::Ok});
    const auto window = make_window();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.boxes[0].title, "Startup failed");
    // Only the fixed beginning is compared; the reason that follows depends on the error.
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("The IPC remote mode failed to start.\nError: "));
    EXPECT_EQ(exit_codes, std::vector<int>({1}));
    // No first image update follows a failed start.
    EXPECT_EQ(vel::rooms(*window).image_update_count, 0);
}
}  // namespace

namespace
{
// A photo named on the command line whose name is no valid UTF-8 reaches the
// program with replacement characters; Qt cannot name it, so it is not
// opened, and the user is told why instead of nothing happening.
TEST_F(Lifecycle, CommandLinePhotoWhoseNameIsNoUtf8IsNotOpenedAndTheUserIsTold)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const test_support::undecodable_file undecodable(folder.path());
    ASSERT_TRUE(undecodable.made);
    const QByteArray& raw = undecodable.raw;
    // The name as a QString, the form in which the window gets its arguments. Replacement
    // characters have taken the place of the bytes that could not be decoded, so encoding it again
    // does not give the file's real name.
    const QString as_qt_gives_it = QFile::decodeName(raw);
    ASSERT_TRUE(as_qt_gives_it.contains(QChar::ReplacementCharacter));
    set_arguments({"veltrim", as_qt_gives_it});
    zev::message_box_recorder boxes({QMessageBox::Ok});
    const auto window = make_window();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("not valid UTF-8")) << boxes.boxes[0].text.toStdString();
    // The box shows the name as the program received it, so the user can tell which file is meant.
    EXPECT_TRUE(boxes.boxes[0].text.contains(as_qt_gives_it));
    // No photo has reached the pipeline.
    EXPECT_TRUE(vel::rooms(*window).pipeline.image_input_rotated.empty());
}
}  // namespace
