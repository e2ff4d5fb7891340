/*
 * Drives an ipc_v2 endpoint without a real connection and checks how it queues, runs and answers
 * commands. fake_endpoint feeds bytes to the frame reader through a buffer and collects whatever
 * the endpoint sends. Received commands run later from the event loop, so the tests register
 * handlers, deliver frames and then wait until the expected replies or events appear. A reply
 * carries the id of its command, which is how the tests tell the order of answers.
 */
#include "toolkit/ipc/ipc_v2.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "toolkit/ipc/ipc_v2_response.h"
#include "wire_fixture.h"

namespace
{
// An endpoint whose connection is a buffer the test fills and whose written
// frames the test reads.
class fake_endpoint : public zev::ipc_v2
{
public:
    // Open for reading only, because deliver adds bytes to the underlying array directly; that way
    // the read position stays where the endpoint left it.
    fake_endpoint()
    {
        incoming.open(QIODevice::ReadOnly);
    }

    // Appending to the array behind a QBuffer emits no signal, so the reader has to be called by
    // hand. It may find several frames in one delivery, as when the bytes of two commands are
    // joined.
    void deliver(const QByteArray& bytes)
    {
        incoming.buffer().append(bytes);
        read_frames(&incoming);
    }

    // The frames written so far, decoded by the partner's own decoder.
    QList<wire::decoded_frame> frames()
    {
        QList<wire::decoded_frame> out;
        // Decoding consumes the bytes it is given, so it works on a copy. Each call therefore
        // returns all frames since the start, and their indexes stay the same while a test waits
        // for more.
        QByteArray bytes = written;
        while (const auto frame = wire::take_frame(bytes))
            out.append(*frame);
        return out;
    }

    bool is_connected() const override { return connected; }
    int error() const override { return 0; }
    QString error_string() const override { return {}; }
    void send_data(const QByteArray& frame) override { written += frame; }
    QString endpoint_name() const override { return "fake"; }

    // Tests clear this inside a handler to play a peer that leaves before its reply is due.
    bool connected = true;
    bool dropped = false;
    QByteArray written;
    QBuffer incoming;

protected:
    // The buffer stops being the current connection as soon as connected is cleared.
    bool is_current_connection(const QIODevice* device) const override
    {
        return connected && device == &incoming;
    }
    // Only records the request; the buffer stays as it is, and the test reads the flag.
    void drop_connection(QIODevice*) override { dropped = true; }
};

// The payload of a command without arguments is an encoded empty map, not an empty byte array.
QByteArray no_arguments()
{
    return wire::map_variant({});
}
}  // namespace

TEST(Endpoint, CommandsWaitWhilePausedAndRunOnResume)
{
    fake_endpoint endpoint;
    QStringList ran;
    endpoint.register_void_command("A", [&](QVariantMap) { ran << "A"; });
    endpoint.register_void_command("B", [&](QVariantMap) { ran << "B"; });
    // Paused before anything is delivered, so neither command can have started.
    endpoint.pause();
    endpoint.deliver(wire::command_frame(1, "A", no_arguments()) + wire::command_frame(2, "B", no_arguments()));

    // Gives the event loop a chance to run the queued commands; without it the checks below would
    // pass even if pausing did nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(endpoint.written.isEmpty());

    endpoint.resume();
    // Waiting for both replies also ensures that both handlers have finished.
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 2; }));
    EXPECT_EQ(ran, (QStringList{"A", "B"}));
    EXPECT_EQ(endpoint.frames()[0].id, 1);
    EXPECT_EQ(endpoint.frames()[1].id, 2);
}

