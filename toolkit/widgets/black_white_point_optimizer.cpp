/*
 * Lets the user set a black and a white point by dragging two knots over a histogram, with a
 * midrange handle between them in the tall view. The histogram counts a plane's values, mirrors
 * them into bins and works out automatic points. The knots' x positions hold the truth:
 * derive_points turns them into values again on every paint, and whichever knot lies further right
 * is the white one. Moves pass through itemChange, which clamps them and reports them from a 1 ms
 * timer; reset and update_midrange_position take the callbacks away while they move items.
 */
#include "toolkit/widgets/black_white_point_optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include "toolkit/image/image_simple.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/widgets/art.h"

namespace zev
{
namespace
{
// Scene x of value 0 and the distance to value 1, which so lies at 368.
const float track_left = 10.0f;
const float track_length = 358.0f;
const qreal knot_y = 0.0;
const qreal handle_y = 107.0;
const int item_height = 103;

QImage load_ball()
{
    return art_image(QStringLiteral(":/gui/ball.png"));
}

// (-(w / 2), 0, w, 103), the halving truncated.
QRectF item_bounds(const QImage& ball)
{
    // The fallback width keeps an item without its image large enough to grab: 15 gives x from -7
    // to 8.
    const int w = ball.isNull() ? 15 : ball.width();
    return QRectF(-(w / 2), 0, w, item_height);
}

void repaint_view(const QGraphicsScene* scene)
{
    // The whole viewport, not just the item: paintEvent draws the ramp under the items from the
    // knots' positions.
    const QList<QGraphicsView*> views = scene->views();
    if (!views.isEmpty())
        views.first()->viewport()->update();
}

// Equal points would leave no ramp between them: part them by a hair.
void part_if_tied(float& white, float& black)
{
    // update_midrange_from_item divides by the difference, so it must not be 0. Two points at 0.5
    // become 0.5001 and 0.4999; at the ends a point may leave 0..1 by as much.
    if (white == black)
    {
        white = static_cast<float>(static_cast<double>(white) + 0.0001);
        black = static_cast<float>(static_cast<double>(black) - 0.0001);
    }
}

// From centre, outwards (above first, then below), the first bin whose share
// is below the threshold; centre when none is, within 1..254.
int find_gap(const std::array<float, 256>& shares, int centre, double threshold)
{
    for (int distance = 0;; ++distance)
    {
        if (static_cast<double>(shares[centre + distance]) < threshold)
            return centre + distance;
        if (static_cast<double>(shares[centre - distance]) < threshold)
            return centre - distance;
        // Both sides stop when either reaches its end: from 200 the search reads up to 254 above,
        // and so no further than 146 below.
        if (centre + distance + 1 > 254 || centre - distance - 1 < 1)
            return centre;
    }
}

// The rows' values counted into four tables in turn: a run of equal values
// (a mask is mostly 0 and 255) then adds to four counters, not one that
// each addition waits for.
void count_rows(const image_access_w8& plane, int top, int bottom, std::array<uint64_t, 256>& counts)
{
    std::array<std::array<uint32_t, 256>, 4> partial{};
    // Each table's counters stay below 2^32 within a run of rows this long.
    const int64_t rows_per_run = std::max<int64_t>(1, (int64_t(1) << 32) / 4 / std::max(plane.width, 1) - 1);
    // Both ends of the range count, as QRect::bottom() is the last row itself. A plane 4000 wide
    // gets runs of 268434 rows.
    for (int first = top; first <= bottom;)
    {
        const int last = static_cast<int>(std::min<int64_t>(bottom, first + rows_per_run - 1));
        for (int y = first; y <= last; ++y)
        {
            const pixel_w* row = plane.row(y);
            int x = 0;
            for (; x + 4 <= plane.width; x += 4)
            {
                ++partial[0][row[x][0]];
                ++partial[1][row[x + 1][0]];
                ++partial[2][row[x + 2][0]];
                ++partial[3][row[x + 3][0]];
            }
            // The last one to three pixels of a width that is no multiple of four.
            for (; x < plane.width; ++x)
                ++partial[0][row[x][0]];
        }
        for (const std::array<uint32_t, 256>& table : partial)
            for (int c = 0; c < 256; ++c)
                counts[c] += table[c];
        // The run's counts are in the total now; left here, they would be added again after the
        // next run.
        partial = {};
        first = last + 1;
    }
}
}  // namespace

std::array<uint64_t, 256> value_counts(image_access_w8 plane)
{
    // Whole counts: single-precision counters stop counting at 2^24 pixels.
    std::array<uint64_t, 256> counts{};
    // No pixels give all zeros, which set_histogram turns into empty bins.
    if (plane.data == nullptr || plane.width <= 0 || plane.height <= 0)
        return counts;
    // In bands on the pool of the window's passes over 8-bit planes (a small
    // plane here), each band into tables of its own.
    std::mutex merging;
    // The bands write to counts and merging in this frame, so the call has to return after the
    // last band is done.
    image_threaded_process<image_simple<1>>(QRect(0, 0, plane.width, plane.height), [&](QRect band) {
        std::array<uint64_t, 256> own{};
        count_rows(plane, band.top(), band.bottom(), own);
        // Held for the 256 additions alone: the counting before it runs without waiting for other
        // bands.
        const std::lock_guard<std::mutex> lock(merging);
        for (int c = 0; c < 256; ++c)
            counts[c] += own[c];
    });
    return counts;
}

// The bin from which set_histogram searches outwards. It starts at the median bin, where the
// running sum passes half, moves to the nearest bin under 1%, from there to the nearest under
// 0.5%, and is raised to 128 if lower.
int black_white_point_histogram::centre_index(const std::array<float, 256>& shares)
{
    float sum = 0.0f;
    for (int i = 0; i < 256; ++i)
    {
        sum += shares[i];
        if (sum > 0.5f)
        {
            // An end bin has no neighbours on one side to search: 0 gives 128, and 255 stays.
            if (i == 0 || i == 255)
                return std::max(i, 128);
            const int gap = find_gap(shares, i, 0.01);
            return std::max(find_gap(shares, gap, 0.005), 128);
        }
    }
    // Reached when the shares never add up to more than half, as when all are 0.
    return 255;
}

void black_white_point_histogram::set_histogram(image_access_w8 plane)
{
    const std::array<uint64_t, 256> counts = value_counts(plane);
    const int64_t n = plane.data != nullptr ? plane.pixel_count() : 0;
    if (n <= 0)
    {
        // An empty plane clears the curve but leaves the automatic points as they were.
        bins.fill(0.0f);
        return;
    }
    std::array<float, 256>& shares = bins;
    // Mirrored: value 0 is counted in bin 255, at the white end, and value 255 in bin 0.
    for (int c = 0; c < 256; ++c)
        shares[255 - c] = static_cast<float>(static_cast<double>(counts[c]) / static_cast<double>(n));
    const int h = centre_index(shares);

    bool separated = false;
    // Each round raises the share that must be passed on either side of h, which moves the points
    // apart. If bin 128 alone passes 0.007 with h at 128, white is 123/255 and black 133/255, too
    // close, so m grows. Where both sides are found, their bins must lie at least 36 apart: (36 -
    // 10) / 255 is 0.102.
    for (float m = 0.007f; m <= 100.0f; m = static_cast<float>(static_cast<double>(m) + 0.002))
    {
        bool found = false;
        float sum = 0.0f;
        for (int j = h; j <= 255; ++j)
        {
            sum += shares[j];
            if (sum > m)
            {
                auto_white_point = static_cast<float>((j - 5) / 255.0);
                found = true;
                break;
            }
        }
        // Bin h counts towards both sides. A side whose sum doesn't pass m keeps the point it had
        // before this round.
        sum = 0.0f;
        for (int j = h; j >= 1; --j)
        {
            sum += shares[j];
            if (sum > m)
            {
                auto_black_point = static_cast<float>((j + 5) / 255.0);
                found = true;
                break;
            }
        }
        if (std::fabs(auto_black_point - auto_white_point) >= 0.1f)
        {
            separated = true;
            break;
        }
        // m is above both complete sums: no later round changes anything.
        if (!found)
            break;
    }
    // The bins then stay plain shares of the pixels, not scaled to the largest.
    if (!separated)
        return;

    // Scaled only now, since the searches above need shares that add up to 1. The tallest bin
    // becomes 1, the top of the drawn curve.
    const float largest = *std::max_element(shares.begin(), shares.end());
    for (float& share : shares)
    {
        share /= largest;
        // Faint bins are lifted to stay visible: 0.005 is drawn about 1.4 pixels high, 0.001 only
        // 0.3.
        if (share >= 0.001f && share <= 0.005f)
            share = 0.005f;
    }
    if (auto_black_point > auto_white_point)
        std::swap(auto_black_point, auto_white_point);
}

// The knots.

black_white_point_optimizer_knot::black_white_point_optimizer_knot(black_white_point_optimizer* owner)
    : ball(load_ball()), bounds(item_bounds(ball)), owner(owner)
{
    setFlag(ItemIsMovable);
    // Without this flag Qt doesn't announce position changes to itemChange, and moves would be
    // neither clamped nor reported.
    setFlag(ItemSendsGeometryChanges);
}

black_white_point_optimizer_knot::~black_white_point_optimizer_knot() = default;

QRectF black_white_point_optimizer_knot::boundingRect() const
{
    return bounds;
}

void black_white_point_optimizer_knot::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(QPen(QColor(207, 207, 207), 1));
    painter->drawLine(QPointF(0, 5), QPointF(0, 105));
    painter->drawImage(QPointF(-(ball.width() / 2), 0), ball);
}

