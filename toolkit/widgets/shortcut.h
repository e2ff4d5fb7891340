// The toolkit's keyboard shortcut: a QShortcut under a type of its own, for
// the shortcuts a window creates as toolkit objects.
#pragma once

#include <QShortcut>

namespace zev
{
class shortcut : public QShortcut
{
    Q_OBJECT

public:
    shortcut(const QKeySequence& key, QWidget* parent, Qt::ShortcutContext context = Qt::WindowShortcut);
    ~shortcut() override;
};
}  // namespace zev
