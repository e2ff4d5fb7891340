/*
 * Runs a client connection against a fake service on the local machine and checks its line
 * protocol, one JSON object per line. An image passed to send waits its turn, goes out, and is in
 * flight until the service answers "queued" with an identifier; its task is then pending under
 * that identifier until a "result" or an "error" ends it. Sockets are served on a worker thread,
 * so signals reach the tests through the event loop, and the tests wait on spies, on log messages
 * or on lines the service received. Further tests cover lost connections, oversized or useless
 * replies, abandoned tasks and stopping.
 */
#include "ml/direct_ml_service_connection.h"

#include <atomic>
#include <ostream>
#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ml/direct_ml_reader.h"
#include "ml/direct_ml_wire.h"
#include "ml/network_thread.h"
#include "ml/task_info.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/standin_service.h"

namespace
{
const char* const id_a = "6f1c3b52-0d5e-4a8e-9a43-1f7d0c2a9b11";
// Written with braces, unlike the other two: both spellings have to be accepted.
const char* const id_b = "{0b7a9d10-5c2e-4f6b-8e1a-3d4c5b6a7f80}";
const char* const id_c = "c0ffee00-1234-4567-89ab-cdef01234567";

// The line end belongs to the message, so several of these can be joined into one write and are
// still read one by one.
QByteArray queued(const char* id)
{
    return QByteArray("{\"type\":\"queued\",\"task\":\"") + id + "\"}\n";
}

// The extra text goes in behind the identifier and must bring its own leading comma, as in
// ",\"image\":\"QUJD\"".
QByteArray result(const char* id, const char* extra = "")
{
    return QByteArray("{\"type\":\"result\",\"task\":\"") + id + "\"" + extra + "}\n";
}

// The line the service receives for an image, without its line end.
QByteArray sent_line(const QByteArray& image)
{
    return "{\"img\":\"" + image.toBase64() + "\"}";
}

TEST(DirectMLWire, AnImageLineIsItsBase64InOneJsonObject)
{
    // A 1 x 1 grey PNG, as a client would send it.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010800000000"
                                               "3a7e9b550000000a49444154789c63600000000200015a7b5d5d0000000049454e44ae426082");
    EXPECT_EQ(direct_ml_wire::image_line(png),
              "{\"img\":\"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABWntdXQAAAABJRU5ErkJggg==\"}\n");
    // Seven bytes are two groups of three and one left over, which gives 12 Base64 characters
    // ending in "==". That alphabet has nothing JSON would need to escape.
    EXPECT_EQ(direct_ml_wire::image_line("image A"), "{\"img\":\"aW1hZ2UgQQ==\"}\n");
    EXPECT_EQ(direct_ml_wire::image_line(""), "{\"img\":\"\"}\n");
}

TEST(DirectMLWire, TheReplyBoundHoldsTheLargestMaskOfTheOutputSize)
{
    for (const int edge : {1, 64, 509})
    {
        // Noise, stored without compression: the longest PNG of this size.
        QImage mask(edge, edge, QImage::Format_Grayscale8);
        // A fixed start value gives the same noise, and so the same reply length, in each run.
        quint32 state = 12345;
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x)
                mask.scanLine(y)[x] = uchar((state = state * 1103515245u + 12345u) >> 24);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Quality 100 is what switches compression off in Qt's PNG writer.
        ASSERT_TRUE(mask.save(&buffer, "PNG", 100));
        ml_service_output_def output;
        output.width = output.height = edge;
        // The box is included because a real reply carries more than the mask. At edge 509 the
        // rows alone take 509 * 510 = 259590 bytes, counting PNG's filter byte per row, and Base64
        // turns these into 346120 characters.
        const QByteArray reply = result(id_a, (",\"precise_bb\":[0,0,1,1],\"image\":\"" + png.toBase64() + "\"").constData());
        EXPECT_LE(reply.size(), direct_ml_wire::max_reply_length(output)) << edge;
        // Not much more: a reply far beyond the mask is refused.
        EXPECT_LT(direct_ml_wire::max_reply_length(output), 2 * reply.size() + 2 * 1024 * 1024) << edge;
    }
    // Sizes beyond what this program works with give no more room than the largest it does.
    ml_service_output_def huge;
    huge.width = huge.height = 20000;
    ml_service_output_def largest;
    largest.width = largest.height = max_network_edge;
    EXPECT_EQ(direct_ml_wire::max_reply_length(huge), direct_ml_wire::max_reply_length(largest));
}