void black_white_point_optimizer_knot::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mousePressEvent(event);
}

void black_white_point_optimizer_knot::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The base class moves the knot, by way of itemChange, before the handle is placed after it.
    QGraphicsItem::mouseMoveEvent(event);
    place_midrange_later();
}

void black_white_point_optimizer_knot::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    place_midrange_later();
}

// The handle follows the knots, keeping its relative midrange.
void black_white_point_optimizer_knot::place_midrange_later()
{
    // The timer holds the view, not this knot, and has the view as its context: if the view goes
    // first, the call is dropped.
    black_white_point_optimizer* view = owner;
    QTimer::singleShot(1, view, [view] {
        view->update_midrange_position();
        if (view->midrange_handle != nullptr)
            view->midrange_handle->update();
    });
}

QVariant black_white_point_optimizer_knot::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Before the knot is in a scene there is no width to clamp to, so the position passes
    // unchanged.
    if (change != ItemPositionChange || scene() == nullptr)
        return QGraphicsItem::itemChange(change, value);
    QPointF position = value.toPointF();
    position.setY(knot_y);
    // 381 - 13 = 368, the x of value 1 on the track.
    const qreal right_end = scene()->sceneRect().width() - 13;
    if (position.x() < track_left)
        position.setX(track_left);
    if (position.x() > right_end)
        position.setX(right_end);
    repaint_view(scene());
    // While the callbacks are suspended a move is still clamped, but it is not reported and
    // manual_pos keeps its value.
    if (on_points_changed)
    {
        manual_pos = position;
        move_unreported = true;
        // The owner may be gone by then; the timer goes with it.
        QTimer::singleShot(1, owner, [this] {
            // The callback is tested again, as it may have been taken away since the move. By now
            // the knot has its new position, which Qt sets after itemChange returns.
            move_unreported = false;
            if (on_points_changed)
                on_points_changed();
        });
    }
    return position;
}

