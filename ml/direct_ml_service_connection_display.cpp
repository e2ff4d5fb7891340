/*
 * Shows one connection as a form: the fields feed the stored host and port, and the status label
 * follows the connection's state signal. setService chooses the connection to listen to; each
 * state it signals goes through serviceStateChanged, which locks or unlocks the fields and
 * rewrites the status. Edits are only announced by signal, so reconnecting is up to the receiver.
 */
#include "ml/direct_ml_service_connection_display.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QSpinBox>

#include "ml/direct_ml_service_connection.h"

namespace
{
// Looked up once, on first use; the reference stays valid because the enumerator is a
// function-local static.
const QMetaEnum& socket_states()
{
    static const QMetaEnum enumerator = QMetaEnum::fromType<QAbstractSocket::SocketState>();
    return enumerator;
}
}  // namespace

DirectMLServiceConnectionDisplay::DirectMLServiceConnectionDisplay(DirectMLServiceConnection* connection,
                                                                   QWidget* parent)
    : QWidget(parent), host_edit(new QLineEdit(this)), port_edit(new QSpinBox(this)), status_label(new QLabel(this))
{
    // Set before the signals are connected: raising the box from its default 0 to 1 emits
    // valueChanged, which portChanged would take for an edit.
    port_edit->setRange(1, 65535);
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Host"), host_edit);
    layout->addRow(tr("Port"), port_edit);
    layout->addRow(tr("Status"), status_label);
    connect(host_edit, &QLineEdit::textEdited, this, &DirectMLServiceConnectionDisplay::hostEdited);
    connect(port_edit, QOverload<int>::of(&QSpinBox::valueChanged), this, &DirectMLServiceConnectionDisplay::portChanged);
    setService(connection);
}

DirectMLServiceConnectionDisplay::DirectMLServiceConnectionDisplay(QWidget* parent)
    : DirectMLServiceConnectionDisplay(nullptr, parent)
{
}

// A value without a key gives an empty text. For ConnectedState the cut is at 9, which leaves
// "Connected".
QString DirectMLServiceConnectionDisplay::stateText(QAbstractSocket::SocketState state)
{
    QString key = QString::fromLatin1(socket_states().valueToKey(state));
    const int cut = key.indexOf(QLatin1String("State"));
    if (cut >= 0)
        key.truncate(cut);
    return key;
}

void DirectMLServiceConnectionDisplay::setService(DirectMLServiceConnection* new_service)
{
    if (service && service != new_service)
        disconnect(service, &DirectMLServiceConnection::connectionStateChanged, this,
                   &DirectMLServiceConnectionDisplay::serviceStateChanged);
    service = new_service;
    setEnabled(new_service != nullptr);
    if (!new_service)
    {
        status_label->clear();
        return;
    }
    // The unique connection keeps a repeated call with the same connection from updating the form
    // twice per signal.
    connect(new_service, &DirectMLServiceConnection::connectionStateChanged, this,
            &DirectMLServiceConnectionDisplay::serviceStateChanged, Qt::UniqueConnection);
}

void DirectMLServiceConnectionDisplay::setConnectionInfo(QString new_host, ushort new_port)
{
    // Stored before the fields are filled, because setValue emits valueChanged for a different
    // port and portChanged then announces the stored host.
    host = std::move(new_host);
    port = new_port;
    host_edit->setText(host);
    port_edit->setValue(port);
}

void DirectMLServiceConnectionDisplay::setEditingEnabled(bool value, QString tooltip)
{
    editing_enabled = value;
    disabled_tooltip = std::move(tooltip);
}

void DirectMLServiceConnectionDisplay::setEditingEnabled(bool value)
{
    setEditingEnabled(value, QString());
}

void DirectMLServiceConnectionDisplay::hostEdited(const QString& text)
{
    host = text;
    // An incomplete pair is kept but not announced, for instance a typed host while the port is
    // still 0.
    if (!host.isEmpty() && port != 0)
        emit connectionInfoChanged(host, port);
}

void DirectMLServiceConnectionDisplay::portChanged(int value)
{
    port = ushort(value);
    if (!host.isEmpty() && port != 0)
        emit connectionInfoChanged(host, port);
}

void DirectMLServiceConnectionDisplay::serviceStateChanged(QAbstractSocket::SocketState state)
{
    const bool editable =
        editing_enabled && state != QAbstractSocket::ConnectingState && state != QAbstractSocket::ConnectedState;
    const QString tooltip = editable ? disabled_tooltip : QString();
    for (QWidget* field : {static_cast<QWidget*>(host_edit), static_cast<QWidget*>(port_edit)})
    {
        field->setEnabled(editable);
        field->setToolTip(tooltip);
    }

    QString text = stateText(state);
    // The QPointer is null once the connection has been deleted; the status then shows the state
    // alone.
    const QString peer = service ? service->peerAddressText() : QString();
    if (!peer.isEmpty())
        text += ": " + peer;
    status_label->setText(text);
}
