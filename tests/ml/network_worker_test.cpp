/*
 * Runs a NetworkWorker on its real NetworkThread against a service double on the loopback
 * interface. The test's thread asks the worker to connect or write through queued calls. Lines and
 * state changes come back as signals to a collector that lives on the test's thread. They arrive
 * only while the test waits with a running event loop, so each check follows a wait. The tests
 * cover the cutting of the stream into lines, reconnection, the limit on line length and the limit
 * on lines not yet taken.
 */
#include "ml/network_worker.h"

#include <QList>
#include <QObject>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "ml/ml_metatypes.h"
#include "ml/network_thread.h"
#include "tests/ml/ml_test_support.h"

namespace
{
// Receives the worker's reports on the test's thread.
class collector : public QObject
{
public:
    QList<QByteArray> lines;
    // Runs parallel to lines: the number at an index belongs to the line at the same index.
    QList<int> numbers;
    QList<QAbstractSocket::SocketState> states;
};

class NetworkWorkerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Signals between threads are queued with copies of their arguments, which Qt can do only
        // for types it knows, so registration comes first.
        register_ml_service_metatypes();
        // The worker becomes known only through this signal, so its own signals are connected in
        // here. Using reports as the context object makes the slots run on the test's thread.
        QObject::connect(&thread, &NetworkThread::worker_started, &reports, [this](NetworkWorker* started) {
            worker = started;
            QObject::connect(worker, &NetworkWorker::lineReady, &reports, [this](QByteArray line, int number) {
                reports.lines.append(line);
                reports.numbers.append(number);
            });
            QObject::connect(worker, &NetworkWorker::stateChanged, &reports,
                             [this](QAbstractSocket::SocketState state) { reports.states.append(state); });
        });
    }

    // The thread must have ended before the members go: reports is destroyed before thread, and
    // the worker still sends to it while it runs.
    void TearDown() override
    {
        thread.quit();
        thread.wait();
    }

    // Returns once the service has seen the connection. The worker may learn of it a little later,
    // so tests that need its side wait for isConnected as well.
    void start(NetworkWorker::Settings settings = {}, const QString& host = QStringLiteral("127.0.0.1"))
    {
        start_thread(settings);
        connect_to(host, service.port());
        ASSERT_TRUE(service.wait_for_connection());
    }

    void start_thread(NetworkWorker::Settings settings = {})
    {
        // Overrides any delay the caller set, so that reconnection tests take milliseconds. The
        // settings are handed over before the thread starts.
        settings.reconnect_delay_ms = 20;
        thread.setWorkerSettings(settings);
        thread.start();
        ASSERT_TRUE(ml_test::wait_for([this] { return worker != nullptr; }));
    }

    void connect_to(const QString& host, ushort port)
    {
        // The worker lives on another thread, so the call is queued there and returns at once. It
        // is looked up by name, so the argument types must match those of the slot.
        QMetaObject::invokeMethod(worker, "connectToHost", Q_ARG(QString, host), Q_ARG(ushort, port));
    }

    // How often the socket began an attempt: each one starts with a lookup.
    int attempts() const { return int(reports.states.count(QAbstractSocket::HostLookupState)); }

    // The host the worker's socket was last asked to connect to, read on its thread.
    QString socket_target()
    {
        // The blocking call keeps this variable alive while the worker's thread writes to it. It
        // would deadlock if made from that thread itself.
        QString target;
        QMetaObject::invokeMethod(
            worker, [&] { target = worker->findChild<QTcpSocket*>()->peerName(); }, Qt::BlockingQueuedConnection);
        return target;
    }

    bool wait_for_lines(int count)
    {
        return ml_test::wait_for([&] { return reports.lines.size() >= count; });
    }

    QObject owner;
    // The thread is a child of owner and also a member. Declared after owner, it is destroyed
    // first and leaves the parent, so it is not deleted a second time.
    NetworkThread thread{&owner};
    collector reports;
    NetworkWorker* worker = nullptr;
    ml_test::fake_service service;
};

