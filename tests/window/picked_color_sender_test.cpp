/*
 * Checks how a picked colour travels from the sender over a real local connection to a partner,
 * and what the user sees when the partner refuses it. The fixture joins a listening server to a
 * test client, and the tests play the partner's side by reading command frames and writing replies
 * by hand. Replies are handled asynchronously, so a test must wait until the server holds no
 * pending response before it looks at the recorded boxes. Settings, a switch and a named parameter
 * decide whether anything is sent at all.
 */
#include "src/window/picked_color_sender.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/core/named_parameter.h"
#include "toolkit/ipc/ipc_v2_response.h"
#include "toolkit/ipc/ipc_v2_server.h"
#include "wire_fixture.h"

namespace
{
// The partner connected to the window's server, a settings store of the
// test's own and a record of the warning boxes shown.
class PickedColor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This value is set through static calls and so outlives the fixture; TearDown erases it
        // to keep it from leaking into other tests.
        zev::named_parameter<bool>::set("in_remote_mode", true);
        settings.setValue("pick_tw_color_metadata", true);
        settings.setValue("tw_color_metadata", "LabelColor");
        ASSERT_FALSE(wire::listen_on_own_name(server, false).isEmpty());
        ASSERT_TRUE(partner.connect_to(server.port()));
        // The client can finish connecting before the server has taken the connection in, so wait
        // for the server's side too.
        ASSERT_TRUE(wire::wait_for([&] { return server.is_connected(); }));
    }

    void TearDown() override { zev::named_parameter<bool>::erase("in_remote_mode"); }

    // Pending responses are found as QObject children of the server, so an empty list means each
    // request has been answered and cleaned up, or that none was made.
    bool responses_gone()
    {
        return server.findChildren<zev::ipc_v2_response*>().isEmpty();
    }

    // Declared before the settings, so the folder is still there when QSettings writes its file on
    // destruction.
    QTemporaryDir folder;
    QSettings settings{folder.filePath("settings.ini"), QSettings::IniFormat};
    bool metadata_switch = true;
    QStringList boxes;
    zev::ipc_v2_server server;
    wire::test_client partner;
    // Comes last because it is built from the members above. The callback reads metadata_switch
    // when called, so a test can flip it after construction.
    vel::picked_color_sender sender{server, settings, [this] { return metadata_switch; },
                                    [this](const QString& title, const QString& text) { boxes << title + "|" + text; }};
};
}  // namespace

TEST_F(PickedColor, SendsTheColourAndReportsARefusal)
{
    struct row
    {
        QByteArray reply;
        QString shown;
    };
    // Zero and an invalid variant both count as success and show no box. 1 and 2 have texts of
    // their own; 7 has none, so its number appears in the message.
    const QList<row> rows{
        {wire::int_variant(0), ""},
        {wire::invalid_variant(), ""},
        {wire::int_variant(1), "Metadata variable not found."},
        {wire::int_variant(2), "Metadata variable not compatible."},
        {wire::int_variant(7), "Unknown error (7)."},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(qPrintable(case_row.shown));
        boxes.clear();
        sender.send_picked_color(QColor(10, 20, 30));
        const auto command = partner.next_frame();
        ASSERT_TRUE(command);
        const auto decoded = wire::decode_command(command->payload);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->first, "SetMetadata");
        EXPECT_EQ(decoded->second.toMap().value("Code"), QVariant("LabelColor"));
        EXPECT_EQ(decoded->second.toMap().value("Value").value<QColor>(), QColor(10, 20, 30));

        partner.write(wire::reply_frame(command->id, case_row.reply));
        // Without this wait the check for no boxes would pass before the reply had even been read.
        ASSERT_TRUE(wire::wait_for([&] { return responses_gone(); }));
        if (case_row.shown.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0], "Can't set metadata|Can't set metadata variable:\n" + case_row.shown +
                                    "\n\nPlease make sure you have selected a valid color variable in the settings "
                                    "dialog.");
        }
    }
}

TEST_F(PickedColor, SendsNothingUnlessAllowed)
{
    struct row
    {
        const char* what;
        bool remote_mode, metadata_switch, pick_option;
        QString code;
        QString log;
    };
    // Each row breaks one condition and leaves the others met, so a row fails if its own condition
    // is ignored.
    const QList<row> rows{
        {"outside remote mode", false, true, true, "LabelColor",
         "in_remote_mode: 0, pick_tw_color_metadata: 1, tw_color_metadata: 'LabelColor'"},
        {"no colour field chosen", true, true, true, "",
         "in_remote_mode: 1, pick_tw_color_metadata: 1, tw_color_metadata: ''"},
        {"option off", true, true, false, "LabelColor",
         "in_remote_mode: 1, pick_tw_color_metadata: 0, tw_color_metadata: 'LabelColor'"},
        {"metadata switch off", true, false, true, "LabelColor",
         "in_remote_mode: 1, pick_tw_color_metadata: 0, tw_color_metadata: 'LabelColor'"},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(case_row.what);
        zev::named_parameter<bool>::set("in_remote_mode", case_row.remote_mode);
        metadata_switch = case_row.metadata_switch;
        settings.setValue("pick_tw_color_metadata", case_row.pick_option);
        settings.setValue("tw_color_metadata", case_row.code);
        wire::message_capture capture;
        sender.send_picked_color(Qt::red);
        EXPECT_TRUE(capture.contains("Picked color: QColor(ARGB 1, 1, 0, 0)"));
        // The logged pick_tw_color_metadata combines option and switch: in the last row the option
        // is true but the switch is off, and 0 is logged.
        EXPECT_TRUE(capture.contains("Not sending picked color to TW. " + case_row.log))
            << qPrintable(capture.messages().join("\n"));
        EXPECT_TRUE(responses_gone());
    }
    // Nothing reached the partner.
    partner.write(wire::command_frame(1, "Ping", wire::map_variant({})));
    // Frames arrive in the order sent, so a colour command sent by mistake would be read here
    // ahead of the answer to Ping.
    const auto first = partner.next_frame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, "<");
}

TEST_F(PickedColor, TwoPicksAreAnsweredEachOnItsOwn)
{
    sender.send_picked_color(Qt::red);
    sender.send_picked_color(Qt::blue);
    const auto first = partner.next_frame();
    const auto second = partner.next_frame();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    // The replies go out in reverse order and in one write, so they can only be matched by id. The
    // boxes follow reply order: code 2 for the blue pick first, then code 1 for the red one.
    partner.write(wire::reply_frame(second->id, wire::int_variant(2)) + wire::reply_frame(first->id, wire::int_variant(1)));
    ASSERT_TRUE(wire::wait_for([&] { return responses_gone(); }));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains("Metadata variable not compatible."));
    EXPECT_TRUE(boxes[1].contains("Metadata variable not found."));
}
