/*
 * Follows a response from the call that creates it to its end by reply, time-out, cancel or
 * deletion. The endpoint used here has no transport: deliver_reply puts a reply frame into a
 * buffer and makes the endpoint read it, and the id in the frame picks the response. Signals are
 * queued, so a test has to run the event loop before it looks at what was emitted.
 */
#include "toolkit/ipc/ipc_v2_response.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMetaType>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "toolkit/ipc/ipc_v2.h"
#include "wire_fixture.h"

using zev::ipc_v2_response;

namespace
{
// Claims to be connected and throws away what is sent, so a call stays open until the test itself
// delivers a reply.
class reply_endpoint : public zev::ipc_v2
{
public:
    reply_endpoint() { incoming.open(QIODevice::ReadOnly); }
    void deliver_reply(qint32 id, const QByteArray& value)
    {
        // Appends straight to the buffer's array, behind the frames of earlier calls. The read
        // position stays where it was, so reading goes on with the new frame.
        incoming.buffer().append(wire::reply_frame(id, value));
        read_frames(&incoming);
    }
    bool is_connected() const override { return true; }
    int error() const override { return 0; }
    QString error_string() const override { return {}; }
    void send_data(const QByteArray&) override {}
    QString endpoint_name() const override { return "replies"; }

protected:
    bool is_current_connection(const QIODevice*) const override { return true; }
    void drop_connection(QIODevice*) override {}

private:
    QBuffer incoming;
};

// Takes several rounds so that events posted while others are handled get their turn too.
void drain_events()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
}  // namespace

TEST(Response, WaitWithoutTimeReturnsAtOnce)
{
    reply_endpoint endpoint;
    ipc_v2_response* unanswered = endpoint.call("Unanswered", {});
    QSignalSpy errors(unanswered, &ipc_v2_response::error);
    QSignalSpy finished(unanswered, &ipc_v2_response::finished);
    EXPECT_FALSE(unanswered->wait(0));
    // Queued: nothing is emitted inside the call.
    EXPECT_EQ(errors.size(), 0);
    drain_events();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].value<ipc_v2_response::ipc_v2_error>(), ipc_v2_response::Timeout);
    // A time-out emits finished as well as error, so a caller that only waits for finished still
    // hears of it.
    EXPECT_EQ(finished.size(), 1);

    ipc_v2_response* answered = endpoint.call("Answered", {});
    endpoint.deliver_reply(answered->id, wire::bool_variant(true));
    drain_events();
    // A wait of no time succeeds when the reply has already been handled; zero means only that it
    // will not wait for one.
    EXPECT_TRUE(answered->wait(0));
    EXPECT_TRUE(answered->is_ok());
    EXPECT_EQ(answered->result(), QVariant(true));
}

TEST(Response, ReadyCarriesTheResponseAndFinishedFollows)
{
    reply_endpoint endpoint;
    ipc_v2_response* response = endpoint.call("Query", {});
    QStringList order;
    ipc_v2_response* carried = nullptr;
    QObject::connect(response, &ipc_v2_response::ready, [&](ipc_v2_response* r) {
        carried = r;
        order << "ready";
    });
    QObject::connect(response, &ipc_v2_response::finished, [&] { order << "finished"; });
    endpoint.deliver_reply(response->id, wire::int_variant(5));
    EXPECT_TRUE(response->wait(20000));
    drain_events();
    EXPECT_EQ(carried, response);
    EXPECT_EQ(order, (QStringList{"ready", "finished"}));
}

TEST(Response, ACancelledResponseNeverSignals)
{
    reply_endpoint endpoint;
    ipc_v2_response* response = endpoint.call("Query", {});
    QSignalSpy finished(response, &ipc_v2_response::finished);
    response->cancel();
    // The cancelled response gives false in spite of the long limit. The reply delivered
    // afterwards must neither make it ok nor emit finished.
    EXPECT_FALSE(response->wait(20000));
    endpoint.deliver_reply(response->id, wire::int_variant(5));
    drain_events();
    EXPECT_FALSE(response->is_ok());
    EXPECT_EQ(finished.size(), 0);
}

TEST(Response, ALateReplyAfterTheTimeOutIsDropped)
{
    reply_endpoint endpoint;
    EXPECT_FALSE(endpoint.call_and_wait("Query", {}, 0).isValid());
    drain_events();
    // Deferred deletions are not carried out by a plain processEvents at this level, so they are
    // sent explicitly. Otherwise the response could still be a child of the endpoint below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The response has gone; its reply touches nothing.
    EXPECT_TRUE(endpoint.findChildren<ipc_v2_response*>().isEmpty());
    wire::message_capture capture;
    // call_and_wait does not hand out its response, so the id is given directly: the first call of
    // a new endpoint has id 1.
    endpoint.deliver_reply(1, wire::int_variant(5));
    drain_events();
    EXPECT_FALSE(capture.contains("Received reply"));
}

TEST(Response, AResponseDeletedByItsSenderIsNoLongerServed)
{
    reply_endpoint endpoint;
    QPointer<ipc_v2_response> response = endpoint.call("Query", {});
    // Copied before the delete, as the reply still needs the id when the object is gone.
    const qint32 id = response->id;
    delete response;
    endpoint.deliver_reply(id, wire::int_variant(5));
    drain_events();
    EXPECT_TRUE(response.isNull());
}

TEST(Response, TheErrorTypeIsRegisteredOnce)
{
    // Creating a response registers its types, and doing so repeatedly must not lead to differing
    // ids. The lookup by the unscoped name and the one by C++ type have to agree.
    for (int i = 0; i < 3; ++i)
        ipc_v2_response response;
    const int id = QMetaType::type("ipc_v2_error");
    EXPECT_NE(id, QMetaType::UnknownType);
    EXPECT_EQ(id, qMetaTypeId<ipc_v2_response::ipc_v2_error>());
    EXPECT_EQ(QMetaType::type("zev::ipc_v2_response*"), qMetaTypeId<ipc_v2_response*>());
}

TEST(Response, AWaitEndsOnTheReplyOrACancelThatArrivesInsideIt)
{
    // Each wait below would last a minute if only its deadline ended it.
    reply_endpoint endpoint;
    ipc_v2_response* answered = endpoint.call("Unanswered", {});
    // A zero timer fires only when events are processed, here inside the wait. The wait therefore
    // has to run the event loop and leave it once finish or cancel is called: finish makes it
    // return true, cancel false.
    QTimer::singleShot(0, answered, [answered] { answered->finish(); });
    EXPECT_TRUE(answered->wait(60000));

    ipc_v2_response* cancelled = endpoint.call("Unanswered", {});
    QTimer::singleShot(0, cancelled, [cancelled] { cancelled->cancel(); });
    EXPECT_FALSE(cancelled->wait(60000));
    EXPECT_TRUE(cancelled->is_cancelled());
}
