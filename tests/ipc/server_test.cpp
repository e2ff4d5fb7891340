#include "toolkit/ipc/ipc_v2_server.h"

#include <unistd.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include "toolkit/ipc/ipc_v2_client.h"
#include "toolkit/ipc/ipc_v2_response.h"
#include "wire_fixture.h"

namespace
{
QByteArray server_no_arguments()
{
    return wire::map_variant({});
}

// A listening server with a "Ping" command that answers "pong".
struct running_server
{
    running_server()
    {
        server.register_command("Ping", [](QVariantMap) { return QVariant("pong"); });
        name = wire::listen_on_own_name(server, false);
    }
    zev::ipc_v2_server server;
    QString name;
};
}  // namespace

TEST(Server, PortFollowsTheEndpointName)
{
    const QList<QPair<QString, quint16>> rows{
        {"", 1025}, {"abc", 1319}, {QString::fromUtf8("\xc3\xa9"), 1902}, {"zev.veltrim.ipc", 2545}};
    for (const auto& row : rows)
        EXPECT_EQ(zev::ipc_v2::port_for_name(row.first), row.second) << qPrintable(row.first);
}

TEST(Server, AnswersOnTheWireAsThePartnerExpects)
{
    running_server fixture;
    ASSERT_FALSE(fixture.name.isEmpty());
    wire::test_client client;
    ASSERT_TRUE(client.connect_to(fixture.server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return fixture.server.is_connected(); }));

    // A command without a handler: the nineteen bytes of a reply without a value.
    client.write(wire::command_frame(1, "NoSuchCommand", server_no_arguments()));
    const auto reply = client.next_frame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->raw, QByteArray::fromHex("00000002003C00000001000000050000000001"));

    // The saved-image notice, sent as this endpoint's first command.
    fixture.server.send("ActionDone", {{"Name", "ImageSaved"}});
    const auto notice = client.next_frame();
    ASSERT_TRUE(notice);
    const QByteArray expected =
        wire::command_frame(1, "ActionDone", wire::map_variant({{"Name", wire::string_variant("ImageSaved")}}));
    EXPECT_EQ(expected.size(), 88);
    EXPECT_EQ(notice->raw, expected);
    EXPECT_EQ(notice->raw.left(6), QByteArray::fromHex("00000002003E"));
}

TEST(Server, AFrameSentByteByByteRunsOnce)
{
    running_server fixture;
    int calls = 0;
    fixture.server.register_void_command("Count", [&](QVariantMap) { ++calls; });
    wire::test_client client;
    ASSERT_TRUE(client.connect_to(fixture.server.port()));
    const QByteArray frame = wire::command_frame(3, "Count", server_no_arguments());
    for (const char byte : frame) {
        client.write(QByteArray(1, byte));
        QCoreApplication::processEvents();
    }
    const auto reply = client.next_frame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 3);
    EXPECT_EQ(calls, 1);
}

TEST(Server, TwoFramesInOneWriteRunInOrder)
{
    running_server fixture;
    QStringList order;
    fixture.server.register_void_command("First", [&](QVariantMap) { order << "First"; });
    fixture.server.register_void_command("Second", [&](QVariantMap) { order << "Second"; });
    wire::test_client client;
    ASSERT_TRUE(client.connect_to(fixture.server.port()));
    client.write(wire::command_frame(1, "First", server_no_arguments()) +
                 wire::command_frame(2, "Second", server_no_arguments()));
    const auto first = client.next_frame();
    const auto second = client.next_frame();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    EXPECT_EQ(order, (QStringList{"First", "Second"}));
}

TEST(Server, ASecondConnectionOfTheSameUserReplacesTheFirst)
{
    running_server fixture;
    wire::message_capture capture;
    wire::test_client first, second;
    ASSERT_TRUE(first.connect_to(fixture.server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return fixture.server.is_connected(); }));
    ASSERT_TRUE(second.connect_to(fixture.server.port()));
    EXPECT_TRUE(first.wait_closed());
    EXPECT_EQ(capture.count("disconnected"), 1);
    EXPECT_EQ(capture.count("Peer connected from 127.0.0.1:"), 2);

    second.write(wire::command_frame(1, "Ping", server_no_arguments()));
    const auto reply = second.next_frame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(wire::decode_reply(reply->payload), QVariant("pong"));
}