// Shared set-up: a listening service, a connection that is not yet started, spies on its signals
// and three tasks. Each test calls start itself, so it can send or connect spies beforehand.
class DirectMLServiceConnectionTest : public testing::Test
{
protected:
    DirectMLServiceConnectionTest()
    {
        a.image_file_path = "a.jpg";
        b.image_file_path = "b.jpg";
        c.image_file_path = "c.jpg";
        // Keeps the tests that lose their connection, some of them several times, from waiting
        // long.
        connection.setReconnectDelay(20);
    }

    // Waits for both ends, since the service may accept before the connection has handled its own
    // state change. A failed assertion in here leaves only this helper, not the calling test.
    void start()
    {
        connection.start("127.0.0.1", service.port(), {"segmentation_result"});
        ASSERT_TRUE(service.wait_for_connection());
        ASSERT_TRUE(ml_test::wait_for([&] { return connection.isConnected(); }));
    }

    // Nothing further arrives at the service for a while.
    bool service_stays_quiet()
    {
        const int before = service.received_lines().size();
        // The condition never holds, so the wait runs its full time while events are still
        // handled.
        ml_test::wait_for([] { return false; }, 150);
        return service.received_lines().size() == before;
    }

    // The order matters: members are destroyed in reverse, so the spies go before the connection
    // they watch, and the connection goes before the service it talks to.
    ml_test::fake_service service;
    DirectMLServiceConnection connection{"CarSegNet", nullptr};
    QSignalSpy results{&connection, &DirectMLServiceConnection::resultReady};
    QSignalSpy failures{&connection, &DirectMLServiceConnection::taskFailed};
    QSignalSpy parameters{&connection, &DirectMLServiceConnection::parametersReceived};
    // The connection hands back the same pointers it was given, so tests tell tasks apart by
    // address.
    task_info a, b, c;
};

TEST_F(DirectMLServiceConnectionTest, ImagesGoOutOneAtATimeEachAfterTheQueuedBeforeIt)
{
    ml_test::message_capture capture;
    start();
    connection.send(&a, "image A");
    connection.send(&b, "image B");
    connection.send(&c, "image C");
    EXPECT_TRUE(connection.isBusy());
    EXPECT_EQ(service.next_line(), sent_line("image A"));
    // B and C are held back, because A has not been acknowledged yet.
    EXPECT_TRUE(service_stays_quiet());

    // Parameters in between leave the image in flight.
    service.write(ml_test::parameters_line());
    ASSERT_TRUE(parameters.wait(20000));
    EXPECT_TRUE(service_stays_quiet());

    service.write(queued(id_a));
    EXPECT_EQ(service.next_line(), sent_line("image B"));
    service.write(queued(id_b));
    EXPECT_EQ(service.next_line(), sent_line("image C"));
    service.write(queued(id_c));
    // An acknowledgement has no spy here, so the log shows when it was handled. The third count
    // also proves that the first two images are still pending.
    ASSERT_TRUE(ml_test::wait_for([&] { return capture.contains("(3 results are pending)"); }));
    EXPECT_TRUE(capture.contains("CarSegNet: Queued image a.jpg as " + QString(id_a) + "... (1 results are pending)"));
    EXPECT_TRUE(capture.contains("(2 results are pending)"));

    // Results come in any order and each reaches its own task, whole.
    service.write(result(id_b, ",\"image\":\"QUJD\"") + result(id_c) + result(id_a));
    // The service answered b, c, a, and the signals must keep that order instead of the order of
    // sending.
    ASSERT_TRUE(ml_test::wait_for([&] { return results.size() == 3; }));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &b);
    EXPECT_EQ(results.at(0).at(1).value<QJsonObject>().value("image").toString(), "QUJD");
    // The type is still in the object: the reply is passed on as it came, not only its image.
    EXPECT_EQ(results.at(0).at(1).value<QJsonObject>().value("type").toString(), "result");
    EXPECT_EQ(results.at(1).at(0).value<task_info*>(), &c);
    EXPECT_EQ(results.at(2).at(0).value<task_info*>(), &a);
    EXPECT_FALSE(connection.isBusy());
}