TEST_F(NetworkWorkerTest, ThreadIsNamed)
{
    EXPECT_EQ(thread.objectName(), "Network Thread");
}

TEST_F(NetworkWorkerTest, LineSplitOverSeveralWritesIsHandedOnOnce)
{
    start();
    // 2000 bytes with the line feed, sent as four pieces of 500; only the last piece completes the
    // line.
    const QByteArray line = QByteArray(1999, 'a') + '\n';
    for (int piece = 0; piece < 4; ++piece)
    {
        service.write(line.mid(piece * 500, 500));
        // Let each piece arrive on its own before the next one goes.
        ml_test::wait_for([] { return false; }, 20);
    }
    ASSERT_TRUE(wait_for_lines(1));
    // Gives a wrongly repeated line time to show up before the count is checked.
    ml_test::wait_for([] { return false; }, 50);
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_EQ(reports.lines.at(0), line);
}

TEST_F(NetworkWorkerTest, SeveralLinesInOneWriteComeInOrderWithRunningNumbers)
{
    start();
    // Two complete lines and the start of a third. Just two may be reported, each with its own
    // ending, including the carriage return of the second.
    service.write("{\"a\":1}\n{\"b\":2}\r\n{\"c\":");
    ASSERT_TRUE(wait_for_lines(2));
    EXPECT_EQ(reports.lines, (QList<QByteArray>{"{\"a\":1}\n", "{\"b\":2}\r\n"}));
    EXPECT_EQ(reports.numbers, (QList<int>{1, 2}));
    service.write("3}\n");
    ASSERT_TRUE(wait_for_lines(3));
    EXPECT_EQ(reports.lines.at(2), "{\"c\":3}\n");
    EXPECT_EQ(reports.numbers.at(2), 3);
}

TEST_F(NetworkWorkerTest, ReconnectsAfterALossAndDropsThePartialLine)
{
    start();
    // If the unfinished part survived the loss, the next line would read "half of a linetwo".
    service.write("one\nhalf of a line");
    ASSERT_TRUE(wait_for_lines(1));
    service.close_client();
    ASSERT_TRUE(service.wait_for_connection(2));
    // The service can count the new connection before the worker's own state has changed, so both
    // sides are awaited.
    ASSERT_TRUE(ml_test::wait_for([&] { return worker->isConnected(); }));
    service.write("two\n");
    ASSERT_TRUE(wait_for_lines(2));
    EXPECT_EQ(reports.lines.at(1), "two\n");
    // The numbering runs on over a reconnection; it does not start again at 1.
    EXPECT_EQ(reports.numbers.at(1), 2);
    EXPECT_TRUE(reports.states.contains(QAbstractSocket::UnconnectedState));
    EXPECT_EQ(worker->peerAddressText(), "127.0.0.1:" + QString::number(service.port()));
}

TEST_F(NetworkWorkerTest, AReconnectionGoesToThePeersAddressNotToTheName)
{
    // The first connection is made by name, so the address found at the end can only have been set
    // by the reconnection.
    start({}, QStringLiteral("localhost"));
    ASSERT_TRUE(ml_test::wait_for([&] { return worker->isConnected(); }));
    service.close_client();
    ASSERT_TRUE(service.wait_for_connection(2));
    ASSERT_TRUE(ml_test::wait_for([&] { return worker->isConnected(); }));
    EXPECT_EQ(socket_target(), "127.0.0.1");
}

TEST_F(NetworkWorkerTest, AFailedAttemptWithoutAPortIsNotRepeated)
{
    // Port 65535 is the worker's mark for "no port yet": a failed attempt
    // there, like any change before the first real connect, starts no
    // reconnection.
    start_thread();
    connect_to(QStringLiteral("127.0.0.1"), 65535);
    ASSERT_TRUE(ml_test::wait_for([&] { return reports.states.contains(QAbstractSocket::UnconnectedState); }));
    // Ten times the reconnection delay.
    ml_test::wait_for([] { return false; }, 200);
    // With a delay of 20 ms, a repeating worker would have made several attempts in this time.
    EXPECT_EQ(attempts(), 1);
}

