// The GUI thread's wait for a decoder: a looping file leaves its timers and
// sockets answered, and after about a second the wait box offers a Cancel
// that ends that decoder with a clear failure.
#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/image/decoder_fixture.h"
#include "tests/support/stalled_mount.h"
#include "tools/hostile_pictures/hostile_pictures.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
using namespace decoder_test;

QString looping_file(const QTemporaryDir& folder)
{
    return write_file(folder, QStringLiteral("endless.xbm"), hostile::named(QStringLiteral("endless.xbm")).bytes);
}

TEST(DecoderWait, TimersAndSocketsAreAnsweredWhileALoopingFileDecodes)
{
    const cpu_seconds limit(2);
    const wait_display nothing_shown({});
    QTemporaryDir folder;
    const QString endless = looping_file(folder);
    std::atomic<bool> loading{false};

    bool timer_fired_while_loading = false;
    QTimer::singleShot(0, [&] { timer_fired_while_loading = loading.load(); });

    // A peer on loopback that asks and waits for the answer, as the partner does.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            if (peer->readAll().contains("ping"))
                peer->write("pong");
        });
    });
    std::atomic<bool> answered_while_loading{false};
    std::atomic<bool> answered{false};
    const quint16 port = server.serverPort();
    std::thread partner([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(60000))
            return;
        socket.write("ping");
        socket.waitForBytesWritten(60000);
        if (socket.waitForReadyRead(60000) && socket.readAll().contains("pong"))
        {
            answered_while_loading = loading.load();
            answered = true;
        }
    });

    captured_error error;
    zev::image_freeimage image(4, 4);
    loading = true;
    ASSERT_TRUE(zev::decoder::load_photo(image, endless, nullptr, {}));
    loading = false;
    // Answered after the load, when the window waited without its events.
    const QDeadlineTimer bound(60000);
    while (!answered && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    partner.join();

    EXPECT_FALSE(image.is_valid());
    EXPECT_TRUE(timer_fired_while_loading);
    EXPECT_TRUE(answered_while_loading);
    EXPECT_NE(error.str().find("Can't load " + endless.toStdString() + ". Its decoder "), std::string::npos)
        << error.str();
}

TEST(DecoderWait, CancelInTheWaitBoxEndsTheDecoderWithAClearFailure)
{
    const cpu_seconds limit(60);  // the loop would hold the picture a minute
    const wait_display box(zev::decoder_wait_box::make);
    zev::message_box_recorder boxes({QMessageBox::Cancel});
    QTemporaryDir folder;
    const QString endless = looping_file(folder);
    const QString good = write_file(folder, QStringLiteral("good.png"), png_bytes(test_picture(8, 8)));

    captured_error error;
    zev::image_freeimage image(4, 4);
    ASSERT_TRUE(zev::decoder::load_photo(image, endless, nullptr, {}));
    EXPECT_FALSE(image.is_valid());
    EXPECT_NE(error.str().find("Can't load " + endless.toStdString() + ". Cancelled."), std::string::npos)
        << error.str();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].buttons.testFlag(QMessageBox::Cancel));
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("endless.xbm"))) << boxes.boxes[0].text.toStdString();

    // The cancelled decoder was ended; the next picture gets a decoder at once.
    zev::image_freeimage next;
    ASSERT_TRUE(zev::decoder::load_photo(next, good, nullptr, {}));
    EXPECT_TRUE(next.is_valid());
}
}  // namespace

namespace
{
// Counts the ticks of a repeating timer of the calling thread: they go on
// only while its events are processed.
struct ticking_timer
{
    ticking_timer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(5);
    }
    QTimer timer;
    int ticks = 0;
};

// The wait box, opened once the photo's read has stalled: a decoder slow to
// start (a sanitized build under load) may not reach the read within the
// second after which the box opens, and a Cancel before that would end a
// load that never waited for the drive. A load that never reads gets its box
// after a while all the same.
class box_once_stalled : public zev::decoder::wait_display
{
public:
    box_once_stalled(const QString& name, const test_support::stalled_mount& disk) : name(name), disk(disk) {}
    bool update(int seconds_waited) override
    {
        if (!box && (disk.stalled_reads() > 0 || seconds_waited >= 10))
            box = zev::decoder_wait_box::make(name);
        return !box || box->update(seconds_waited);
    }
    bool takes_input() const override { return box && box->takes_input(); }

private:
    const QString name;
    const test_support::stalled_mount& disk;
    std::unique_ptr<zev::decoder::wait_display> box;
};

// A photo whose reads stall, the wait box that answers Cancel, and a timer
// of the GUI thread.
struct stalled_photo
{
    explicit stalled_photo(const std::string& name) : disk(name, 4 << 20) {}
    test_support::stalled_mount disk;
    const wait_display box{[this](const QString& name) { return std::make_unique<box_once_stalled>(name, disk); }};
    zev::message_box_recorder boxes{{QMessageBox::Cancel}};
    ticking_timer timer;
};
}  // namespace

// A photo on a disk that has stopped answering: the window's timers go on
// while the read waits, Cancel in the wait box ends the load, and the
// decoder caught in the read (it cannot end before the read returns) is not
// waited for.
TEST(DecoderWait, APhotoOnAStalledDiskIsCancelledWithoutWaitingForTheRead)
{
    stalled_photo stalled("stalled.jpg");
    const test_support::stalled_mount& disk = stalled.disk;
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    const int& ticks = stalled.timer.ticks;

    captured_error error;
    zev::image_freeimage image(4, 4);
    ASSERT_TRUE(zev::decoder::load_photo(image, disk.path(), nullptr, {}));
    EXPECT_FALSE(disk.released_by_safety_net()) << "the load waited for the stalled read";
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(image.is_valid());
    EXPECT_NE(error.str().find(". Cancelled."), std::string::npos) << error.str();
}