TEST_F(DirectMLServiceConnectionTest, ImagesWaitUntilTheServiceIsReachable)
{
    ml_test::message_capture capture;
    // Sent before start, so there is no worker to write to; the image must be kept, not lost.
    connection.send(&a, "early");
    ml_test::wait_for([] { return false; }, 50);
    EXPECT_TRUE(connection.isBusy());
    start();
    EXPECT_EQ(service.next_line(), sent_line("early"));
    EXPECT_FALSE(capture.contains("bytes not sent"));
}

// One line the connection cannot use, with its line end, and a part of the message it must log for
// it.
struct bad_line_case
{
    const char* line;
    const char* message;
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Percent-encoding
// keeps line ends and quotes out of the test output.
void PrintTo(const bad_line_case& row, std::ostream* stream)
{
    *stream << QByteArray(row.line).toPercentEncoding().constData();
}

class DirectMLServiceConnectionBadLine : public DirectMLServiceConnectionTest,
                                         public testing::WithParamInterface<bad_line_case>
{
};

TEST_P(DirectMLServiceConnectionBadLine, IsLoggedAndTheNextLineIsHandled)
{
    ml_test::message_capture capture;
    start();
    connection.send(&a, "image A");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    // Good lines follow in the same write, so the bad one must be consumed up to its line end and
    // no further. The result at the end shows that A stayed in flight through it.
    service.write(QByteArray(GetParam().line) + ml_test::parameters_line() + queued(id_a) + result(id_a));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(parameters.size(), 1);
    // Exactly one message: a bad line is neither passed over in silence nor reported twice.
    EXPECT_EQ(capture.count(GetParam().message), 1) << capture.messages().join('\n').toStdString();
}

// "42" is valid JSON but neither an object nor an array, so it counts as unreadable. "[1,2]" can
// be read but has no type, and a type of 7 is not a string, so both are logged with an empty type.
// Types are compared with regard to case, hence "Parameters" is unknown.
INSTANTIATE_TEST_SUITE_P(
    Lines, DirectMLServiceConnectionBadLine,
    testing::Values(bad_line_case{"\n", "CarSegNet: Failed to parse server reply:"},
                    bad_line_case{"not json\n", "CarSegNet: Failed to parse server reply:"},
                    bad_line_case{"42\n", "CarSegNet: Failed to parse server reply:"},
                    bad_line_case{"{\"type\":\"result\"\n", "CarSegNet: Failed to parse server reply:"},
                    bad_line_case{"[1,2]\n", "CarSegNet: Received unknown message type \"\""},
                    bad_line_case{"{\"type\":\"Parameters\"}\n", "Received unknown message type \"Parameters\""},
                    bad_line_case{"{\"type\":7}\n", "Received unknown message type \"\""},
                    bad_line_case{"{\"type\":\"parameters\",\"input\":{\"image_type\":\"image_rgb\","
                                  "\"image_size\":[5,6]}}\n",
                                  "CarSegNet: Received invalid parameters:"}));

TEST_F(DirectMLServiceConnectionTest, JunkLinesAreLoggedAsShortExcerptsAndThenOnlyCounted)
{
    ml_test::message_capture capture;
    start();
    // The announced size sets the reply bound. Rows of a 1024 x 1024 mask take 1024 * 1025 bytes,
    // about 1.4 million characters in Base64, so lines of a mebibyte still fit.
    service.write(ml_test::parameters_line(1024));
    ASSERT_TRUE(parameters.wait(20000));

    // Lines of a mebibyte each, within the network's reply bound: of an
    // unknown type, unreadable, an error and parameters that do not hold;
    // fewer in a row than drop the connection.
    const QByteArray filler(1024 * 1024, 'x');
    const int junk_lines = 12;
    QByteArray junk;
    for (int i = 0; i < junk_lines; ++i)
        junk += "{\"type\":\"chatter\",\"text\":\"" + filler + "\"}\n";
    service.write(junk);
    service.write("not json " + filler + "\n");
    service.write("{\"type\":\"error\",\"text\":\"" + filler + "\"}\n");
    service.write("{\"type\":\"parameters\",\"input\":{\"image_type\":\"" + filler + "\"}}\n");
    // All handled before an image goes out, which the error would otherwise fail.
    ASSERT_TRUE(ml_test::wait_for([&] { return capture.contains("has output_type="); }, 120000))
        << capture.messages().join('\n').left(4000).toStdString();
    connection.send(&a, "image A");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    service.write(queued(id_a) + result(id_a));
    ASSERT_TRUE(results.wait(20000));

    const QStringList messages = capture.messages();
    qint64 logged = 0;
    for (const QString& message : messages)
    {
        logged += message.size();
        EXPECT_LT(message.size(), 2048) << message.left(200).toStdString();
    }
    // About 15 MiB came in, so the log must stay small in total and not just per message.
    EXPECT_LT(logged, 64 * 1024);
    // Three of the 12 unknown lines are logged. The other 9 and the unreadable line make 10, which
    // is the junk_lines - 2 expected below.
    EXPECT_EQ(capture.count("Received unknown message type \"chatter\""), 3);
    // The rest of the unknown lines and the unreadable one are counted.
    EXPECT_TRUE(capture.contains(QStringLiteral("... and %1 more lines of unknown type").arg(junk_lines - 2)))
        << messages.join('\n').left(4000).toStdString();
    // "text" comes first although the service sent "type" first: the object was parsed and written
    // out again, with its keys sorted.
    EXPECT_TRUE(capture.contains("Received error {\"text\":\"xxx"));
    // 24 characters stand before the filler and 2 after it: 24 + 1048576 + 2 = 1048602, without
    // the line end.
    EXPECT_TRUE(capture.contains("... (1048602 bytes)"));
}

TEST(DirectMLServiceConnectionFlood, UselessLinesAreReadOffThisThreadAndARunOfThemDropsTheConnection)
{
    ml_test::message_capture capture;
    // After its parameters, the service sends lines of a mebibyte of an unknown type without end.
    test_support::standin_process standin({"CarSegNet"}, {"--fault", "flood"});
    ASSERT_TRUE(standin.started());
    DirectMLServiceConnection connection{"CarSegNet", nullptr};
    connection.setReconnectDelay(20);
    QSignalSpy parameters(&connection, &DirectMLServiceConnection::parametersReceived);
    connection.start("127.0.0.1", standin.port("CarSegNet"), {"segmentation_result"});
    NetworkWorker* worker = nullptr;
    // The worker may not exist right after start, so its pointer is fetched anew in each round
    // until it is there and connected.
    ASSERT_TRUE(ml_test::wait_for([&] {
        worker = connection.findChild<NetworkThread*>()->currentWorker();
        return worker != nullptr && connection.isConnected();
    }));
    // Counted on the worker's thread and read on this one, hence atomic.
    std::atomic<int> losses{0};
    // A direct connection runs the lambda on the thread that emits. A queued one to an object of
    // this thread would never run during the loop below, which handles no events.
    QObject::connect(
        worker, &NetworkWorker::stateChanged, worker,
        [&losses](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                ++losses;
        },
        Qt::DirectConnection);
    // This thread, the connection's, turns no event loop meanwhile: the lines
    // are read, refused and the connection dropped and opened again without it.
    const QDeadlineTimer bound(60000);
    // A second loss is possible only after a reconnect, so two of them prove that the worker drops
    // and reopens by itself.
    while (losses < 2 && !bound.hasExpired())
        std::this_thread::yield();
    ASSERT_GE(losses, 2) << capture.messages().join('\n').left(4000).toStdString();

    // The service's own messages still reach the connection.
    ASSERT_TRUE(ml_test::wait_for([&] { return !parameters.isEmpty(); }));
    const QStringList messages = capture.messages();
    for (const QString& message : messages)
        EXPECT_LT(message.size(), 2048) << message.left(200).toStdString();
    // One message for each drop, with the length of the run and the start of its last line.
    EXPECT_GE(capture.count(QStringLiteral("CarSegNet: %1 lines in a row were none of the service's messages; dropping "
                                           "the connection. The last: {\"type\":\"chatter\"")
                                .arg(direct_ml_reader::max_unusable_run)),
              2)
        << messages.join('\n').left(4000).toStdString();
    // The lambda refers to losses, which is destroyed before the connection because it was
    // declared later; stopping here comes ahead of both.
    connection.stop();
}

TEST_F(DirectMLServiceConnectionTest, QueuedWithoutAnImageInFlightChangesNothing)
{
    ml_test::message_capture capture;
    start();
    connection.send(&a, "image A");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    // The first "queued" takes A out of flight and the second finds nothing there. So id_b is
    // never tied to a task and its result has none to reach, while A's own result still arrives.
    service.write(queued(id_a) + queued(id_b) + result(id_b) + result(id_a));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(capture.count("current_queueing_request wasn't set"), 1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &a);
    EXPECT_FALSE(connection.isBusy());
}

TEST_F(DirectMLServiceConnectionTest, ResultForATaskThatIsNotPendingIsDroppedWithAWarning)
{
    ml_test::message_capture capture;
    start();
    connection.send(&a, "image A");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    // The result for id_c was never announced, and the second one for id_a comes after the first
    // has ended that task. These are the two warnings expected below.
    service.write(queued(id_a) + result(id_c) + result(id_a) + result(id_a));
    ASSERT_TRUE(results.wait(20000));
    // The second warning follows the result signal, so waiting for the signal alone would be too
    // early.
    ASSERT_TRUE(ml_test::wait_for([&] { return capture.count("Dropped a result for task") == 2; }));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &a);
}

