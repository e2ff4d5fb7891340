// The smaller button classes: a flashing plain button and its HTML twin, an
// owner-painted button, the flat and round dark buttons, toggle buttons that
// share a group list, a switch, and a combo box drawn by its owner.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "toolkit/widgets/button_dark.h"

class QDropEvent;
class QPainter;

namespace zev
{
// After each release it flashes for 200 ms: a drawn frame when it has a valid
// highlight_frame, else a 2-pixel border in its sheet; then it emits
// clicked(false), released() and toggled(isChecked()).
class button : public QPushButton
{
    Q_OBJECT

public:
    explicit button(const QString& text, QWidget* parent = nullptr);
    // The frame is drawn from (left + 4, top + 4) to (right + 1, bottom + 1).
    button(QWidget* parent, const QRect& frame);

    bool highlighted = false;
    QRect highlight_frame;

public slots:
    void deaktivate_highlight();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A zev::button whose label is HTML rendered into its icon.
class button_html : public button
{
    Q_OBJECT

public:
    explicit button_html(const QString& html, QWidget* parent = nullptr);
    explicit button_html(QWidget* parent);
};

// Paints only what custom_paint draws (nothing without it).
class button_custom : public QPushButton
{
    Q_OBJECT

public:
    explicit button_custom(const QString& text = QString(), QWidget* parent = nullptr);

    std::function<void(QPainter&)> custom_paint;
    std::function<void(QDropEvent*)> drop_handler;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class button_dark_flat : public button_dark
{
    Q_OBJECT

public:
    explicit button_dark_flat(const QString& text = QString(), QWidget* parent = nullptr);
};

class button_dark_round : public button_dark_flat
{
    Q_OBJECT

public:
    explicit button_dark_round(const QString& text = QString(), QWidget* parent = nullptr);
};

// A checkable button of a group whose buttons share one list; with
// keep_one_checked the group behaves like radio buttons that always keep one
// checked. The constructor adds the button to the list, the destructor
// removes it.
class button_toggle : public QPushButton
{
    Q_OBJECT

public:
    using group_list = std::shared_ptr<std::vector<button_toggle*>>;

    explicit button_toggle(const QString& text = QString(), QWidget* parent = nullptr, group_list group = nullptr);
    ~button_toggle() override;

    // Checking a button unchecks the others; the only checked button of a
    // keep_one_checked group stays checked.
    void set_checked_in_group(bool checked);

    group_list group;
    bool keep_one_checked = false;
    QRect highlight_frame;
    bool frame_visible = false;
    bool frame_follows_checked = true;

public slots:
    // Run on every toggle: restores the group's rule after a click.
    void group_integrity_check(bool);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

    bool any_other_checked() const;
    void follow_checked();
};

// A toggle button drawn as one of two background images.
class button_toggle_switch : public button_toggle
{
    Q_OBJECT

public:
    explicit button_toggle_switch(const QString& text = QString(), QWidget* parent = nullptr,
                                  group_list group = nullptr);

    void update_style();

    QString unchecked_image;
    QString checked_image;
    bool toggle_on_press = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString switch_style() const;
};

// A combo box that its owner paints, with a popup widget of its own.
class button_combobox : public QComboBox
{
    Q_OBJECT

public:
    class combo_box_widget : public QWidget
    {
    };

    explicit button_combobox(QWidget* parent = nullptr);

    std::function<void(QPainter&)> custom_paint;
    QString display_text;
    bool skip_next_popup = false;
    combo_box_widget popup;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showPopup() override;
};
}  // namespace zev
