// The histogram widget of the mask panel: the distribution of a mask's values
// as a curve over a grid, two draggable knots for the black and the white
// point (the left-hand knot is always the black point), an optional midrange
// handle between them and a gradient bar of the resulting ramp. It reports
// to its owner through two plain callbacks, 1 ms after a move, which code
// that sets values suspends around its calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include "toolkit/image/pixel.h"

namespace zev
{
class black_white_point_optimizer;

// How many of the plane's pixels hold each value (index: the value). A
// large plane is counted in bands on the pool of the window's passes over
// 8-bit planes.
std::array<uint64_t, 256> value_counts(image_access_w8 plane);

// The statistics of an 8-bit plane: shares per value (bin j holds value
// 255 - j, scaled for display) and two suggested points.
struct black_white_point_histogram
{
    std::array<float, 256> bins{};
    float auto_white_point = 1.0f;
    float auto_black_point = 0.0f;

    // An empty plane zeroes the bins and keeps the suggested points.
    void set_histogram(image_access_w8 plane);

    // The bin the suggested points are searched from: past the gap beside
    // the bin where the running share passes one half, at least 128.
    static int centre_index(const std::array<float, 256>& shares);
};

class black_white_point_optimizer_knot : public QGraphicsItem
{
public:
    explicit black_white_point_optimizer_knot(black_white_point_optimizer* owner);
    ~black_white_point_optimizer_knot() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QImage ball;
    QRectF bounds;
    QPointF manual_pos;
    std::function<void()> on_points_changed;
    // Moved with the callback on, and the callback not called yet: a paint
    // meanwhile takes the user's move.
    bool move_unreported = false;
    black_white_point_optimizer* owner;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void place_midrange_later();
};

class black_white_point_optimizer_midrange : public QGraphicsItem
{
public:
    black_white_point_optimizer_midrange(black_white_point_optimizer* owner, black_white_point_optimizer_knot* first_knot,
                                         black_white_point_optimizer_knot* second_knot);
    ~black_white_point_optimizer_midrange() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QImage ball;
    QRectF bounds;
    std::function<void()> on_midrange_changed;
    black_white_point_optimizer* owner;
    black_white_point_optimizer_knot* first_knot;
    black_white_point_optimizer_knot* second_knot;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};

class black_white_point_optimizer : public QGraphicsView
{
    Q_OBJECT

public:
    // The tall form carries the midrange handle.
    explicit black_white_point_optimizer(bool tall, QWidget* parent = nullptr);
    ~black_white_point_optimizer() override;

    void set_on_points_changed(const std::function<void()>& callback);
    void set_on_midrange_changed(const std::function<void()>& callback);

    // Move the right-hand (left-hand) knot to the value, then derive both points.
    void set_white_point(float value);
    void set_black_point(float value);
    // Set the manual pair only; no knot moves.
    void set_white_point_manual(float value);
    void set_black_point_manual(float value);
    // Sets the value only; update_midrange_position() places the handle.
    void set_midrange(float value);
    void update_midrange_position();
    void update_midrange_from_item();

    void suspend_callbacks();
    void resume_callbacks();
    // Both knots to the track ends; the stored values stay until the next derivation.
    void reset();

signals:
    // A point (black, white, their manual pair or the midrange) took a
    // value, set, derived or dragged, whether or not the callbacks are
    // suspended.
    void values_changed();

public:
    // Knot x for a value, and value for a knot x, on the track from 10 to 368.
    static float knot_x(float value);
    static float value_at(double x);

    float white_point = 1.0f;
    float black_point = 0.0f;
    float white_point_manual = 1.0f;
    float black_point_manual = 0.0f;
    float midrange = 0.5f;
    std::function<void()> stashed_points_changed;
    std::function<void()> stashed_midrange_changed;
    black_white_point_optimizer_knot* first_knot = nullptr;
    black_white_point_optimizer_knot* second_knot = nullptr;
    black_white_point_optimizer_midrange* midrange_handle = nullptr;
    black_white_point_histogram histogram;
    int right_margin = 13;
    QImage background;

    // The midrange handle's span in pixels.
    float span() const { return static_cast<float>(width() - 1 - right_margin - 8); }
    black_white_point_optimizer_knot* right_hand_knot() const;
    black_white_point_optimizer_knot* left_hand_knot() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void derive_points();
};
}  // namespace zev