// The midrange handle.

black_white_point_optimizer_midrange::black_white_point_optimizer_midrange(black_white_point_optimizer* owner,
                                                                           black_white_point_optimizer_knot* first_knot,
                                                                           black_white_point_optimizer_knot* second_knot)
    : ball(load_ball()), bounds(item_bounds(ball)), owner(owner), first_knot(first_knot), second_knot(second_knot)
{
    setFlag(ItemIsMovable);
    setFlag(ItemSendsGeometryChanges);
}

black_white_point_optimizer_midrange::~black_white_point_optimizer_midrange() = default;

QRectF black_white_point_optimizer_midrange::boundingRect() const
{
    return bounds;
}

void black_white_point_optimizer_midrange::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(QPen(QColor(207, 207, 207), 1));
    painter->drawLine(QPointF(0, 5), QPointF(0, -90));
    painter->drawImage(QPointF(-(ball.width() / 2), 0), ball);
}

void black_white_point_optimizer_midrange::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mousePressEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    // A right click puts the handle back halfway between the points. The callback is called here
    // because update_midrange_position suspends it during the move when a points callback is set.
    owner->midrange = 0.5f;
    owner->update_midrange_position();
    if (on_midrange_changed)
        on_midrange_changed();
}

QVariant black_white_point_optimizer_midrange::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change != ItemPositionChange || scene() == nullptr)
        return QGraphicsItem::itemChange(change, value);
    QPointF position = value.toPointF();
    position.setY(handle_y);
    // The knots can be dragged past each other, so either may be the left one.
    const qreal left = std::min(first_knot->x(), second_knot->x());
    const qreal right = std::max(first_knot->x(), second_knot->x());
    // The handle stays between the knots: with them at 10 and 368 it can go from 12 to 367. When
    // they are so close that lo exceeds hi, the later test decides and hi wins.
    const int lo = static_cast<int>(left + 2);
    const int hi = static_cast<int>(right - 1);
    if (position.x() < lo)
        position.setX(lo);
    if (position.x() > hi)
        position.setX(hi);
    repaint_view(scene());
    // Delayed until the handle has moved, so that a callback reading its x gets the new one.
    if (on_midrange_changed)
        QTimer::singleShot(1, owner, [this] {
            if (on_midrange_changed)
                on_midrange_changed();
        });
    return position;
}

