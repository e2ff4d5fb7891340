/*
 * Overrides two queries of the application's style and passes what it does not handle to the base
 * style. styleHint answers tool-tip timing from two fields, which start as copies of the current
 * style's hints and change through the slots. standardIcon builds button icons from Qt's built-in
 * resources and takes message box marks from the base style with desktop settings switched off for
 * the call.
 */
#include "toolkit/widgets/proxy_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

namespace zev
{
// Needs the application object, and copies the hints of whatever style is in force at that moment.
proxy_style::proxy_style()
    : tooltip_delay(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay)),
      tooltip_cooldown(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay))
{
}

int proxy_style::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* return_data) const
{
    switch (hint)
    {
    // The hint is a mask of buttons; naming the left one alone makes its click jump the handle.
    case QStyle::SH_Slider_AbsoluteSetButtons: return Qt::LeftButton;
    case QStyle::SH_ToolTip_WakeUpDelay: return tooltip_delay;
    case QStyle::SH_ToolTip_FallAsleepDelay: return tooltip_cooldown;
    default: return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
}

namespace
{
// A message box's mark: the style's own picture. The common style draws it
// only where it finds none in the desktop's icon theme, and looks there
// first, unless the application follows no desktop settings: it is asked as
// one. Asked on the window's thread only, as every style is.
QIcon message_box_mark(QStyle::StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget,
                       const QProxyStyle& style)
{
    // The flag belongs to the whole application, so its old value is kept and put back right after
    // the one call.
    const bool aware = QGuiApplication::desktopSettingsAware();
    QGuiApplication::setDesktopSettingsAware(false);
    // The qualified call goes straight to the base class's version, not through virtual dispatch.
    const QPixmap mark = style.QProxyStyle::standardPixmap(pixmap, option, widget);
    QGuiApplication::setDesktopSettingsAware(aware);
    return QIcon(mark);
}
}  // namespace

QIcon proxy_style::standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    const char* name = nullptr;
    switch (pixmap)
    {
    case SP_DialogOkButton: name = "ok"; break;
    case SP_DialogCancelButton: name = "cancel"; break;
    case SP_DialogHelpButton: name = "help"; break;
    case SP_DialogOpenButton: name = "open"; break;
    case SP_DialogSaveButton: name = "save"; break;
    case SP_DialogCloseButton: name = "close"; break;
    case SP_DialogApplyButton: name = "apply"; break;
    case SP_DialogResetButton: name = "clear"; break;
    case SP_DialogDiscardButton: name = "delete"; break;
    case SP_DialogYesButton: name = "yes"; break;
    case SP_DialogNoButton: name = "no"; break;
    case SP_MessageBoxInformation:
    case SP_MessageBoxWarning:
    case SP_MessageBoxCritical:
    case SP_MessageBoxQuestion: return message_box_mark(pixmap, option, widget, *this);
    default: return QProxyStyle::standardIcon(pixmap, option, widget);
    }
    // Every case that gets here has set name. For "ok" the loop adds standardbutton-ok-16.png,
    // then the 32 and 128 ones.
    QIcon icon;
    for (const int size : {16, 32, 128})
        icon.addFile(QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
                         .arg(QLatin1String(name))
                         .arg(size),
                     QSize(size, size));
    return icon;
}

void proxy_style::set_tooltip_delay(int delay)
{
    tooltip_delay = delay;
}

void proxy_style::set_tooltip_cooldown(int delay)
{
    tooltip_cooldown = delay;
}
}  // namespace zev