TEST(Server, APeerOfAnotherUserReplacesNothing)
{
    running_server fixture;
    wire::test_client accepted;
    ASSERT_TRUE(accepted.connect_to(fixture.server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return fixture.server.is_connected(); }));

    const QList<std::optional<uint>> refused_owners{uint(geteuid()) + 1, std::nullopt};
    for (const auto& owner : refused_owners) {
        wire::message_capture capture;
        zev::tcp_connection_ends seen;
        fixture.server.set_owner_lookup([&](const zev::tcp_connection_ends& ends) {
            seen = ends;
            return owner;
        });
        wire::test_client stranger;
        ASSERT_TRUE(stranger.connect_to(fixture.server.port()));
        EXPECT_TRUE(stranger.wait_closed());
        EXPECT_TRUE(capture.contains("<server>: Refused the connection from 127.0.0.1:"));
        EXPECT_EQ(seen.server_port, fixture.server.port());
        EXPECT_EQ(seen.peer_address, QHostAddress(QHostAddress::LocalHost));
        EXPECT_NE(seen.peer_port, 0);
    }

    // The first peer is still served.
    accepted.write(wire::command_frame(9, "Ping", server_no_arguments()));
    const auto reply = accepted.next_frame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 9);
}

TEST(Server, AReplyForADepartedPeerIsDropped)
{
    running_server fixture;
    wire::test_client leaving, staying;
    fixture.server.register_void_command("Slow", [&](QVariantMap) {
        // While this runs, its sender leaves and another peer takes its place.
        leaving.close();
        ASSERT_TRUE(wire::wait_for([&] { return !fixture.server.is_connected(); }));
        ASSERT_TRUE(staying.connect_to(fixture.server.port()));
        ASSERT_TRUE(wire::wait_for([&] { return fixture.server.is_connected(); }));
    });
    ASSERT_TRUE(leaving.connect_to(fixture.server.port()));
    wire::message_capture capture;
    leaving.write(wire::command_frame(1, "Slow", server_no_arguments()));
    ASSERT_TRUE(wire::wait_for([&] { return capture.contains("Dropping the reply for command 'Slow' (1)"); }));

    // The newcomer's first frame is the answer to its own command.
    staying.write(wire::command_frame(2, "Ping", server_no_arguments()));
    const auto reply = staying.next_frame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 2);
}

TEST(Server, AnOversizeFrameDropsThePeer)
{
    running_server fixture;
    wire::message_capture capture;
    wire::test_client client;
    ASSERT_TRUE(client.connect_to(fixture.server.port()));
    client.write(wire::text(">") + wire::be32(1) + wire::be32(16 * 1024 * 1024) + QByteArray(1000, 'x'));
    EXPECT_TRUE(client.wait_closed());
    EXPECT_TRUE(capture.contains("<server>: The peer sent a frame of more than 16777216 bytes"));
    EXPECT_FALSE(fixture.server.is_connected());
}

TEST(Server, APeerWhoseWaitingCommandsPassTheBoundIsDroppedAndTheyWithIt)
{
    // Commands wait while the endpoint is paused, as during a long operation.
    struct flood_case
    {
        int frames;
        bool dropped;
    };
    // Frames of 4 MiB: fifteen fit under the bound, seventeen do not.
    const flood_case cases[] = {{15, false}, {17, true}};
    for (const flood_case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        zev::ipc_v2_server server;
        int calls = 0;
        server.register_void_command("Count", [&](QVariantMap) { ++calls; });
        ASSERT_FALSE(wire::listen_on_own_name(server, true).isEmpty());
        wire::message_capture capture;
        wire::test_client client;
        ASSERT_TRUE(client.connect_to(server.port()));
        const QByteArray argument = wire::map_variant(
            {{"Data", wire::variant(wire::bytes_type, wire::bytes(QByteArray(4 * 1024 * 1024, 'x')))}});
        for (int id = 1; id <= c.frames; ++id)
            client.write(wire::command_frame(id, "Count", argument));
        const QString warning = "<server>: The peer has sent more than 67108864 bytes that wait to be handled; "
                                "dropping the connection.";
        if (c.dropped)
        {
            // A slow (sanitized) build takes its time over the bytes: a hang
            // is caught by the test's own time-out, not by this wait.
            EXPECT_TRUE(wire::wait_for([&] { return !client.is_connected(); }, 30 * 60 * 1000));
            EXPECT_TRUE(capture.contains(warning));
            server.resume();
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(calls, 0);
            continue;
        }
        server.resume();
        for (int id = 1; id <= c.frames; ++id)
        {
            const auto reply = client.next_frame();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->id, id);
        }
        EXPECT_EQ(calls, c.frames);
        EXPECT_FALSE(capture.contains(warning));
        EXPECT_TRUE(server.is_connected());
    }
}

