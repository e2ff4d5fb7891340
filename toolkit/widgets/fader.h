// Faders: horizontal sliders that carry a float value on a linear scale
// (position = value, fractions cut off) or a logarithmic one (position =
// 100000 × log10(value)), report through plain callbacks, ignore the wheel
// and the keyboard (a wheel turn over them is consumed), and go back to the
// value they were built with on a right-button release. Moves made by
// dragging are reported once per paint, from a zero-delay timer.
#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QSlider>
#include <QString>

class QMouseEvent;
class QPainter;

namespace zev
{
// What a linear fader from minimum to maximum standing at position does with
// a value handed to it (fader::set_value): nothing for NaN or for a value
// that cuts (towards zero) to where it stands; else it moves to the value cut
// to a whole number and kept in the range, and reports the value kept in the
// range, fractions and all.
struct linear_fader_move
{
    int position;
    float reported;
};
std::optional<linear_fader_move> linear_fader_taking(float value, int position, int minimum, int maximum);

class fader : public QSlider
{
    Q_OBJECT

public:
    // A logarithmic fader needs bounds above 0 (zev_assert).
    fader(double min, double max, double value, bool logarithmic, const QString& image, QWidget* parent = nullptr);
    fader(double min, double max, double value, bool logarithmic, const QString& image,
          const QString& disabled_image, QWidget* parent = nullptr);
    ~fader() override;

    // Linear: nothing when the truncated value is the position, else clamped
    // to the range; logarithmic: nothing outside the range or when value and
    // current value round to the same integer. A change reports the value
    // (or the bound that replaced it) when notify is set.
    void set_value(float value, bool notify);
    float get_value() const;

    QImage handle_image;
    QImage disabled_image;
    double default_value = 0;
    int last_position = 0;
    bool logarithmic = false;
    // Called before a drawn variant paints its frame; may move it to x, y.
    std::function<void(QPainter&, int& x, int& y)> paint_before;
    std::function<void(QPainter&, int& x, int& y)> paint_after;
    std::function<void(float)> value_callback;
    std::function<void(float)> left_release_callback;
    std::function<void(float)> press_callback;
    std::function<void(float)> release_callback_deferred;
    // Replaces the reset to default_value on a right-button release.
    std::function<void(QMouseEvent&)> right_release_handler;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    int position_of(double value) const;
    double value_of(int position) const;
    // 0 at the minimum, 120 at the maximum (and 0 for an empty range).
    int frame_index() const;
    // Draws frame n's cutout of the strip (translucent while disabled unless a
    // disabled strip is used), then reports a moved position.
    void paint_frame(const QImage& strip, const QRect& cutout, bool use_disabled_strip);
    // Schedules value_callback when the position moved since the last report.
    void report_moved_position();
};

// 81 × 12, strips of 121 frames 32 rows apart, a strip of its own when disabled.
class fader_small : public fader
{
public:
    fader_small(double min, double max, double value, bool logarithmic, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// 185 × 22, frames 40 rows apart.
class fader_medium : public fader
{
public:
    fader_medium(double min, double max, double value, bool logarithmic, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// 230 × 22, frames 40 rows apart, with or without a centre mark.
class fader_normal : public fader
{
public:
    fader_normal(double min, double max, double value, bool logarithmic, bool center_mark,
                 QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// 22 × 230, vertical, frames 40 columns apart.
class fader_normal_vertical : public fader
{
public:
    fader_normal_vertical(double min, double max, double value, bool logarithmic, bool center_mark);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A vertical fader with an optional text above and below it, each 20 high.
class fader_normal_vertical_texts : public QWidget
{
public:
    fader_normal_vertical_texts(double min, double max, double value, bool logarithmic, bool center_mark,
                                const QString& top_text, const QString& bottom_text);

    fader_normal_vertical* fader = nullptr;
};

// A rounded bar with a round handle, an optional caption that shows the
// value ("Blur: %1"), and a mark at the default value; paints everything
// itself.
class fader_long_round : public zev::fader
{
public:
    fader_long_round(double min, double max, double value, bool logarithmic, const QString& caption = QString(),
                     const QString& image = QString());

    QString caption;
    float display_min = 0, display_mid = 0, display_max = 0;
    int decimals = 0;
    std::function<float(float)> display_conversion;
    QColor fill_colour{38, 38, 38};
    QColor line_colour{99, 99, 99};
    QColor caption_colour{198, 213, 210};
    QColor value_colour{198, 213, 210};

protected:
    void paintEvent(QPaintEvent* event) override;
};
}  // namespace zev
