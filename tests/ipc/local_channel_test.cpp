/*
 * Runs the channel whose frames carry no id over a real local socket, with either a raw socket or
 * the client class at the far end. Handlers registered on the server record their arguments in
 * local variables, and the tests wait until those show that a command has run. The raw socket lets
 * a test choose how the bytes are split and what they hold, which the client class does not offer.
 */
#include "toolkit/ipc/ipc_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include "toolkit/ipc/ipc_client.h"
#include "wire_fixture.h"

namespace
{
// The payload is the serialized argument variant wrapped once more as a byte array with its own
// length. No id stands between command and payload.
QByteArray legacy_frame(const QString& command, const QByteArray& argument_variant)
{
    return wire::text(command) + wire::bytes(argument_variant);
}

// Keeps the outcome of listen in a member because a constructor cannot use ASSERT_TRUE, which
// returns from the function. A test has to check listening before it relies on the name.
struct local_server
{
    local_server()
    {
        name = wire::own_local_name();
        listening = server.listen(name);
    }
    zev::ipc_server server;
    QString name;
    bool listening = false;
};

bool connect_raw(QLocalSocket& socket, const QString& name)
{
    socket.connectToServer(name);
    return wire::wait_for([&] { return socket.state() == QLocalSocket::ConnectedState; });
}
}  // namespace

TEST(LocalChannel, ASplitFrameRunsOnceAndFramesRunInOrder)
{
    local_server fixture;
    ASSERT_TRUE(fixture.listening);
    QStringList ran;
    fixture.server.register_command("Open", [&](QVariantMap arguments) { ran << arguments.value("Path").toString(); });
    QLocalSocket socket;
    ASSERT_TRUE(connect_raw(socket, fixture.name));
    ASSERT_TRUE(wire::wait_for([&] { return fixture.server.is_connected(); }));

    const QByteArray first = legacy_frame("Open", wire::map_variant({{"Path", wire::string_variant("a")}}));
    const QByteArray second = legacy_frame("Open", wire::map_variant({{"Path", wire::string_variant("b")}}));
    // Seven bytes are the 4-byte text length and three bytes of "Open" in UTF-16, so the cut falls
    // inside the second character.
    socket.write(first.left(7));
    socket.flush();
    // Gives the server a chance to read the fragment on its own. Without these rounds both writes
    // could arrive as one, and nothing would be split.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    socket.write(first.mid(7) + second);
    socket.flush();
    ASSERT_TRUE(wire::wait_for([&] { return ran.size() == 2; }));
    // The wait above ends as soon as two commands have run; a command run twice by mistake would
    // show up only in these extra rounds.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"a", "b"}));
}

TEST(LocalChannel, AnArgumentThatIsNoValidVariantRunsWithAnEmptyMap)
{
    local_server fixture;
    ASSERT_TRUE(fixture.listening);
    QList<QVariantMap> calls;
    fixture.server.register_command("Do", [&](QVariantMap arguments) { calls << arguments; });
    QLocalSocket socket;
    ASSERT_TRUE(connect_raw(socket, fixture.name));
    wire::message_capture capture;
    // One argument is an invalid variant, the other claims to be an image. Both commands still
    // run, each with an empty map and one warning, hence the count of 2.
    socket.write(legacy_frame("Do", wire::invalid_variant()) +
                 legacy_frame("Do", wire::variant(wire::image_type, wire::be32(0))));
    socket.flush();
    ASSERT_TRUE(wire::wait_for([&] { return calls.size() == 2; }));
    EXPECT_TRUE(calls[0].isEmpty());
    EXPECT_TRUE(calls[1].isEmpty());
    EXPECT_EQ(capture.count("Deserialized variant is not valid!"), 2);
}

TEST(LocalChannel, TheSocketFileIsTheUsersAlone)
{
    local_server fixture;
    ASSERT_TRUE(fixture.listening);
    const QFileInfo socket_file(fixture.server.full_server_name());
    ASSERT_TRUE(socket_file.exists());
    // The owner's bits are left out, so the check holds whatever the user may do with the file.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(socket_file.permissions() & others, QFile::Permissions());
}

TEST(LocalChannel, ClientAndServerCallEachOther)
{
    local_server fixture;
    ASSERT_TRUE(fixture.listening);
    QVariantMap at_server, at_client;
    fixture.server.register_command("ToServer", [&](QVariantMap arguments) { at_server = arguments; });
    zev::ipc_client client;
    client.register_command("ToClient", [&](QVariantMap arguments) { at_client = arguments; });

    client.use(QString());
    EXPECT_FALSE(client.is_connected());
    // The client's state is checked without waiting because use has connected by the time it
    // returns. The server learns of the connection only later, so its side is waited for.
    client.use(fixture.name);
    ASSERT_TRUE(client.is_connected());
    ASSERT_TRUE(wire::wait_for([&] { return fixture.server.is_connected(); }));

    client.call("ToServer", {{"N", 1}});
    fixture.server.call("ToClient", {{"N", 2}});
    ASSERT_TRUE(wire::wait_for([&] { return !at_server.isEmpty() && !at_client.isEmpty(); }));
    EXPECT_EQ(at_server.value("N"), QVariant(1));
    EXPECT_EQ(at_client.value("N"), QVariant(2));
}

TEST(LocalChannel, ListensOverAStaleSocketFile)
{
    QString path;
    {
        // The inner scope destroys this server, which frees the name before the second one listens
        // on it; only the path outlives it.
        local_server stale;
        ASSERT_TRUE(stale.listening);
        path = stale.server.full_server_name();
    }
    // A crashed server leaves its socket file behind.
    QFile file(path);
    // A server that shuts down in order may remove its file. In that case an empty ordinary file
    // takes its place, so that listen always finds the path occupied.
    if (!file.exists()) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
    }
    zev::ipc_server server;
    EXPECT_TRUE(server.listen(QFileInfo(path).fileName()));
}