TEST_F(DirectMLServiceConnectionTest, MissingTaskIdentifiersMeetAsTheNullIdentifier)
{
    start();
    connection.send(&a, "image A");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    // One line has no identifier and the other an unreadable one. Both are read as the null
    // identifier, so the result finds the task queued under it.
    service.write("{\"type\":\"queued\"}\n{\"type\":\"result\",\"task\":\"not-a-uuid\"}\n");
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &a);
}

TEST_F(DirectMLServiceConnectionTest, ErrorFailsTheImageInFlightAndTheNextImageGoesOut)
{
    start();
    connection.send(&a, "image A");
    connection.send(&b, "image B");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    // No task is named and none is pending, so the error is taken to be about the image in flight.
    service.write("{\"type\":\"error\",\"message\":\"model crashed\"}\n");
    ASSERT_TRUE(failures.wait(20000));
    EXPECT_EQ(failures.at(0).at(0).value<task_info*>(), &a);
    EXPECT_TRUE(failures.at(0).at(1).toString().contains("model crashed"));
    // No "queued" came for A; its failure alone must free the way, or the connection would stand
    // still after an error.
    EXPECT_EQ(service.next_line(), sent_line("image B"));
    service.write(queued(id_b) + result(id_b));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &b);
    // B had not been sent when the error came, so it must not be failed along with A.
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(DirectMLServiceConnectionTest, ErrorNamingAQueuedTaskFailsThatTask)
{
    start();
    connection.send(&a, "image A");
    connection.send(&b, "image B");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    // Puts A among the pending tasks and B in flight, so the error has two tasks it could hit and
    // must go by the identifier.
    service.write(queued(id_a));
    ASSERT_EQ(service.next_line(), sent_line("image B"));
    service.write(QByteArray("{\"type\":\"error\",\"task\":\"") + id_a + "\"}\n");
    ASSERT_TRUE(failures.wait(20000));
    EXPECT_EQ(failures.at(0).at(0).value<task_info*>(), &a);
    // B is still on its way.
    service.write(queued(id_b) + result(id_b));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &b);
}