// While the owner holds commands, a question that comes when nothing waits
// is answered; one behind held commands waits with them (it would answer
// from before what they do), and once nothing holds them all run in the
// order they came.
TEST(Endpoint, HeldCommandsWaitUnansweredInOrderAndTheQuestionsBehindThemWithThem)
{
    fake_endpoint endpoint;
    QStringList ran;
    for (const char* name : {"Load", "Save", "Query"})
        endpoint.register_command(name, [&ran, name](QVariantMap) {
            // The name is captured by value because the loop variable changes, while the list is
            // shared by all three handlers.
            ran << name;
            return QVariant(QString(name));
        });
    bool busy = true;
    int asked = 0;
    // Returning true keeps a command waiting. Query is never held on its own account, so when it
    // waits later on, the cause is its place behind Load and Save.
    endpoint.set_hold([&](const zev::ipc_v2::queued_command& command) {
        ++asked;
        return busy && command.name != "Query";
    });
    endpoint.deliver(wire::command_frame(1, "Query", no_arguments()));
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 1; }));
    EXPECT_EQ(endpoint.frames()[0].id, 1);

    endpoint.deliver(wire::command_frame(2, "Load", no_arguments()) + wire::command_frame(3, "Save", no_arguments()) +
                     wire::command_frame(4, "Query", no_arguments()));
    // The held commands are asked about again and again; nothing is answered.
    const int asked_before = asked;
    // Three more questions to the hold show that the endpoint really looked at its queue again and
    // still ran nothing, which a fixed pause could not prove.
    ASSERT_TRUE(wire::wait_for([&] { return asked >= asked_before + 3; }));
    EXPECT_EQ(ran, QStringList{"Query"});
    EXPECT_EQ(endpoint.frames().size(), 1);

    // Nothing tells the endpoint about the change: it keeps asking the hold, and the next answer
    // releases the commands.
    busy = false;
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 4; }));
    // The first Query is the one answered before the others arrived; the last kept its place
    // behind Load and Save.
    EXPECT_EQ(ran, (QStringList{"Query", "Load", "Save", "Query"}));
    EXPECT_EQ(endpoint.frames()[1].id, 2);
    EXPECT_EQ(endpoint.frames()[2].id, 3);
    EXPECT_EQ(endpoint.frames()[3].id, 4);
}

TEST(Endpoint, RunsOneCommandAtATimeEvenWhenAHandlerProcessesEvents)
{
    fake_endpoint endpoint;
    QStringList events;
    endpoint.register_void_command("Slow", [&](QVariantMap) {
        events << "slow begins";
        // A second command arrives and timers fire while this handler runs
        // its own event loop.
        endpoint.deliver(wire::command_frame(2, "Fast", no_arguments()));
        // The timer proves that events were processed inside the handler. The further rounds then
        // give Fast more chances to start too early.
        bool timer_fired = false;
        QTimer::singleShot(0, [&] { timer_fired = true; });
        wire::wait_for([&] { return timer_fired; });
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        events << "slow ends";
    });
    endpoint.register_void_command("Fast", [&](QVariantMap) { events << "fast"; });

    endpoint.deliver(wire::command_frame(1, "Slow", no_arguments()));
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 2; }));
    // Fast arrived while Slow was running, yet starts only after Slow has returned.
    EXPECT_EQ(events, (QStringList{"slow begins", "slow ends", "fast"}));
    EXPECT_EQ(endpoint.frames()[0].id, 1);
    EXPECT_EQ(endpoint.frames()[1].id, 2);
}

// Work a handler queues for the event loop (a folder-wide save) starts once
// the command has been answered and no longer runs, never inside it: what
// comes meanwhile and is not held runs while the work waits, as the owner's
// holds decide.
TEST(Endpoint, WorkAHandlerQueuesDoesNotRunInsideItsCommand)
{
    fake_endpoint endpoint;
    QStringList events;
    endpoint.register_void_command("Start", [&](QVariantMap) {
        // The timer is set within the handler but fires after it. Were the work run inside Start,
        // the reply to Start could not be out yet and the wait for two frames would fail.
        QTimer::singleShot(0, &endpoint, [&] {
            events << "work begins";
            endpoint.deliver(wire::command_frame(2, "Other", no_arguments()));
            wire::wait_for([&] { return endpoint.frames().size() == 2; });
            events << "work ends";
        });
    });
    endpoint.register_void_command("Other", [&](QVariantMap) { events << "other"; });

    endpoint.deliver(wire::command_frame(1, "Start", no_arguments()));
    // The reply to Start exists before the work does anything, so the test waits for the end of
    // the work rather than for a number of frames.
    ASSERT_TRUE(wire::wait_for([&] { return events.contains("work ends"); }));
    EXPECT_EQ(events, (QStringList{"work begins", "other", "work ends"}));
    ASSERT_EQ(endpoint.frames().size(), 2);
    EXPECT_EQ(endpoint.frames()[0].id, 1);
    EXPECT_EQ(endpoint.frames()[1].id, 2);
}