// A partner that floods the channel with commands: those beyond the bound of
// waiting commands are answered at once with an error and not run; the ones
// taken run one at a time with the event loop served between two of them;
// and the questions the partner keeps asking meanwhile are answered while
// the flood is still being worked through. Every command gets one answer.
TEST(Server, AFloodIsBoundedServedBetweenItsCommandsAndQuestionsAreAnsweredDuringIt)
{
    running_server fixture;
    zev::ipc_v2_server& server = fixture.server;
    int worked = 0;
    int worked_when_served = -1;
    QObject probes;
    server.register_void_command("Work", [&](QVariantMap) {
        // An event posted by the first command must be served before the
        // second command runs.
        if (worked++ == 0)
            QTimer::singleShot(0, &probes, [&] { worked_when_served = worked; });
    });
    server.register_command("Query", [&](QVariantMap) { return QVariant(worked); });
    wire::message_capture capture;
    wire::test_client client;
    ASSERT_TRUE(client.connect_to(server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return server.is_connected(); }));

    constexpr int flood = 20000;
    constexpr int chunk = 500;
    const QByteArray work = server_no_arguments();
    QList<qint32> query_ids;
    QMap<qint32, QVariant> answers;
    qint32 next_id = 1;
    int works_sent = 0;
    const auto record = [&](const wire::decoded_frame& frame) {
        EXPECT_FALSE(answers.contains(frame.id)) << "answered twice: " << frame.id;
        answers.insert(frame.id, wire::decode_reply(frame.payload).value_or(QVariant("undecodable")));
    };
    // The partner writes the flood in chunks, each followed by a question,
    // as fast as the connection takes them.
    while (works_sent < flood)
    {
        QByteArray bytes;
        for (int i = 0; i < chunk && works_sent < flood; ++i, ++works_sent)
            bytes += wire::command_frame(next_id++, "Work", work);
        query_ids << next_id;
        bytes += wire::command_frame(next_id++, "Query", wire::map_variant({}));
        client.write(bytes);
        QCoreApplication::processEvents();
    }
    const int sent = next_id - 1;
    ASSERT_TRUE(wire::wait_for([&] {
        if (const auto frame = client.next_frame(10))
            record(*frame);
        return answers.size() == sent;
    }, 10 * 60 * 1000)) << answers.size() << " of " << sent << " answered";

    int work_refused = 0;
    for (auto answer = answers.constBegin(); answer != answers.constEnd(); ++answer)
        if (!query_ids.contains(answer.key()) && answer.value().toString().startsWith("ERROR: "))
            ++work_refused;
    EXPECT_GT(work_refused, 0) << "the flood was not bounded";
    EXPECT_EQ(worked + work_refused, flood) << "every Work taken ran, and only those";
    EXPECT_EQ(worked_when_served, 1) << "the event loop was not served between two queued commands";
    // A question answered with its value while Work it came behind of was
    // still waiting: answered during the flood, not after it.
    bool answered_during = false;
    for (const qint32 id : query_ids)
        if (answers.value(id).type() == QVariant::Int && answers.value(id).toInt() < worked)
            answered_during = true;
    EXPECT_TRUE(answered_during);
    EXPECT_TRUE(capture.contains("<server>: The peer has 1000 commands waiting to be handled; the commands it sends "
                                 "beyond them are answered with an error and not run."));
    EXPECT_TRUE(server.is_connected());
}

