/*
 * Drives a status widget through its states and checks what the user would see: the label text,
 * whether host and port can be edited, and which edits are announced. In most tests no network is
 * involved, because report_state emits the connection's own signal and the widget reacts within
 * that call. ConnectedStatusShowsThePeer is different: it starts a real worker against a fake
 * service and has to wait for the label. Outgoing announcements are recorded with QSignalSpy.
 */
#include "ml/direct_ml_service_connection_display.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "ml/direct_ml_service_connection.h"
#include "tests/ml/ml_test_support.h"

namespace
{
using state = QAbstractSocket::SocketState;

// Works from outside the class because Qt makes signals public. The connection itself stays
// unstarted, whatever state is reported here.
void report_state(DirectMLServiceConnection& connection, state value)
{
    emit connection.connectionStateChanged(value);
}

TEST(DirectMLServiceConnectionDisplay, WithoutAConnectionItIsDisabledAndBlank)
{
    DirectMLServiceConnectionDisplay display;
    EXPECT_FALSE(display.isEnabled());
    EXPECT_TRUE(display.statusLabel()->text().isEmpty());
    EXPECT_EQ(display.portEdit()->minimum(), 1);
    EXPECT_EQ(display.portEdit()->maximum(), 65535);
}

TEST(DirectMLServiceConnectionDisplay, StatusNamesTheStateAndTheMissingWorker)
{
    DirectMLServiceConnection connection("CarSegNet", nullptr);
    DirectMLServiceConnectionDisplay display(&connection, nullptr);
    EXPECT_TRUE(display.isEnabled());
    EXPECT_TRUE(display.statusLabel()->text().isEmpty());  // until the first report

    // Holds the whole SocketState enumeration, so a state without a text of its own would show up
    // here.
    const QList<QPair<state, QString>> rows{
        {QAbstractSocket::UnconnectedState, "Unconnected"}, {QAbstractSocket::HostLookupState, "HostLookup"},
        {QAbstractSocket::ConnectingState, "Connecting"},   {QAbstractSocket::ConnectedState, "Connected"},
        {QAbstractSocket::BoundState, "Bound"},             {QAbstractSocket::ListeningState, "Listening"},
        {QAbstractSocket::ClosingState, "Closing"},
    };
    for (const auto& [value, text] : rows)
    {
        EXPECT_EQ(DirectMLServiceConnectionDisplay::stateText(value), text);
        report_state(connection, value);
        // The part after the colon is the connection's peer text. It was never started, so even
        // the reported ConnectedState reads "Connected: network-worker-not-started".
        EXPECT_EQ(display.statusLabel()->text(), text + ": network-worker-not-started");
    }
    EXPECT_TRUE(DirectMLServiceConnectionDisplay::stateText(static_cast<state>(42)).isEmpty());
}

TEST(DirectMLServiceConnectionDisplay, ConnectedStatusShowsThePeer)
{
    ml_test::fake_service service;
    DirectMLServiceConnection connection("CarSegNet", nullptr);
    DirectMLServiceConnectionDisplay display(&connection, nullptr);
    connection.start("127.0.0.1", service.port(), {});
    const QString expected = "Connected: 127.0.0.1:" + QString::number(service.port());
    // The state comes from the worker's thread, so the label changes only once this thread has
    // handled events.
    EXPECT_TRUE(ml_test::wait_for([&] { return display.statusLabel()->text() == expected; }))
        << display.statusLabel()->text().toStdString();
    connection.stop();
}

TEST(DirectMLServiceConnectionDisplay, FieldsAreEditableOnlyWhileIdleAndEditingIsOn)
{
    DirectMLServiceConnection connection("CarSegNet", nullptr);
    DirectMLServiceConnectionDisplay display(&connection, nullptr);
    // The text becomes the fields' tool tip at the next state report, not at this call.
    display.setEditingEnabled(true, "Stop the service to change its address");

    report_state(connection, QAbstractSocket::UnconnectedState);
    // The casts give both pointers one type; without them the braced list could not be deduced.
    for (QWidget* field : {static_cast<QWidget*>(display.hostEdit()), static_cast<QWidget*>(display.portEdit())})
    {
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(field->toolTip(), "Stop the service to change its address");
    }
    // The tool tip must go as well as the editing, so it is checked for emptiness after each busy
    // state.
    for (const state busy : {QAbstractSocket::ConnectingState, QAbstractSocket::ConnectedState})
    {
        report_state(connection, busy);
        EXPECT_FALSE(display.hostEdit()->isEnabled());
        EXPECT_FALSE(display.portEdit()->isEnabled());
        EXPECT_TRUE(display.hostEdit()->toolTip().isEmpty());
    }

    display.setEditingEnabled(false);
    EXPECT_TRUE(display.hostEdit()->toolTip().isEmpty());  // nothing changes before the next report
    // Idle again, but editing is off now: both conditions must hold before the fields open.
    report_state(connection, QAbstractSocket::UnconnectedState);
    EXPECT_FALSE(display.hostEdit()->isEnabled());
    EXPECT_FALSE(display.portEdit()->isEnabled());
}

TEST(DirectMLServiceConnectionDisplay, EditsAreAnnouncedOnceHostAndPortAreSet)
{
    DirectMLServiceConnectionDisplay display;
    // Without a connection the widget starts disabled, and Qt gives no key presses to disabled
    // widgets.
    display.setEnabled(true);
    QSignalSpy changed(&display, &DirectMLServiceConnectionDisplay::connectionInfoChanged);

    QTest::keyClicks(display.hostEdit(), "ml-host");
    EXPECT_EQ(changed.size(), 0);  // the port is still 0

    // The port completes the pair, so one signal carries it with the host typed earlier.
    display.portEdit()->setValue(8100);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "ml-host");
    EXPECT_EQ(changed.at(0).at(1).value<ushort>(), 8100);

