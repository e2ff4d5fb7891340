/*
 * Passes key, parent and context to QShortcut, connecting no slots at construction.
 */
#include "toolkit/widgets/shortcut.h"

namespace zev
{
shortcut::shortcut(const QKeySequence& key, QWidget* parent, Qt::ShortcutContext context)
    : QShortcut(key, parent, nullptr, nullptr, context)
{
}

shortcut::~shortcut() = default;
}  // namespace zev
