// The object name of the member that holds a widget, for the few widgets
// something outside the program finds by name: the buttons the end-to-end
// tests click through the button map (button_map.h). Tests in the process
// reach a panel's widgets through its accessor (panel_widgets.h) instead.
// The macro spells the name once, so the two cannot part.
#pragma once

#include <QObject>
#include <QString>

#define VEL_NAME_AFTER_MEMBER(member) (member)->setObjectName(QStringLiteral(#member))
