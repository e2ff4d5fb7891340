// Hands a colour picked on the screen to the partner application as the
// value of its metadata variable chosen in the settings ("tw_color_metadata"),
// in remote mode and with the option "pick_tw_color_metadata" on, and shows
// the partner's refusal in a warning box. The main window's colour picker
// feeds every pick here.
#pragma once

#include <functional>

#include <QColor>
#include <QObject>
#include <QString>

class QSettings;

namespace zev
{
class ipc_v2;
}

namespace vel
{
class picked_color_sender : public QObject
{
    Q_OBJECT

public:
    // Shows a modal warning with the single button Ok and returns when it closes.
    using warning_box = std::function<void(const QString& title, const QString& text)>;

    // metadata_switch tells whether the partner's colour fields are enabled
    // at all; it, the settings and the remote mode are read at every pick.
    picked_color_sender(zev::ipc_v2& endpoint, QSettings& settings, std::function<bool()> metadata_switch,
                        warning_box warning, QObject* parent = nullptr);

    void send_picked_color(const QColor& color);

    // The text shown for a reply code; -1 when no reply came.
    static QString refusal_text(int code);

private:
    zev::ipc_v2& endpoint;
    QSettings& settings;
    std::function<bool()> metadata_switch;
    warning_box warning;
};
}  // namespace vel
