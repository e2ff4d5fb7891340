// A framed container: the content sits in an inner widget framed by the
// nine-slice border of the art bundle; a topless panel is open at the top.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace zev
{
class panel : public QWidget
{
    Q_OBJECT

public:
    panel(QWidget* content, bool topless = false, QWidget* parent = nullptr);
    // An empty panel: its content is made inside content_parent() and then
    // placed with set_content, so that it is styled once, in place.
    explicit panel(bool topless, QWidget* parent = nullptr);

    QWidget* content_parent() const { return inner; }
    void set_content(QWidget* content);

private:
    QWidget* inner = nullptr;
    QVBoxLayout* inner_layout = nullptr;
};
}  // namespace zev
