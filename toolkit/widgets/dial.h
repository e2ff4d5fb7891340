// The rotary value control: a dial whose position is 1000 times its float
// value, painted from a strip of 61 knob frames, with an accepted range of
// its own (a value beyond the knob's range but inside it is taken, the knob
// stopping at its end), and an optional text field that shows the value and
// lets the user type one, committed on Return, Enter or focus loss.
#pragma once

#include <functional>

#include <QDial>
#include <QImage>
#include <QString>

#include "toolkit/widgets/lineedit.h"

class QPainter;
class zev_dial_text;

class zev_dial : public QDial
{
    Q_OBJECT

public:
    zev_dial(double min, double max, double value, float accept_min, float accept_max, QWidget* parent = nullptr);
    zev_dial(double min, double max, double value, QWidget* parent = nullptr);

    // Takes a value inside the accepted range that differs from the last one:
    // moves the knob, shows it in the text field and reports it when notify
    // is set. Any other value only brings the text field to its text.
    void set_value(float value, bool notify);
    // Shows the default value in the field at once (and returns the dial to it).
    void set_text_field(zev_dial_text* field);

    QImage image;
    int decimals = 0;  // of the text field; 0 or less: 2 below 10, 1 below 100, else 0
    zev_dial_text* text_field = nullptr;
    float default_value = 0;
    float previous_value = -999;
    // The last accepted value (QDial::value() stays the knob position).
    float accepted_value = 0;
    float accept_min = 0, accept_max = 0;
    std::function<void(float)> value_callback;
    std::function<void(QPainter&, int& x, int& y)> paint_before;

signals:
    // A new accepted value, before value_callback hears of it (notify or not).
    void value_accepted(float value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float knob_value() const;
    QString field_text(float value) const;
};

// The dial's text field. Typing only cleans the text; the value reaches the
// dial on Return, Enter or focus loss, read with ',' or '.' as the decimal
// point; a text that is no number returns the dial to its default.
class zev_dial_text : public zev::lineedit
{
    Q_OBJECT

public:
    zev_dial_text(double min, double max, const QString& format, QWidget* parent = nullptr);

    zev_dial* dial = nullptr;  // set by the caller
    QString format;            // %1 receives the value

public slots:
    void text_changed(QString text);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