    // The cursor still stands behind the typed text, so the key makes "ml-hostx" and one more
    // signal.
    QTest::keyClick(display.hostEdit(), Qt::Key_X);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(1).at(0).toString(), "ml-hostx");
}

TEST(DirectMLServiceConnectionDisplay, SetConnectionInfoAnnouncesOnlyANewPort)
{
    DirectMLServiceConnectionDisplay display;
    QSignalSpy changed(&display, &DirectMLServiceConnectionDisplay::connectionInfoChanged);
    display.setConnectionInfo("127.0.0.1", 8150);
    EXPECT_EQ(display.hostEdit()->text(), "127.0.0.1");
    EXPECT_EQ(display.portEdit()->value(), 8150);
    EXPECT_EQ(changed.size(), 1);
    // The same values again: QSpinBox reports no change for an equal value, so the count stays at
    // 1.
    display.setConnectionInfo("127.0.0.1", 8150);
    EXPECT_EQ(changed.size(), 1);
}

TEST(DirectMLServiceConnectionDisplay, ReplacedConnectionNoLongerReports)
{
    DirectMLServiceConnection first("CarSegNet", nullptr);
    DirectMLServiceConnection second("CarShadowGenNet", nullptr);
    DirectMLServiceConnectionDisplay display(&first, nullptr);
    // Must cut the link to the first connection; otherwise its next report would overwrite the
    // status of the second.
    display.setService(&second);
    report_state(first, QAbstractSocket::ConnectingState);
    EXPECT_TRUE(display.statusLabel()->text().isEmpty());
    report_state(second, QAbstractSocket::ConnectingState);
    EXPECT_EQ(display.statusLabel()->text(), "Connecting: network-worker-not-started");

    // Null is a valid argument and brings back the disabled, blank look of a widget built without
    // a connection.
    display.setService(nullptr);
    EXPECT_FALSE(display.isEnabled());
    EXPECT_TRUE(display.statusLabel()->text().isEmpty());
}
}  // namespace