TEST_F(DirectMLServiceConnectionTest, ErrorNamingATaskThatIsNotPendingLeavesTheImageInFlight)
{
    start();
    connection.send(&a, "image A");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    // A task answered already, or abandoned: the error is not about the image on its way.
    service.write(QByteArray("{\"type\":\"error\",\"task\":\"") + id_c + "\"}\n" + queued(id_a) + result(id_a));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &a);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_FALSE(connection.isBusy());
}

TEST_F(DirectMLServiceConnectionTest, LostConnectionResendsTheUnacknowledgedImageAndFailsQueuedTasks)
{
    // Created before start so that it records the first connection's states too.
    QSignalSpy states(&connection, &DirectMLServiceConnection::connectionStateChanged);
    start();
    connection.send(&a, "image A");
    connection.send(&b, "image B");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    service.write(queued(id_a));
    ASSERT_EQ(service.next_line(), sent_line("image B"));

    // A is pending: its identifier means nothing to a new connection, so the task fails. B was
    // never acknowledged and can be sent again.
    service.close_client();
    ASSERT_TRUE(failures.wait(20000));
    EXPECT_EQ(failures.at(0).at(0).value<task_info*>(), &a);
    EXPECT_TRUE(failures.at(0).at(1).toString().contains("connection"));
    // The argument counts connections since the service began, so 2 stands for the first
    // reconnect.
    ASSERT_TRUE(service.wait_for_connection(2));
    EXPECT_EQ(service.next_line(), sent_line("image B"));
    service.write(queued(id_b) + result(id_b));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &b);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(connection.isBusy());
    // A spy keeps the arguments of each signal as a list, so the search is for a list with this
    // one state.
    EXPECT_TRUE(states.contains(QVariantList{QVariant::fromValue(QAbstractSocket::UnconnectedState)}));
}

