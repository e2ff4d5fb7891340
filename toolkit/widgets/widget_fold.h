// A fold-out section: a header row with a check box (open or closed mark and
// the title) above a content area that slides open and shut. The header's
// checked state is the open state; the heights follow over the animation.
#pragma once

#include <QParallelAnimationGroup>
#include <QScrollArea>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLayout;

namespace zev
{
class widget_fold : public QWidget
{
    Q_OBJECT

public:
    // A null header makes a check box with the title; a given header gets a
    // title label beside it.
    widget_fold(const QString& title, QAbstractButton* header = nullptr, int duration_ms = 300,
                bool start_open = true, QWidget* parent = nullptr);
    ~widget_fold() override;

    // Installs the content; call once, filled. The open height and the
    // animation's values are taken from the content at the fold's polish
    // (its window's show at the latest) or at its first toggle, whichever
    // comes first.
    // The content's widgets are best made inside content_parent(): moved
    // there by the layout, each would be styled a second time.
    void set_content_layout(QLayout* content_layout);
    QWidget* content_parent() { return &area; }
    // The header row, for callers that add spacing or widgets to it.
    QHBoxLayout* header_layout() const { return header_row; }
    // Inserts before the stretch (after the title) or appends after it.
    void insert_widget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void add_widget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    bool is_closed() const;
    // Opens or closes it as a click on the header does, but for the header's
    // clicked signal, which only the user's click emits.
    void set_closed(bool closed);
    void use_arrow_style();

signals:
    void opened();
    void closed();
    // After the animation, true when open.
    void state_changed(bool open);

public slots:
    void open();
    void close();
    void toggle();

public:
    QAbstractButton* header = nullptr;
    // The fold's minimum and maximum height and the area's maximum height.
    QParallelAnimationGroup animations;
    QScrollArea area;
    int duration_ms = 0;
    bool start_open = true;
    QHBoxLayout* header_row = nullptr;
    // While set, a fold whose content is installed takes its heights at
    // once: the reference tests hold the heights taken at the polish
    // against.
    static inline bool heights_at_once = false;

protected:
    bool event(QEvent* event) override;

private:
    void click_header(bool checked);
    void take_heights();
    bool heights_owed = false;
};
}  // namespace zev
