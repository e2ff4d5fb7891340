// A fold built on the cell grid layout: a header button, a title and a body.
// The fold must itself be the content of a cell of an enclosing
// zev::qt::layout: a click on the header animates that cell's row between
// the closed height and the height it had when it was closed.
#pragma once

#include <QWidget>

class QPushButton;

namespace zev
{
namespace qt
{
class widget_fold : public QWidget
{
    Q_OBJECT

public:
    // A null header makes a button reading "fold" ("unfold" while closed).
    widget_fold(const QString& title, QPushButton* header = nullptr, double duration_seconds = 0.3,
                int closed_height = 25);

    QPushButton* header = nullptr;
    QWidget* title_area = nullptr;
    QWidget* body = nullptr;  // the folded content goes here
    double duration_seconds = 0.3;
    int closed_height = 25;
    int open_height = 25;  // the row's height when it was last closed
    bool is_closed = false;

signals:
    // After each toggle; true when the fold has just closed.
    void folded(bool closed);

private:
    void toggle();
    bool own_header = false;
};
}  // namespace qt
}  // namespace zev