TEST_F(DirectMLServiceConnectionTest, AnImageIsSentAgainOnceThenItsTaskFails)
{
    start();
    connection.send(&a, "image A");
    connection.send(&b, "image B");
    // B waits behind A all this time. It has not been sent, so neither loss counts against it.
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    service.close_client();
    ASSERT_TRUE(service.wait_for_connection(2));
    // First loss: A goes out again on the second connection and no failure is reported yet.
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    EXPECT_TRUE(failures.isEmpty());

    // Dropped again before "queued": the image goes no more, the next one does.
    service.close_client();
    ASSERT_TRUE(failures.wait(20000));
    EXPECT_EQ(failures.at(0).at(0).value<task_info*>(), &a);
    EXPECT_TRUE(failures.at(0).at(1).toString().contains("lost twice")) << failures.at(0).at(1).toString().toStdString();
    ASSERT_TRUE(service.wait_for_connection(3));
    // With A given up, the third connection begins with B instead of trying A again.
    EXPECT_EQ(service.next_line(), sent_line("image B"));
    service.write(queued(id_b));
    ASSERT_TRUE(ml_test::wait_for([&] { return connection.isBusy(); }));

    // An image acknowledged after its resend starts afresh: B, once queued,
    // is no longer in flight, and C may be resent once in its turn.
    connection.send(&c, "image C");
    EXPECT_EQ(service.next_line(), sent_line("image C"));
    // Loses B, which is pending, and C, which is in flight: B fails, and C is sent once more.
    service.close_client();
    ASSERT_TRUE(service.wait_for_connection(4));
    EXPECT_EQ(service.next_line(), sent_line("image C"));
    service.write(queued(id_c) + result(id_c));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &c);
    // B's result went with the second connection.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures.at(1).at(0).value<task_info*>(), &b);
}