// The optimizer.

black_white_point_optimizer::black_white_point_optimizer(bool tall, QWidget* parent) : QGraphicsView(parent)
{
    background = art_image(QStringLiteral(":/gui/background_histogram_b_w.png"));
    const int height = tall ? 122 : 105;
    setFixedSize(381, height);
    setStyleSheet(QStringLiteral("background-color:rgb(47,47,47);border-color:rgba(255,255,0,0);border-style:none;"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* own_scene = new QGraphicsScene(this);
    setScene(own_scene);
    // As large as the widget, so scene units are pixels; the knots' right end is reckoned from
    // this width.
    own_scene->setSceneRect(0, 0, width(), height);

    first_knot = new black_white_point_optimizer_knot(this);
    second_knot = new black_white_point_optimizer_knot(this);
    // The scene owns the items from here on; the view's pointers only refer to them.
    own_scene->addItem(first_knot);
    own_scene->addItem(second_knot);
    if (tall)
    {
        // The short view has no handle and midrange_handle stays null, which the methods below
        // test for.
        midrange_handle = new black_white_point_optimizer_midrange(this, first_knot, second_knot);
        own_scene->addItem(midrange_handle);
    }

    white_point_manual = 1.0f;
    // Both knots still lie at x 0. The tie makes the second the right-hand one and the first the
    // left-hand one, the same sides on which reset() places them.
    right_hand_knot()->manual_pos = QPointF(368, 0);
    black_point_manual = 0.0f;
    left_hand_knot()->manual_pos = QPointF(10, 0);
    reset();
}

black_white_point_optimizer::~black_white_point_optimizer() = default;

float black_white_point_optimizer::knot_x(float value)
{
    // The inverse of value_at: 0.5 gives x 189, and 189 gives 0.5.
    return track_left + track_length * value;
}

float black_white_point_optimizer::value_at(double x)
{
    // Positions left of the track count as 0; there is no upper cap, as itemChange holds the knots
    // at 368 or less.
    return x - 10 > 0 ? static_cast<float>((x - 10) / 358.0) : 0.0f;
}

black_white_point_optimizer_knot* black_white_point_optimizer::right_hand_knot() const
{
    // Roles go by position, not by knot. At equal x this gives the second knot and left_hand_knot
    // the first, so the two never name the same one.
    return first_knot->x() > second_knot->x() ? first_knot : second_knot;
}

black_white_point_optimizer_knot* black_white_point_optimizer::left_hand_knot() const
{
    return first_knot->x() > second_knot->x() ? second_knot : first_knot;
}

void black_white_point_optimizer::set_on_points_changed(const std::function<void()>& callback)
{
    first_knot->on_points_changed = callback;
    second_knot->on_points_changed = callback;
}

void black_white_point_optimizer::set_on_midrange_changed(const std::function<void()>& callback)
{
    if (midrange_handle != nullptr)
        midrange_handle->on_midrange_changed = callback;
}

void black_white_point_optimizer::set_white_point(float value)
{
    // Moved like a dragged knot: clamped, and reported when a callback is set. The points are then
    // read back from the knots, so with black at 0.4 a white of 0.2 ends as black 0.2 and white
    // 0.4.
    right_hand_knot()->setPos(knot_x(value), 0);
    derive_points();
}

void black_white_point_optimizer::set_black_point(float value)
{
    left_hand_knot()->setPos(knot_x(value), 0);
    derive_points();
}

void black_white_point_optimizer::set_white_point_manual(float value)
{
    white_point_manual = value;
    emit values_changed();
    // No knot moves. The position is stored because paintEvent works out the manual points from it
    // and would otherwise overwrite the value.
    right_hand_knot()->manual_pos = QPointF(knot_x(value), 0);
}

void black_white_point_optimizer::set_black_point_manual(float value)
{
    black_point_manual = value;
    emit values_changed();
    left_hand_knot()->manual_pos = QPointF(knot_x(value), 0);
}

void black_white_point_optimizer::set_midrange(float value)
{
    // Neither clamped nor shown yet: update_midrange_position does both.
    midrange = value;
    emit values_changed();
}

void black_white_point_optimizer::derive_points()
{
    white_point = value_at(right_hand_knot()->x());
    black_point = value_at(left_hand_knot()->x());
    part_if_tied(white_point, black_point);
    emit values_changed();
}

void black_white_point_optimizer::update_midrange_position()
{
    if (midrange_handle == nullptr)
        return;
    midrange = std::clamp(midrange, 0.0f, 1.0f);
    emit values_changed();
    // The handle's move below is the view's own and must not be reported as the user's.
    if (first_knot->on_points_changed)
        suspend_callbacks();
    const float s = span();
    // Black 0.2, white 0.6 and midrange 0.5 give x = 9 + 0.4 * s. The y has no effect, as
    // itemChange sets it to handle_y.
    midrange_handle->setPos(9 + s * black_point + s * midrange * (white_point - black_point), 105);
    if (stashed_points_changed)
        resume_callbacks();
}

void black_white_point_optimizer::update_midrange_from_item()
{
    if (midrange_handle == nullptr)
        return;
    const float x = static_cast<float>(midrange_handle->x());
    const float s = span();
    // Solves the placing formula for the midrange: x = 9 + 0.4 * s with black 0.2 and white 0.6
    // gives (0.4 - 0.2) / 0.4 = 0.5.
    const float m = ((x - 9) / s - black_point) / (white_point - black_point);
    midrange = std::clamp(m, 0.0f, 1.0f);
    emit values_changed();
    midrange_handle->setPos(9 + s * black_point + s * midrange * (white_point - black_point), 98);
}

void black_white_point_optimizer::suspend_callbacks()
{
    // Also guards the stash: a second call while suspended would replace the saved callbacks with
    // empty ones.
    if (!first_knot->on_points_changed)
        return;
    stashed_points_changed = first_knot->on_points_changed;
    first_knot->on_points_changed = nullptr;
    second_knot->on_points_changed = nullptr;
    if (midrange_handle != nullptr)
    {
        stashed_midrange_changed = midrange_handle->on_midrange_changed;
        midrange_handle->on_midrange_changed = nullptr;
    }
}

void black_white_point_optimizer::resume_callbacks()
{
    if (!stashed_points_changed)
        return;
    // The stash is kept, so resuming twice merely sets the same callbacks again.
    first_knot->on_points_changed = stashed_points_changed;
    second_knot->on_points_changed = stashed_points_changed;
    if (midrange_handle != nullptr)
        midrange_handle->on_midrange_changed = stashed_midrange_changed;
}

void black_white_point_optimizer::reset()
{
    if (first_knot->on_points_changed)
        suspend_callbacks();
    // itemChange moves this 9 to 10, the start of the track.
    first_knot->setPos(9, 0);
    second_knot->setPos(width() - 1 + 1 - right_margin, 0);
    update_midrange_position();
    // In the short view update_midrange_position returns early, and the callbacks come back only
    // here; in the tall one it has already restored them.
    if (stashed_points_changed)
        resume_callbacks();
}

void black_white_point_optimizer::paintEvent(QPaintEvent* event)
{
    const float s = span();
    {
        // This painter must end before the base class paints the scene's items on the same
        // viewport, hence the block around it.
        QPainter painter(viewport());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(47, 47, 47));
        painter.drawRect(QRectF(QPointF(-1, -1), QPointF(width() - 1, 119)));

        // A dragged knot changes the points here. values_changed is emitted on each paint, whether
        // or not a value differs.
        derive_points();
        white_point_manual = value_at(right_hand_knot()->manual_pos.x());
        black_point_manual = value_at(left_hand_knot()->manual_pos.x());
        part_if_tied(white_point_manual, black_point_manual);
        emit values_changed();

        painter.drawImage(QPointF(8, 15), background);

        const auto& bins = histogram.bins;
        // Bins cleared for an empty plane draw no curve.
        if (std::any_of(bins.begin(), bins.end(), [](float share) { return share > 0.0f; }))
        {
            QPolygonF curve;
            curve.reserve(258);
            // The first and last points lie on the base line, y 94, and close the area under the
            // 256 bins.
            curve.append(QPointF(10, 94));
            for (int i = 0; i < 256; ++i)
            {
                const float x = 10 + static_cast<float>(i) / 256.0f * s;
                // Logarithmic, so that low bins show beside a high one: 1 is drawn at y 20, 0 at
                // 94, and 0.1 at about 73 rather than 87.
                const float y = 20 + 74 * static_cast<float>(1 - std::log10(1 + 9 * static_cast<double>(bins[i])));
                curve.append(QPointF(x, y));
            }
            curve.append(QPointF(9 + s, 94));
            painter.setPen(QPen(QColor(255, 255, 255, 0), 1.5));
            painter.setBrush(QColor(202, 206, 202, 128));
            painter.drawPolygon(curve, Qt::OddEvenFill);
        }

        QLinearGradient ramp(8 + (s + 3) * black_point, 0, 8 + (s + 3) * white_point, 0);
        ramp.setColorAt(0, QColor(0, 0, 0));
        // Kept off 0 and 1, where the grey would share a stop with black or white and one would
        // replace the other.
        ramp.setColorAt(std::clamp(midrange, 0.0001f, 0.9999f), QColor(128, 128, 128));
        ramp.setColorAt(1, QColor(255, 255, 255));
        // Left of the black point the bar stays black, and right of the white point white.
        ramp.setSpread(QGradient::PadSpread);
        painter.setPen(QPen(QColor(23, 23, 23), 1));
        painter.setBrush(ramp);
        painter.drawRect(QRectF(QPointF(9, 96), QPointF(s + 9, 105)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(8, 96), QPointF(s + 10, 105)));
        painter.drawRect(QRectF(QPointF(9, 96), QPointF(s + 9, 105)));
    }
    QGraphicsView::paintEvent(event);
}
}  // namespace zev
