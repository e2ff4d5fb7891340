// The screen colour picker: while a pick runs, the owner widget holds the
// mouse and keyboard grab, every pointer move samples the mean colour of a
// small square of screen pixels and reports it, a button release (or
// Enter/Return) delivers it and Escape cancels. A magnifier can follow the
// pointer. Outside the owner widget the pointer is polled.
#pragma once

#include <functional>

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace zev
{
class colorpicker_details;
class colorpicking_overlay;

class colorpicker : public QObject
{
    Q_OBJECT

public:
    // parent is the widget that takes the grab while picking.
    explicit colorpicker(QObject* parent);
    ~colorpicker() override;

    // A size of 0 or less picks single pixels; an even size grows by one.
    void start_pick(int size);
    // Takes effect at the next sample.
    void set_show_overlay(bool on);
    bool is_picking() const;

    // Where the pointer is, in global coordinates (QCursor::pos by default).
    // Returns the source it replaces; an empty function restores the default.
    static std::function<QPoint()> set_cursor_source(std::function<QPoint()> source);
    static QPoint cursor_position();

    colorpicker_details* details;

signals:
    void hovering(QColor color);
    void picked(QColor color);
    void cancelled();
};

class colorpicking_event_filter : public QObject
{
public:
    explicit colorpicking_event_filter(colorpicker_details* details);
    ~colorpicking_event_filter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    colorpicker_details* details;
};

class colorpicker_details : public QObject
{
    Q_OBJECT

public:
    explicit colorpicker_details(colorpicker* owner);
    ~colorpicker_details() override;

    void start_pick(int size);
    // Samples the square around a global point; a failed screen grab keeps
    // the colour and reports nothing.
    void sample(QPoint global_position);
    // Ends the pick with picked, or with cancelled when this pick never got a colour.
    void finish_with_colour();
    void stop();
    // One poll of the pointer (the timer's work).
    void poll();

    colorpicker* owner;
    QPointer<QWidget> grab_widget;
    QColor color;
    bool picking = false;
    QTimer poll_timer;
    colorpicking_event_filter* event_filter = nullptr;
    QWindow tracker_window;
    int pick_size = 1;
    bool show_overlay = false;
    colorpicking_overlay* overlay = nullptr;
    QPoint last_cursor;
    // A sample of the running pick delivered a colour.
    bool sampled = false;
};
}  // namespace zev