TEST_F(DirectMLServiceConnectionTest, AReplyBeyondTheNetworksLargestMaskDropsTheConnectionAndFailsItsTasks)
{
    ml_test::message_capture capture;
    start();
    // Sets a small reply bound before any result comes, so the oversized reply is measured against
    // this size.
    service.write(ml_test::parameters_line(64));
    ASSERT_TRUE(parameters.wait(20000));
    connection.send(&a, "image A");
    connection.send(&b, "image B");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    service.write(queued(id_a));
    ASSERT_EQ(service.next_line(), sent_line("image B"));
    service.write(queued(id_b));
    ASSERT_TRUE(ml_test::wait_for([&] { return capture.contains("(2 results are pending)"); }));

    // The largest mask of 64 x 64 pixels takes a few KiB in a reply; this one
    // is far beyond it, though well below the ceiling of any reply.
    const QByteArray flood = ",\"image\":\"" + QByteArray(2 * 1024 * 1024, 'A') + "\"";
    service.write(result(id_a, flood.constData()));
    ASSERT_TRUE(service.wait_for_connection(2));
    // The reply named only A, but B was pending on the same connection and is lost with it.
    ASSERT_TRUE(ml_test::wait_for([&] { return failures.size() == 2; }));
    // The reason given to the tasks is the size limit, not just a lost connection, so the user can
    // tell the two apart.
    for (const QList<QVariant>& failure : failures)
        EXPECT_TRUE(failure.at(1).toString().contains("reply of more than")) << failure.at(1).toString().toStdString();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(capture.contains("exceeds"));

    // On the new connection, a reply within the bound goes through.
    service.write(ml_test::parameters_line(64));
    ASSERT_TRUE(parameters.wait(20000));
    connection.send(&c, "image C");
    ASSERT_EQ(service.next_line(), sent_line("image C"));
    service.write(queued(id_c) + result(id_c, ",\"image\":\"QUJD\""));
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &c);
}

TEST_F(DirectMLServiceConnectionTest, AFloodOfRepliesIsHandledWhole)
{
    // Far more lines than the worker hands on before they are taken: the
    // connection takes each, so none is lost and the worker never stalls.
    start();
    // Taken from the worker's default settings, so the flood stays at three times the limit if
    // that changes.
    const int total = 3 * NetworkWorker::Settings().max_lines_waiting;
    QByteArray flood;
    for (int i = 0; i < total; ++i)
        flood += ml_test::parameters_line(64 + i);
    service.write(flood);
    ASSERT_TRUE(ml_test::wait_for([&] { return parameters.size() == total; }));
    // Each line carries its own width, from 64 upwards, so the last must be 64 + total - 1.
    // Together with the count, this shows the end of the flood arrived last.
    EXPECT_EQ(parameters.last().at(0).value<MLServiceIODef>().input.width, 64 + total - 1);
}

TEST_F(DirectMLServiceConnectionTest, AbandonedTasksAreNeitherSentNorReported)
{
    start();
    connection.send(&a, "image A");
    connection.send(&b, "image B");
    connection.send(&c, "image C");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    connection.abandon(&a);  // on its way: its "queued" still frees the way for the next image
    connection.abandon(&b);  // waiting: never sent
    service.write(queued(id_a));
    EXPECT_EQ(service.next_line(), sent_line("image C"));
    // A's result comes first. If it were still reported, it would be the first entry in the spy
    // and not C's.
    service.write(queued(id_c) + result(id_a) + result(id_c));
    ASSERT_TRUE(results.wait(20000));
    // Leaves time for a late signal before the count is checked.
    ml_test::wait_for([] { return false; }, 50);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).value<task_info*>(), &c);
    EXPECT_FALSE(connection.isBusy());
}

