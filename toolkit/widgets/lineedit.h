// The dark line edit.
#pragma once

#include <QColor>
#include <QLineEdit>

namespace zev
{
class lineedit : public QLineEdit
{
    Q_OBJECT

public:
    explicit lineedit(const QString& text = QString(), QWidget* parent = nullptr);

    // Read once by the constructor; later changes do not restyle the field.
    QColor colour;
    QColor border_colour;
};
}  // namespace zev
