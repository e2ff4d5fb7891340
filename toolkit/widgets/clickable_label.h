// A label that acts as a link: it emits clicked() on a left press and
// underlines its text while the mouse is over it.
#pragma once

#include <QLabel>
#include <QLineEdit>

namespace zev
{
class clickable_label : public QLabel
{
    Q_OBJECT

public:
    explicit clickable_label(const QString& text = QString(), QWidget* parent = nullptr);

    bool underline_on_hover = true;
    int press_modifiers = 0;  // of the press in progress

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void set_decoration(const char* decoration);
};

// A line edit for combo boxes that selects all of its text on focus.
class combobox_lineedit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};
}  // namespace zev
