// The window hears what its keepers and early adapters announce where they
// call from, and the early adapters read the rooms made after them: a
// stop's write runs on another thread while the window's own is held, and
// what it reads there is the rooms' state as it is, as a call into the
// window was. Every signal the keepers and adapters send reaches one handler.
#include <thread>
#include <vector>

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

#include <gtest/gtest.h>

#include "src/document/side_file_keeper.h"
#include "src/pipeline/update_parameters.h"
#include "src/views/zev_graphics_view.h"
#include "tests/window/window_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
class RoomWiring : public WindowTest
{
};

// QObject::receivers is protected: a pointer to it, taken through a class
// of its own, reaches it on any object.
struct receivers_of : QObject
{
    static int count(const QObject& sender, const QMetaMethod& signal)
    {
        const QByteArray signature = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
        return (sender.*(&receivers_of::receivers))(signature.constData());
    }
};

struct unheard_signal
{
    std::string sender;
    std::string signal;
    int receivers;
};

// The signals a sender's own class declares (not QObject's), with their
// receivers other than one.
std::vector<unheard_signal> signals_not_heard_once(const QObject& sender)
{
    std::vector<unheard_signal> found;
    const QMetaObject* const meta = sender.metaObject();
    for (int index = meta->methodOffset(); index < meta->methodCount(); ++index)
    {
        const QMetaMethod method = meta->method(index);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        const int receivers = receivers_of::count(sender, method);
        if (receivers != 1)
            found.push_back({meta->className(), method.methodSignature().toStdString(), receivers});
    }
    return found;
}

int own_signal_count(const QObject& sender)
{
    const QMetaObject* const meta = sender.metaObject();
    int count = 0;
    for (int index = meta->methodOffset(); index < meta->methodCount(); ++index)
        count += meta->method(index).methodType() == QMetaMethod::Signal ? 1 : 0;
    return count;
}

TEST_F(RoomWiring, EverySignalOfTheKeepersAndAdaptersHasExactlyOneReceiver)
{
    auto window = make_window();
    auto rooms = vel::rooms(*window);
    const std::vector<const QObject*> senders = {
        &rooms.services_host,      &rooms.tools_host,       &rooms.pipeline_host,      &rooms.browser.announce,
        &rooms.side_files.announce, &rooms.outputs.announce, &rooms.newcomers.announce, &rooms.remote.announce};
    int signals_seen = 0;
    for (const QObject* sender : senders)
    {
        signals_seen += own_signal_count(*sender);
        for (const unheard_signal& unheard : signals_not_heard_once(*sender))
            ADD_FAILURE() << unheard.sender << "::" << unheard.signal << " has " << unheard.receivers
                          << " receivers";
    }
    // The check sees the signals at all.
    EXPECT_GT(signals_seen, 40);
}

// The photo document's changes of its planes reach one handler, which
// composes them: the whole photo as the window's own update does, a region
// as that region's update, in fast mode while the user drags.
TEST_F(RoomWiring, TheDocumentsChangesAreComposedWhereTheWindowHearsThem)
{
    auto window = make_window();
    vel::document_announcer& news = vel::rooms(*window).pipeline.document.announce;
    EXPECT_EQ(receivers_of::count(news, QMetaMethod::fromSignal(&vel::document_announcer::planes_changed)), 1);
    struct composed
    {
        bool own_record;
        QRect region;
        bool fast_mode;
    };
    std::vector<composed> updates;
    vel::window_rooms::update_observer = [&updates](const vel::update_images_parameters* record, bool fast_mode) {
        updates.push_back({record == nullptr, record != nullptr ? record->region : QRect(), fast_mode});
    };
    const long long before = vel::rooms(*window).image_update_count;
    emit news.planes_changed(QRect(), vel::plane_change::settled);
    emit news.planes_changed(QRect(2, 3, 4, 5), vel::plane_change::dragging);
    vel::window_rooms::update_observer = nullptr;
    EXPECT_EQ(vel::rooms(*window).image_update_count, before + 2);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates[0].own_record);
    EXPECT_FALSE(updates[0].fast_mode);
    EXPECT_FALSE(updates[1].own_record);
    EXPECT_EQ(updates[1].region, QRect(2, 3, 4, 5));
    EXPECT_TRUE(updates[1].fast_mode);
}

// The check itself: a signal heard twice, and signals nobody hears, are found.
TEST_F(RoomWiring, TheReceiverCheckFindsASignalHeardTwiceAndSignalsUnheard)
{
    auto window = make_window();
    const vel::output_announcer& announce = vel::rooms(*window).outputs.announce;
    const QMetaObject::Connection second =
        QObject::connect(&announce, &vel::output_announcer::output_written, [] {});
    const std::vector<unheard_signal> twice = signals_not_heard_once(announce);
    QObject::disconnect(second);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].signal, "output_written()");
    EXPECT_EQ(twice[0].receivers, 2);

    window->disconnect_rooms();
    const std::vector<unheard_signal> unheard = signals_not_heard_once(announce);
    EXPECT_EQ(unheard.size(), static_cast<size_t>(own_signal_count(announce)));
    for (const unheard_signal& signal : unheard)
        EXPECT_EQ(signal.receivers, 0) << signal.signal;
    // The window goes as it was made.
    window->connect_rooms();
    EXPECT_TRUE(signals_not_heard_once(announce).empty());
}