TEST(Endpoint, EveryCommandIsAnsweredAndVoidOrMissingHandlersGiveTheEmptyReply)
{
    fake_endpoint endpoint;
    endpoint.register_void_command("Void", [](QVariantMap) {});
    endpoint.register_command("Echo", [](QVariantMap arguments) { return arguments.value("Value"); });

    // The middle command has no handler. It is answered in its turn all the same, or the sender
    // would wait for id 2.
    endpoint.deliver(wire::command_frame(1, "Void", no_arguments()) +
                     wire::command_frame(2, "Unknown", no_arguments()) +
                     wire::command_frame(3, "Echo", wire::map_variant({{"Value", wire::string_variant("hi")}})));
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 3; }));
    const auto frames = endpoint.frames();
    for (const auto& frame : frames)
        EXPECT_EQ(frame.kind, "<");
    // A void handler and a missing one give the same payload, an invalid QVariant, so a partner
    // cannot tell them apart by the reply.
    EXPECT_EQ(frames[0].payload, wire::invalid_variant());
    EXPECT_EQ(frames[1].payload, wire::invalid_variant());
    EXPECT_EQ(frames[2].payload, wire::string_variant("hi"));
}

TEST(Endpoint, ALaterRegistrationReplacesTheEarlierOne)
{
    fake_endpoint endpoint;
    // Both handlers answer, but with different numbers, so the reply shows which one ran.
    endpoint.register_command("Q", [](QVariantMap) { return QVariant(1); });
    endpoint.register_command("Q", [](QVariantMap) { return QVariant(2); });
    endpoint.deliver(wire::command_frame(1, "Q", no_arguments()));
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 1; }));
    EXPECT_EQ(endpoint.frames()[0].payload, wire::int_variant(2));
}

TEST(Endpoint, SentCommandsCountTheirIdsFromOne)
{
    // Sending writes the frame at once, so no event loop has to run before the frames are read.
    fake_endpoint endpoint;
    endpoint.send("ActionDone", {{"Name", "ImageSaved"}});
    endpoint.send("ActionDone", {{"Name", "ImageRemoved"}});
    const auto frames = endpoint.frames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].kind, ">");
    EXPECT_EQ(frames[0].id, 1);
    EXPECT_EQ(frames[1].id, 2);
    // The payload of a command holds its name and its argument map, here decoded again to check
    // both.
    const auto command = wire::decode_command(frames[1].payload);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->first, "ActionDone");
    EXPECT_EQ(command->second.toMap().value("Name"), QVariant("ImageRemoved"));
}

TEST(Endpoint, RepliesArriveWhileAHandlerRuns)
{
    fake_endpoint endpoint;
    QVariant answer;
    endpoint.register_void_command("AskBack", [&](QVariantMap) {
        // The call writes a command of its own and returns the object that will receive the reply
        // with the same id.
        zev::ipc_v2_response* response = endpoint.call("Question", {});
        // The partner answers while this handler still runs.
        QTimer::singleShot(0, [&endpoint, id = response->id] {
            // The id was copied into the lambda, so the timer does not depend on the response
            // object.
            endpoint.deliver(wire::reply_frame(id, wire::string_variant("answer")));
        });
        // The wait has to process events, otherwise the timer that delivers the answer could never
        // fire while this handler runs.
        if (response->wait(20000))
            answer = response->result();
    });
    endpoint.deliver(wire::command_frame(1, "AskBack", no_arguments()));
    // The two frames are the question sent by the handler and the reply to AskBack itself.
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 2; }));
    EXPECT_EQ(answer, QVariant("answer"));
}

TEST(Endpoint, AnyKindButTheCommandKindIsAReply)
{
    fake_endpoint endpoint;
    zev::ipc_v2_response* first = endpoint.call("One", {});
    zev::ipc_v2_response* second = endpoint.call("Two", {});
    // The spies are attached before the replies are delivered, so that no signal is missed.
    QSignalSpy first_ready(first, &zev::ipc_v2_response::ready);
    QSignalSpy second_ready(second, &zev::ipc_v2_response::ready);
    // Both replies in one read; a reply for an id never sent is dropped.
    endpoint.deliver(wire::frame("?", second->id, wire::int_variant(2)) + wire::reply_frame(99, wire::int_variant(9)) +
                     wire::reply_frame(first->id, wire::int_variant(1)));
    ASSERT_TRUE(wire::wait_for([&] { return first_ready.size() == 1 && second_ready.size() == 1; }));
    EXPECT_EQ(first->result(), QVariant(1));
    EXPECT_EQ(second->result(), QVariant(2));
    EXPECT_EQ(endpoint.frames().size(), 2);  // the two commands, no answer to a reply
}

