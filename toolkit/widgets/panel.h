// A framed container: the content sits in an inner widget framed by the
// nine-slice border of the art bundle; a topless panel is open at the top.
#pragma once

#include <QWidget>

namespace zev
{
class panel : public QWidget
{
    Q_OBJECT

public:
    panel(QWidget* content, bool topless = false, QWidget* parent = nullptr);
};
}  // namespace zev