// What a partner sent before it left is carried out as sent, whether it
// closed its connection or a new partner took its place: the commands run in
// their turn, the answers only the gone partner could read are dropped, and
// the newcomer hears only its own.
TEST(Server, TheWaitingCommandsOfAPartnerThatLeftRunAndTheirAnswersAreDropped)
{
    for (const bool replaced : {false, true})
    {
        SCOPED_TRACE(replaced ? "replaced" : "closed");
        zev::ipc_v2_server server;
        QStringList ran;
        for (const char* name : {"Load", "Save", "Quit"})
            server.register_void_command(name, [&ran, name](QVariantMap) { ran << name; });
        server.register_command("Ping", [&ran](QVariantMap) {
            ran << "Ping";
            return QVariant("pong");
        });
        // Paused: the commands wait, as behind a long command.
        ASSERT_FALSE(wire::listen_on_own_name(server, true).isEmpty());
        wire::message_capture capture;
        wire::test_client leaving;
        ASSERT_TRUE(leaving.connect_to(server.port()));
        ASSERT_TRUE(wire::wait_for([&] { return server.is_connected(); }));
        // The endpoint's own call, answered behind the three, tells when they
        // have all been read.
        zev::ipc_v2_response* read_up_to_here = server.call("Mark", {});
        leaving.write(wire::command_frame(1, "Load", server_no_arguments()) +
                      wire::command_frame(2, "Save", server_no_arguments()) +
                      wire::command_frame(3, "Quit", server_no_arguments()) +
                      wire::reply_frame(read_up_to_here->id, wire::invalid_variant()));
        ASSERT_TRUE(wire::wait_for([&] { return read_up_to_here->is_ok(); }));

        wire::test_client newcomer;
        if (replaced)
            ASSERT_TRUE(newcomer.connect_to(server.port()));
        else
            leaving.hang_up();
        EXPECT_TRUE(leaving.wait_closed());
        ASSERT_TRUE(wire::wait_for([&] { return capture.count("Peer ") == (replaced ? 3 : 2); }));
        if (replaced)
            newcomer.write(wire::command_frame(7, "Ping", server_no_arguments()));
        server.resume();

        ASSERT_TRUE(wire::wait_for([&] { return ran.size() == (replaced ? 4 : 3); }));
        EXPECT_EQ(ran, replaced ? (QStringList{"Load", "Save", "Quit", "Ping"}) : (QStringList{"Load", "Save", "Quit"}));
        for (const char* name : {"Load", "Save", "Quit"})
            EXPECT_TRUE(capture.contains(QString("Dropping the reply for command '%1'").arg(name))) << name;
        if (!replaced)
            continue;
        const auto reply = newcomer.next_frame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->id, 7);
        EXPECT_EQ(wire::decode_reply(reply->payload), QVariant("pong"));
    }
}

// A partner that connects again and again, each time leaving commands
// behind while the endpoint is busy: what waits never grows past the one
// bound over all connections (the commands of gone partners count until
// they have run), so a flood spread over connections is refused as one; the
// commands taken all run, none of their answers reaches the last partner,
// and its question and stop run once they have.
TEST(Server, WaitingCommandsOfReplacedPartnersRunAndCountAgainstTheOneBound)
{
    zev::ipc_v2_server server;
    int worked = 0;
    bool quit = false;
    server.register_void_command("Work", [&](QVariantMap) { ++worked; });
    server.register_command("Query", [&](QVariantMap) { return QVariant(worked); });
    server.register_void_command("Quit", [&](QVariantMap) { quit = true; });
    ASSERT_FALSE(wire::listen_on_own_name(server, true).isEmpty());
    wire::message_capture capture;

    const QByteArray argument =
        wire::map_variant({{"Data", wire::variant(wire::bytes_type, wire::bytes(QByteArray(4096, 'x')))}});
    // The first fills the queue; each later one's single command is refused.
    constexpr int partners = 4;
    std::vector<std::unique_ptr<wire::test_client>> replaced;
    for (int partner = 0; partner < partners; ++partner)
    {
        SCOPED_TRACE(partner);
        auto client = std::make_unique<wire::test_client>();
        ASSERT_TRUE(client->connect_to(server.port()));
        const int sent = partner == 0 ? 1001 : 1;
        QByteArray flood;
        for (int id = 1; id <= sent; ++id)
            flood += wire::command_frame(id, "Work", argument);
        client->write(flood);
        // The one past the bound is answered at once: every other one waits.
        const auto refused = client->next_frame();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->id, sent);
        EXPECT_TRUE(wire::decode_reply(refused->payload).value_or(QVariant()).toString().startsWith("ERROR: "));
        replaced.push_back(std::move(client));
    }
    wire::test_client last;
    ASSERT_TRUE(last.connect_to(server.port()));
    ASSERT_TRUE(wire::wait_for([&] { return capture.count("Peer connected from") == partners + 1; }));
    for (const auto& client : replaced)
        EXPECT_TRUE(client->wait_closed());
    server.resume();
    // Room for two again once two have run.
    ASSERT_TRUE(wire::wait_for([&] { return worked >= 2; }));
    last.write(wire::command_frame(1, "Query", wire::map_variant({})) +
               wire::command_frame(2, "Quit", wire::map_variant({})));
    const auto answer = last.next_frame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 1);
    EXPECT_EQ(wire::decode_reply(answer->payload), QVariant(1000)) << "the replaced partners' commands ran first";
    EXPECT_TRUE(wire::wait_for([&] { return quit; }));
    EXPECT_EQ(worked, 1000);
    EXPECT_EQ(capture.count("Dropping the reply for command 'Work'"), 1000);
}

