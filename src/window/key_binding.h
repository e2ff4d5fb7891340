// One keyboard command that clicks a button; the panels list theirs and the
// window installs them as shortcuts.
#pragma once

#include <QKeySequence>

class QAbstractButton;

namespace vel
{
struct key_binding
{
    QKeySequence key;
    QAbstractButton* button = nullptr;
};
}  // namespace vel
