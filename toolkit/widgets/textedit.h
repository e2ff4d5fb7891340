// A QTextEdit under the toolkit's own class name, for sheets that select it.
#pragma once

#include <QTextEdit>

namespace zev
{
class textedit : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;
};
}  // namespace zev
