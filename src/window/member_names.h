// A panel keeps its widgets to itself and gives each the object name of the
// member that holds it: the name a test finds it by, read in the panel's
// header. The macro spells the name once, so the two cannot part.
#pragma once

#include <QObject>
#include <QString>

#define VEL_NAME_AFTER_MEMBER(member) (member)->setObjectName(QStringLiteral(#member))