TEST(Endpoint, APayloadThatDoesNotDecodeReachesNoHandlerButIsAnswered)
{
    fake_endpoint endpoint;
    int calls = 0;
    endpoint.register_void_command("LoadFiles", [&](QVariantMap) { ++calls; });
    // A map whose one value has a type the endpoint does not decode, which makes the whole payload
    // fail.
    const QByteArray image_argument = wire::map_variant({{"Photo", wire::variant(wire::image_type, wire::be32(0))}});
    endpoint.deliver(wire::command_frame(4, "LoadFiles", image_argument) +
                     wire::command_frame(5, "LoadFiles", wire::int_variant(3)));
    ASSERT_TRUE(wire::wait_for([&] { return endpoint.frames().size() == 2; }));
    // The foreign type reaches nothing; a plain value that is no map runs with no arguments.
    EXPECT_EQ(calls, 1);
    // The command that could not be decoded still gets the empty reply under its own id, ahead of
    // the one that ran.
    EXPECT_EQ(endpoint.frames()[0].id, 4);
    EXPECT_EQ(endpoint.frames()[0].payload, wire::invalid_variant());
}

TEST(Endpoint, DropsTheConnectionOnAFrameBeyondTheBound)
{
    fake_endpoint endpoint;
    // Only the header is sent: kind, id and length. The length alone, equal to max_frame_bytes, is
    // enough for the drop, which happens during the read and before any payload arrives.
    endpoint.deliver(wire::text(">") + wire::be32(1) + wire::be32(quint32(zev::channel_format::max_frame_bytes)));
    EXPECT_TRUE(endpoint.dropped);
}

TEST(Endpoint, AReplyForAConnectionThatHasGoneIsDropped)
{
    fake_endpoint endpoint;
    // The handler runs normally, but the connection is gone by the time its reply would be
    // written.
    endpoint.register_void_command("Leave", [&](QVariantMap) { endpoint.connected = false; });
    endpoint.deliver(wire::command_frame(1, "Leave", no_arguments()));
    // Starting the capture after the delivery is early enough, since the handler runs only once
    // the event loop does.
    wire::message_capture capture;
    ASSERT_TRUE(wire::wait_for([&] { return capture.contains("Dropping the reply for command 'Leave' (1)"); }));
    EXPECT_TRUE(endpoint.written.isEmpty());
}

TEST(Endpoint, APartnersLongCommandNameReachesTheLogOnlyAsAnExcerpt)
{
    fake_endpoint endpoint;
    // 1 << 20 is 1048576, the character count expected in the log below.
    const QString long_name = QString(1 << 20, QLatin1Char('x'));
    wire::message_capture capture;
    // No handler has this name yet, so the first part covers the log lines of a command that
    // nobody handles.
    endpoint.deliver(wire::command_frame(9, long_name, no_arguments()));
    ASSERT_TRUE(wire::wait_for([&] { return !endpoint.frames().isEmpty(); }));
    // If a line is too long, only its first 80 characters go into the failure message.
    for (const QString& line : capture.messages())
        EXPECT_LT(line.size(), 1024) << qPrintable(line.left(80));
    EXPECT_TRUE(capture.contains("Sending reply for command 'xxx"));
    EXPECT_TRUE(capture.contains("(1048576 characters)"));

    // A reply to a peer that has gone is dropped with the same excerpt.
    endpoint.register_void_command(long_name, [&](QVariantMap) { endpoint.connected = false; });
    // Now the name has a handler, which ends the connection, so the reply takes the dropping path.
    // The capture still holds the earlier lines, and the last loop checks old and new ones alike.
    endpoint.deliver(wire::command_frame(10, long_name, no_arguments()));
    ASSERT_TRUE(wire::wait_for([&] { return capture.contains("Dropping the reply for command 'xxx"); }));
    for (const QString& line : capture.messages())
        EXPECT_LT(line.size(), 1024) << qPrintable(line.left(80));
}
