// A small form that shows one connection of the local client: the host and
// port it talks to and the live state of its socket, with the peer once
// connected. Host and port can be edited while editing is enabled and the
// socket is idle; an edit is announced by connectionInfoChanged.
#pragma once

#include <QAbstractSocket>
#include <QPointer>
#include <QString>
#include <QWidget>

class DirectMLServiceConnection;
class QLabel;
class QLineEdit;
class QSpinBox;

class DirectMLServiceConnectionDisplay : public QWidget
{
    Q_OBJECT
public:
    DirectMLServiceConnectionDisplay(DirectMLServiceConnection* connection, QWidget* parent);
    explicit DirectMLServiceConnectionDisplay(QWidget* parent = nullptr);

    // The status text of a socket state: its key without "State" ("Connected").
    static QString stateText(QAbstractSocket::SocketState state);

    QLineEdit* hostEdit() const { return host_edit; }
    QSpinBox* portEdit() const { return port_edit; }
    QLabel* statusLabel() const { return status_label; }

signals:
    void connectionInfoChanged(QString host, ushort port);

public slots:
    void setService(DirectMLServiceConnection* service);
    void setConnectionInfo(QString host, ushort port);
    void setEditingEnabled(bool value, QString disabled_tooltip);
    void setEditingEnabled(bool value);

private slots:
    void serviceStateChanged(QAbstractSocket::SocketState state);

private:
    void hostEdited(const QString& text);
    void portChanged(int value);

    QPointer<DirectMLServiceConnection> service;
    QString host;
    ushort port = 0;
    bool editing_enabled = true;
    QString disabled_tooltip;
    QLineEdit* host_edit;
    QSpinBox* port_edit;
    QLabel* status_label;
};
