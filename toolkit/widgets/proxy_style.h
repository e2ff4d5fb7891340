// The application-wide style: Qt's default style, except that a left click on
// a slider groove moves the handle straight there, the tool-tip delays are
// the application's own, and the dialog buttons' and message boxes' icons
// are Qt's own art.
#pragma once

#include <QProxyStyle>

namespace zev
{
class proxy_style : public QProxyStyle
{
    Q_OBJECT

public:
    // Starts with the tool-tip delays of the application's current style.
    proxy_style();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
    // The dialog buttons' icons (Ok, Cancel ...) and the message boxes'
    // marks (information, warning ...) from Qt's own art, never looked for
    // in the desktop's icon themes: those are looked for under the user's
    // data folder, on the window's thread, and a data folder on a share that
    // stopped answering would hold every box there. Other icons as the base
    // style has them.
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

public slots:
    void set_tooltip_delay(int delay);
    void set_tooltip_cooldown(int delay);

public:
    int tooltip_delay = 0;     // ms a pointer rests before a tool tip shows
    int tooltip_cooldown = 0;  // ms after a tool tip hides in which the next shows at once
};
}  // namespace zev