TEST_F(RoomWiring, AnUnattendedRoadIsReadOnAnotherThreadAsItIsThen)
{
    auto window = make_window();
    const vel::pipeline_hosting& host = vel::rooms(*window).pipeline_host;
    EXPECT_FALSE(host.unattended());
    const vel::side_file_keeper::unattended_scope unattended(vel::rooms(*window).side_files);
    bool read_unattended = false;
    // The window's thread turns no event loop meanwhile: only a read made
    // on the reading thread arrives.
    std::thread reader([&] { read_unattended = host.unattended(); });
    reader.join();
    EXPECT_TRUE(read_unattended);
}

// The pipeline composes for the view the window shows: it reads it each
// time, in its snapshot of the controls and between updates alike.
TEST_F(RoomWiring, ThePipelineReadsTheViewTheWindowShows)
{
    auto window = make_window();
    for (const vel::view_mode mode : {vel::view_mode::mask, vel::view_mode::output, vel::view_mode::background,
                                      vel::view_mode::composite, vel::view_mode::photo})
    {
        vel::rooms(*window).viewing.view_mode = mode;
        EXPECT_EQ(static_cast<int>(vel::rooms(*window).pipeline.build_controls().view_mode), static_cast<int>(mode));
        EXPECT_EQ(static_cast<int>(vel::rooms(*window).pipeline_host.shown_view_mode()), static_cast<int>(mode));
    }
}

// What the pipeline reads of the main view is the built view's, and the
// defaults once the window has let its rooms go.
TEST_F(RoomWiring, ThePipelineReadsTheMainViewWhileTheRoomsAreHeld)
{
    auto window = make_window();
    window->resize(900, 700);
    const vel::pipeline_hosting& host = vel::rooms(*window).pipeline_host;
    zev_graphics_view* const view = vel::rooms(*window).viewing.view_main;
    ASSERT_NE(view, nullptr);
    view->resize(320, 240);
    EXPECT_EQ(host.main_view_size(), QSize(320, 240));
    EXPECT_EQ(host.main_view_from_global(view->mapToGlobal(QPoint(7, 9))), QPoint(7, 9));

    window->disconnect_rooms();
    EXPECT_EQ(host.main_view_size(), QSize());
    EXPECT_EQ(host.main_view_from_global(QPoint(7, 9)), QPoint(7, 9));
    EXPECT_EQ(host.main_view_photo_scale(), 1.0);
    EXPECT_EQ(static_cast<int>(host.shown_view_mode()), static_cast<int>(vel::view_mode::photo));
    EXPECT_FALSE(host.saving_cancelled());
    window->connect_rooms();
    EXPECT_EQ(host.main_view_size(), QSize(320, 240));
}

// The questions the keepers and the tools ask are calls their hosts answer
// from the rooms built after them: read while the window holds its rooms,
// the defaults once it has let them go, and read again when it takes them.
TEST_F(RoomWiring, TheHostsAnswerFromTheRoomsBuiltAfterThemWhileTheRoomsAreHeld)
{
    auto window = make_window();
    auto rooms = vel::rooms(*window);
    const auto asked = [&rooms](bool held) {
        SCOPED_TRACE(held ? "rooms held" : "rooms let go");
        EXPECT_EQ(rooms.outputs_host.step_keys().empty(), !held) << "the photo panel's step keys";
        QString why;
        bool unanswered = false;
        if (!held)
        {
            EXPECT_FALSE(rooms.outputs_host.ready_output_folder(why, unanswered));
            EXPECT_TRUE(why.isEmpty());
            EXPECT_FALSE(unanswered);
        }
        // Without a photo there is no mask to wait for, held or not.
        EXPECT_TRUE(rooms.outputs_host.ai_mask_for_save());
        EXPECT_FALSE(rooms.side_files_host.start_automatic_ai_mask()) << "no photo: no automatic mask";
        const int position = rooms.editing.brush_smoothness_position();
        EXPECT_EQ(rooms.tools_host.nudge_brush_smoothness(held && position > 0 ? -1.0f : 1.0f), held);
        EXPECT_EQ(rooms.editing.brush_smoothness_position() != position, held) << "the mask panel moved it";
    };
    asked(true);
    window->disconnect_rooms();
    asked(false);
    const QString photo_before = rooms.editing.photo_path();
    EXPECT_TRUE(rooms.newcomers_host.load_newcomer(QStringLiteral("/nowhere/newcomer.jpg")));
    EXPECT_EQ(rooms.editing.photo_path(), photo_before) << "no browser: nothing opened";
    window->connect_rooms();
    asked(true);
}
}  // namespace