TEST_F(DirectMLServiceConnectionTest, StartsOnceAndReportsItsPeer)
{
    EXPECT_EQ(connection.peerAddressText(), "network-worker-not-started");
    EXPECT_FALSE(connection.isConnected());
    start();
    // Has no effect on a running connection: host, port and output types all stay those of the
    // first start.
    connection.start("127.0.0.2", 1, {});
    EXPECT_EQ(connection.serverHost(), "127.0.0.1");
    EXPECT_EQ(connection.serverPort(), service.port());
    EXPECT_EQ(connection.outputTypes(), QStringList{"segmentation_result"});
    EXPECT_EQ(connection.peerAddressText(), "127.0.0.1:" + QString::number(service.port()));
}

TEST_F(DirectMLServiceConnectionTest, StopEndsTheConnectionAndStartOpensItAgain)
{
    QSignalSpy states(&connection, &DirectMLServiceConnection::connectionStateChanged);
    start();
    // Takes effect before it returns: the state, the peer text and the final signal are checked
    // without waiting.
    connection.stop();
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(connection.peerAddressText(), "network-worker-not-started");
    EXPECT_EQ(states.last().at(0).value<QAbstractSocket::SocketState>(), QAbstractSocket::UnconnectedState);

    // Sent while stopped, the image waits for the next start, just as it does before the first
    // one.
    connection.send(&a, "image A");
    connection.start("127.0.0.1", service.port(), {});
    ASSERT_TRUE(service.wait_for_connection(2));
    EXPECT_EQ(service.next_line(), sent_line("image A"));
}

TEST_F(DirectMLServiceConnectionTest, LinesStillOnTheirWayWhenStoppedAreDropped)
{
    start();
    NetworkWorker* worker = connection.findChild<NetworkThread*>()->currentWorker();
    ASSERT_TRUE(worker);
    std::atomic<bool> handed_on{false};
    // Without a context object the lambda runs on the emitting thread, so the flag is set although
    // this thread handles no events.
    QObject::connect(worker, &NetworkWorker::lineReady, [&handed_on] { handed_on = true; });
    service.write(ml_test::parameters_line());
    // Without running this thread's event loop, so the line stays queued for the connection.
    const QDeadlineTimer bound(20000);
    while (!handed_on && !bound.hasExpired())
        std::this_thread::yield();
    ASSERT_TRUE(handed_on);

    connection.stop();
    // Delivers the calls queued for the connection. The parameters line is among them and must be
    // ignored, because it belongs to a worker that has been stopped.
    QCoreApplication::sendPostedEvents(&connection, QEvent::MetaCall);
    EXPECT_TRUE(parameters.isEmpty());
}

TEST_F(DirectMLServiceConnectionTest, StopCalledThroughASignalReportsTheEndAndFailsQueuedTasks)
{
    ml_test::message_capture capture;
    QSignalSpy states(&connection, &DirectMLServiceConnection::connectionStateChanged);
    start();
    connection.send(&a, "image A");
    ASSERT_EQ(service.next_line(), sent_line("image A"));
    service.write(queued(id_a));
    // The task must be pending before the stop; an image still in flight would be kept for a
    // resend and not failed.
    ASSERT_TRUE(ml_test::wait_for([&] { return capture.contains("Queued image a.jpg"); }));

    QObject trigger;
    // When stop runs as a slot, sender() in the connection is the trigger and not the worker. The
    // final state and the failed tasks must be reported all the same.
    QObject::connect(&trigger, &QObject::objectNameChanged, &connection, &DirectMLServiceConnection::stop);
    // Changing the name emits the signal, and with both objects on this thread stop has finished
    // when the call returns.
    trigger.setObjectName("stop");
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(states.last().at(0).value<QAbstractSocket::SocketState>(), QAbstractSocket::UnconnectedState);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).at(0).value<task_info*>(), &a);
}
}  // namespace
