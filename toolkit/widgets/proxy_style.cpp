#include "toolkit/widgets/proxy_style.h"

#include <QApplication>

namespace zev
{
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
    case QStyle::SH_Slider_AbsoluteSetButtons: return Qt::LeftButton;
    case QStyle::SH_ToolTip_WakeUpDelay: return tooltip_delay;
    case QStyle::SH_ToolTip_FallAsleepDelay: return tooltip_cooldown;
    default: return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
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