TEST(Server, APayloadOfAnotherTypeReachesNoHandler)
{
    running_server fixture;
    int calls = 0;
    fixture.server.register_void_command("LoadFiles", [&](QVariantMap) { ++calls; });
    wire::test_client client;
    ASSERT_TRUE(client.connect_to(fixture.server.port()));
    client.write(wire::command_frame(
        1, "LoadFiles", wire::map_variant({{"Photo", wire::variant(wire::date_time_type, QByteArray(13, '\0'))}})));
    const auto reply = client.next_frame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, wire::invalid_variant());
    EXPECT_EQ(calls, 0);
}

TEST(Server, ATakenPortMakesListenFail)
{
    zev::ipc_v2_server first;
    const QString name = wire::listen_on_own_name(first, false);
    ASSERT_FALSE(name.isEmpty());
    zev::ipc_v2_server second;
    EXPECT_FALSE(second.listen(name, false));
    EXPECT_FALSE(second.is_listening());
    EXPECT_EQ(second.error(), int(QAbstractSocket::AddressInUseError));
    EXPECT_FALSE(second.error_string().isEmpty());
}

TEST(Server, ListensOnLoopbackOnlyAndStartsPausedWhenAsked)
{
    zev::ipc_v2_server server;
    int calls = 0;
    server.register_void_command("Count", [&](QVariantMap) { ++calls; });
    ASSERT_FALSE(wire::listen_on_own_name(server, true).isEmpty());
    wire::test_client client;
    ASSERT_TRUE(client.connect_to(server.port()));
    client.write(wire::command_frame(1, "Count", server_no_arguments()));
    ASSERT_TRUE(wire::wait_for([&] { return server.is_connected(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    server.resume();
    ASSERT_TRUE(client.next_frame());
    EXPECT_EQ(calls, 1);
}

TEST(Server, WithoutAPeerFramesAreDroppedWithAWarning)
{
    running_server fixture;
    wire::message_capture capture;
    EXPECT_FALSE(fixture.server.is_connected());
    zev::ipc_v2_response* response = fixture.server.call("SetMetadata", {{"Code", "x"}});
    EXPECT_TRUE(capture.contains("<server>: No peer is connected"));
    EXPECT_FALSE(response->wait(0));
}

TEST(Client, TalksToTheServerBothWays)
{
    running_server fixture;
    zev::ipc_v2_client client;
    QSignalSpy ready(&client, &zev::ipc_v2::ready);
    ASSERT_TRUE(client.connect_to(fixture.name));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(client.endpoint_name(), fixture.name);
    ASSERT_TRUE(wire::wait_for([&] { return fixture.server.is_connected(); }));

    EXPECT_EQ(client.call_and_wait("Ping", {}, 20000), QVariant("pong"));

    QVariantMap received;
    client.register_void_command("ActionDone", [&](QVariantMap arguments) { received = arguments; });
    fixture.server.send("ActionDone", {{"Name", "ImageSaved"}});
    ASSERT_TRUE(wire::wait_for([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.value("Name"), QVariant("ImageSaved"));
}

TEST(Client, FailsWhenNoServerListens)
{
    QString name;
    {
        zev::ipc_v2_server gone;
        name = wire::listen_on_own_name(gone, false);
    }
    ASSERT_FALSE(name.isEmpty());
    zev::ipc_v2_client client;
    EXPECT_FALSE(client.connect_to(name));
}