// The tags are read before the pixels; their read (the PNG text scan and
// ExifTool) waits beside the window under the same box and Cancel.
TEST(DecoderWait, ReadingTheTagsOfAStalledPhotoIsCancelledToo)
{
    stalled_photo stalled("stalled.png");
    const test_support::stalled_mount& disk = stalled.disk;
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    const int& ticks = stalled.timer.ticks;
    const auto& boxes = stalled.boxes.boxes;

    captured_error error;
    zev::image_unified<zev::image_freeimage> image;
    EXPECT_FALSE(image.load(disk.path(), false, false, true));
    EXPECT_FALSE(disk.released_by_safety_net()) << "the tag read waited for the stalled read";
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_GT(ticks, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(error.str().find("Can't load " + disk.path().toStdString() + ". Cancelled."), std::string::npos)
        << error.str();
}

// Within a bound on a whole load, every wait ends by the bound's deadline,
// and a wait that went unanswered (a folder whose listing hangs) is not
// waited for again under the same name; outside the bound nothing changes.
TEST(DecoderWait, ABoundEndsEveryWaitAtItsDeadlineAndWaitsForNothingUnansweredTwice)
{
    using clock = std::chrono::steady_clock;
    // Ready on the first look that may wait at all: a wait that waits is "done".
    const auto ready_once_waited = [](int& waits) {
        return [&waits](std::chrono::milliseconds slice) { return slice.count() > 0 && ++waits > 0; };
    };
    const auto far = [] { return clock::now() + std::chrono::hours(1); };
    int waits = 0;
    {
        zev::decoder::waits_bound bound(clock::now(), QStringLiteral("The drive did not answer."));
        EXPECT_LT(zev::decoder::waits_bound::bounded(far()), far());
        EXPECT_EQ(zev::decoder::wait_for_work("first", far(), ready_once_waited(waits)),
                  zev::decoder::work_wait::timed_out);
        EXPECT_TRUE(bound.reached());
    }
    EXPECT_EQ(waits, 0);
    {
        zev::decoder::waits_bound bound(far(), QStringLiteral("The drive did not answer."));
        // Unanswered at its own deadline, then asked for again.
        EXPECT_EQ(zev::decoder::wait_for_work("Listing the folder", clock::now(), ready_once_waited(waits)),
                  zev::decoder::work_wait::timed_out);
        EXPECT_FALSE(bound.reached());
        EXPECT_EQ(zev::decoder::wait_for_work("Listing the folder", far(), ready_once_waited(waits)),
                  zev::decoder::work_wait::timed_out);
        EXPECT_TRUE(bound.reached());
        EXPECT_EQ(waits, 0) << "waited again for what did not answer";
        EXPECT_EQ(zev::decoder::wait_for_work("Another folder", far(), ready_once_waited(waits)),
                  zev::decoder::work_wait::done);
        EXPECT_EQ(waits, 1);
    }
    EXPECT_EQ(zev::decoder::wait_for_work("Listing the folder", far(), ready_once_waited(waits)),
              zev::decoder::work_wait::done);
    EXPECT_EQ(waits, 2);
    // A command's bound around its load's: what the load found unanswered
    // is not waited for by the rest of the command either.
    {
        zev::decoder::waits_bound command(far(), QStringLiteral("The drive did not answer."));
        {
            zev::decoder::waits_bound load(far(), QStringLiteral("The drive did not answer."));
            EXPECT_EQ(zev::decoder::wait_for_work("Listing the folder", clock::now(), ready_once_waited(waits)),
                      zev::decoder::work_wait::timed_out);
        }
        EXPECT_EQ(zev::decoder::wait_for_work("Listing the folder", far(), ready_once_waited(waits)),
                  zev::decoder::work_wait::timed_out);
        EXPECT_EQ(waits, 2) << "the command waited again for what did not answer its load";
    }
}

namespace
{
TEST(DecoderWait, AWaitWithEventsAtOnceAnswersThemOnItsFirstLookAndAPicturesWaitAMomentLater)
{
    using clock = std::chrono::steady_clock;
    struct events_case
    {
        const char* name;
        zev::decoder::wait_events events;
        bool answered_on_first_look;
    };
    const events_case cases[] = {
        {"a write's wait, quiet already", zev::decoder::wait_events::at_once, true},
        {"a picture's wait", zev::decoder::wait_events::after_a_moment, false},
    };
    for (const events_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        // The work is done on the second look: whether the timer ran by then
        // tells whether the first look's turn of the events answered it.
        int looks = 0;
        bool answered_by_second_look = false;
        const zev::decoder::work_wait outcome = zev::decoder::wait_for_work(
            QStringLiteral("Writing \"a.brush\"."), clock::now() + std::chrono::seconds(30),
            [&](std::chrono::milliseconds) {
                if (++looks < 2)
                    return false;
                answered_by_second_look = answered;
                return true;
            },
            zev::decoder::unanswered_wait::alone, zev::decoder::wait_purpose::writing, c.events);
        EXPECT_EQ(outcome, zev::decoder::work_wait::done);
        EXPECT_EQ(answered_by_second_look, c.answered_on_first_look);
        // Whatever the wait left, the next case starts without it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(answered);
    }
}
}  // namespace