TEST_F(NetworkWorkerTest, AnEmptyHostFailsOnceAndIsNotRepeated)
{
    start_thread();
    // The port is valid here, so it is the missing host that must prevent a repeat.
    connect_to(QString(), service.port());
    ASSERT_TRUE(ml_test::wait_for([&] { return reports.states.contains(QAbstractSocket::UnconnectedState); }));
    ml_test::wait_for([] { return false; }, 200);
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(service.connection_count(), 0);
}

TEST_F(NetworkWorkerTest, OverlongLineDropsTheConnectionWhichComesBack)
{
    ml_test::message_capture capture;
    NetworkWorker::Settings settings;
    settings.max_line_length = 4096;
    start(settings);
    // The first line is 3001 bytes with its line feed and passes the limit of 4096. The 5000 bytes
    // after it exceed the limit without ever ending a line.
    service.write(QByteArray(3000, 'x') + "\n" + QByteArray(5000, 'y'));
    ASSERT_TRUE(service.wait_for_connection(2));
    // The double writes to its newest client, so this must wait for the second connection. The
    // line arriving clean shows that nothing of the overlong one was kept.
    service.write("after\n");
    ASSERT_TRUE(wait_for_lines(2));
    EXPECT_EQ(reports.lines.at(0).size(), 3001);
    EXPECT_EQ(reports.lines.at(1), "after\n");
    EXPECT_TRUE(capture.contains("exceeds 4096 bytes"));
}

TEST_F(NetworkWorkerTest, OverlongLineWithItsLineFeedInTheSameReadIsDropped)
{
    NetworkWorker::Settings settings;
    settings.max_line_length = 100;
    start(settings);
    // The line is complete when it is read, so a check made only on unfinished data would let its
    // 301 bytes through.
    service.write(QByteArray(300, 'x') + "\n");
    ASSERT_TRUE(service.wait_for_connection(2));
    EXPECT_TRUE(reports.lines.isEmpty());
}

TEST_F(NetworkWorkerTest, LinesNotYetTakenAreBoundedAndTheRestFollowOnceTaken)
{
    NetworkWorker::Settings settings;
    // At most ten lines may be handed out before the receiver reports them as taken.
    settings.max_lines_waiting = 10;
    start(settings);
    constexpr int total = 2000;
    QByteArray flood;
    for (int i = 0; i < total; ++i)
        flood += QByteArray::number(i) + "\n";
    service.write(flood);
    ASSERT_TRUE(wait_for_lines(10));
    // Nothing taken: the worker leaves the rest with the socket.
    ml_test::wait_for([] { return false; }, 200);
    EXPECT_EQ(reports.lines.size(), 10);

    // Taken as they come, all follow, in order.
    int taken = 0;
    // The counter lives outside the lambda, so over repeated polls each line is acknowledged once,
    // by its size. Every acknowledgement makes room for more lines, until all 2000 have come.
    ASSERT_TRUE(ml_test::wait_for([&] {
        for (; taken < reports.lines.size(); ++taken)
            worker->lineTaken(reports.lines.at(taken).size());
        return reports.lines.size() == total;
    }));
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(reports.lines.at(i), QByteArray::number(i) + "\n");
}

TEST_F(NetworkWorkerTest, WritesReachThePeerUnchanged)
{
    start();
    // The start helper has waited only for the service's side; the write is held back until the
    // worker counts itself connected.
    ASSERT_TRUE(ml_test::wait_for([&] { return worker->isConnected(); }));
    QMetaObject::invokeMethod(worker, "write", Q_ARG(QByteArray, "{\"img\":\"AAAA\"}\n"));
    // The double strips the line feed, so the expected text lacks the one that was sent.
    EXPECT_EQ(service.next_line(), "{\"img\":\"AAAA\"}");
}
}  // namespace
