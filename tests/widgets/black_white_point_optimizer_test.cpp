/*
 * Exercises the black and white point widget and its histogram through setters, synthetic mouse
 * events, repaints and the event loop. The widget tests rely on its order of work: a move shifts a
 * knot or the handle, a repaint derives the points from the knot positions, and change callbacks
 * for moves arrive later from timers. That is why many tests call grab() or turn the event loop
 * before reading a value. The histogram tests feed small hand-made planes whose bin shares can be
 * worked out on paper. The last test compares value_counts with a plain per-pixel count.
 */
#include "toolkit/widgets/black_white_point_optimizer.h"

#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
using zev::black_white_point_histogram;
using zev::black_white_point_optimizer;

// Turns the event loop until the condition holds (the callbacks come from
// 1 ms timers); gives up after a generous bound so a fault fails, not hangs.
template <typename Condition>
bool turn_event_loop_until(Condition condition)
{
    // Five seconds is far beyond the 1 ms timers, so only a callback that never comes reaches the
    // limit.
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Asked once more, so a condition that came true in the last pass still counts.
    return condition();
}

// Lets every pending 1 ms timer fire.
void turn_event_loop()
{
    bool done = false;
    // Timers of 1 ms that were started earlier fall due before this one, so they have fired by the
    // time the flag is set.
    QTimer::singleShot(5, [&done] { done = true; });
    turn_event_loop_until([&done] { return done; });
}

// sendEvent delivers synchronously: the widget's handlers have finished when this returns, and
// only work they put off to timers is still pending.
void send_mouse(QWidget* target, QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void drag(QWidget* viewport, QPoint from, QPoint to)
{
    send_mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move has no button that caused it, so the first argument is NoButton while the held state
    // still names the left one. The release is the reverse.
    send_mouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send_mouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Widget with both callbacks attached to counters. The lambdas capture this, so the object must
// stay where it was built and must not be copied.
struct counting_optimizer
{
    black_white_point_optimizer widget{true};
    int points_reports = 0;
    int midrange_reports = 0;

    counting_optimizer()
    {
        widget.set_on_points_changed([this] { ++points_reports; });
        widget.set_on_midrange_changed([this] { ++midrange_reports; });
    }
};

// The flag chooses between the tall widget, which has a midrange handle, and the low one, where
// the handle pointer is null.
TEST(BlackWhitePointOptimizer, BuildsAtItsSizesWithKnotsAtTheTrackEnds)
{
    for (bool tall : {true, false})
    {
        black_white_point_optimizer widget(tall);
        EXPECT_EQ(widget.size(), QSize(381, tall ? 122 : 105));
        // Scene and widget coordinates coincide, which lets the drag test use knot positions
        // directly as mouse positions.
        EXPECT_EQ(widget.mapFromScene(QPointF(0, 0)), QPoint(0, 0));
        EXPECT_EQ(widget.first_knot->pos(), QPointF(10, 0));
        EXPECT_EQ(widget.second_knot->pos(), QPointF(368, 0));
        EXPECT_EQ(widget.midrange_handle != nullptr, tall);
        if (tall)
        {
            // Midrange 0.5 on a handle track that starts at 9 and is 359 long: 9 + 179.5 = 188.5.
            EXPECT_EQ(widget.midrange_handle->pos(), QPointF(9 + 359 * 0.5f, 107));
        }
        EXPECT_FALSE(widget.background.isNull());
        EXPECT_EQ(widget.background.size(), QSize(363, 80));
        EXPECT_EQ(widget.first_knot->ball.size(), QSize(15, 15));
        // The rectangle is relative to the knot's position, so a knot at x 10 covers 3 up to 18,
        // with its 15 pixel ball centred on the track position.
        EXPECT_EQ(widget.first_knot->boundingRect(), QRectF(-7, 0, 15, 103));
    }
}

// A knot has no fixed role: the left one is black and the right one is white, judged by where they
// stand when a setter runs. Positions follow x = 10 + 358 * value, so 0.5 lies at 189, and values
// outside 0 to 1 stop at the track ends.
TEST(BlackWhitePointOptimizer, SettersMoveTheKnotByItsRole)
{
    struct step
    {
        bool white;
        float value;
    };
    // The steps run in order on a fresh widget. The expected x values belong to the knot objects,
    // not the roles, which is how a swap shows up.
    struct setter_case
    {
        const char* name;
        std::vector<step> steps;
        float black, white;
        float first_x, second_x;
    };
    const std::vector<setter_case> cases = {
        {"white beyond the track", {{true, 1.5f}}, 0, 1, 10, 368},
        {"black below the track", {{true, 0.5f}, {false, -1.0f}}, 0, 0.5f, 10, 10 + 358 * 0.5f},
        // The black call's knot passes the white knot and takes the white role.
        {"black past white, once", {{true, 0.5f}, {false, 0.8f}, {true, 0.9f}}, 0.5f, 0.9f, 10 + 358 * 0.9f, 10 + 358 * 0.5f},
        {"black past white, twice",
         {{true, 0.5f}, {false, 0.8f}, {true, 0.9f}, {false, 0.8f}, {true, 0.9f}},
         0.8f,
         0.9f,
         10 + 358 * 0.9f,
         10 + 358 * 0.8f},
    };
    for (const setter_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        black_white_point_optimizer widget(true);
        for (const step& s : test.steps)
            s.white ? widget.set_white_point(s.value) : widget.set_black_point(s.value);
        EXPECT_NEAR(widget.black_point, test.black, 1e-6);
        EXPECT_NEAR(widget.white_point, test.white, 1e-6);
        EXPECT_FLOAT_EQ(widget.first_knot->x(), test.first_x);
        EXPECT_FLOAT_EQ(widget.second_knot->x(), test.second_x);
        EXPECT_LT(widget.black_point, widget.white_point);
    }
}

// Two knots at the same x would give equal points, so the derivation moves them 0.0001 apart in
// each direction.
TEST(BlackWhitePointOptimizer, EqualKnotsArePartedByAHair)
{
    black_white_point_optimizer widget(false);
    widget.set_white_point(0.0f);  // the second knot counts as the right-hand one on a tie
    EXPECT_EQ(widget.second_knot->x(), 10);
    EXPECT_FLOAT_EQ(widget.white_point, 0.0001f);
    // The offset is applied after the track limits, so with both knots at the left end the black
    // point falls slightly below 0.
    EXPECT_FLOAT_EQ(widget.black_point, -0.0001f);

    widget.set_white_point(0.25f);
    widget.set_black_point(0.25f);
    // The sum is formed in double and then narrowed, as in the expected value, because adding in
    // float could round differently.
    EXPECT_FLOAT_EQ(widget.white_point, static_cast<float>(0.25 + 0.0001));
    EXPECT_FLOAT_EQ(widget.black_point, static_cast<float>(0.25 - 0.0001));
}

// The handle may go from 2 right of the left knot to 1 left of the right knot, cut to whole
// pixels. With knots at 10 and 368 that is 12 to 367. In the fourth row the knots have swapped and
// the left one stands at 99.5, so 100 is raised to 101.
TEST(BlackWhitePointOptimizer, HandleStaysBetweenTheKnots)
{
    struct limit_case
    {
        float black, white;
        qreal proposed;
        qreal placed;
    };
    const std::vector<limit_case> cases = {
        {0, 1, 0, 12},
        {0, 1, 500, 367},
        {0, 1, 200, 200},
        {0.5f, 0.25f, 100, int(10 + 358 * 0.25f + 2)},
        // No room between the knots: the upper bound wins.
        {0.5f, 0.5f, 100, int(10 + 358 * 0.5f - 1)},
    };
    for (const limit_case& test : cases)
    {
        SCOPED_TRACE(test.proposed);
        black_white_point_optimizer widget(true);
        widget.set_white_point(test.white);
        widget.set_black_point(test.black);
        // The proposed y of 40 is dropped: the handle moves only along its own row at 107.
        widget.midrange_handle->setPos(test.proposed, 40);
        EXPECT_EQ(widget.midrange_handle->pos(), QPointF(test.placed, 107));
    }
}

// Checks both directions of one formula, x = 9 + 359 * (black + midrange * (white - black)). With
// points 0.2 and 0.6, midrange 0.25 lands at 0.3 of the track, about 116.7.
TEST(BlackWhitePointOptimizer, MidrangeFollowsTheHandleAndPlacesIt)
{
    black_white_point_optimizer widget(true);
    widget.set_black_point(0.2f);
    widget.set_white_point(0.6f);
    widget.set_midrange(0.25f);
    widget.update_midrange_position();
    const float s = 359;
    EXPECT_FLOAT_EQ(widget.midrange_handle->x(), 9 + s * 0.2f + s * 0.25f * (0.6f - 0.2f));

    // The way back: 0.2 + 0.75 * 0.4 is 0.5 of the track, and reading the handle there has to give
    // 0.75 again.
    widget.midrange_handle->setPos(9 + s * 0.2f + s * 0.75f * 0.4f, 0);
    widget.update_midrange_from_item();
    EXPECT_NEAR(widget.midrange, 0.75f, 1e-5);

    // Out-of-range input ends up at the upper limit of 1.
    widget.set_midrange(3);
    widget.update_midrange_position();
    EXPECT_EQ(widget.midrange, 1);
}

TEST(BlackWhitePointOptimizer, RightClickOnTheHandleResetsTheMidrangeAndReportsAtOnce)
{
    counting_optimizer counting;
    black_white_point_optimizer& widget = counting.widget;
    widget.show();
    widget.set_midrange(0.2f);
    widget.update_midrange_position();
    // The handle's position is the top of its ball, so 7 pixels further down hits the middle.
    const QPoint ball = widget.mapFromScene(widget.midrange_handle->pos() + QPointF(0, 7));
    send_mouse(widget.viewport(), QEvent::MouseButtonPress, ball, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(widget.midrange, 0.5f);
    // Both the value and the report are there before the event loop has turned, unlike reports for
    // moves.
    EXPECT_EQ(counting.midrange_reports, 1);
    EXPECT_FLOAT_EQ(widget.midrange_handle->x(), 9 + 359 * 0.5f);
    send_mouse(widget.viewport(), QEvent::MouseButtonRelease, ball, Qt::RightButton, Qt::NoButton);
    turn_event_loop();
    // Moving the handle back to the centre must not queue a second, delayed report.
    EXPECT_EQ(counting.midrange_reports, 1);
    EXPECT_EQ(counting.points_reports, 0);
}

// reset() moves the knots only, so black_point and white_point are stale until something derives
// them again. Code that reads them straight after a reset still sees the old values.
TEST(BlackWhitePointOptimizer, ResetMovesTheKnotsButKeepsTheValuesUntilTheNextDerivation)
{
    black_white_point_optimizer widget(true);
    widget.set_black_point(0.2f);
    widget.set_white_point(0.7f);
    widget.set_midrange(0.3f);
    widget.reset();
    EXPECT_FLOAT_EQ(widget.black_point, 0.2f);
    EXPECT_FLOAT_EQ(widget.white_point, 0.7f);
    widget.grab();  // a repaint derives the points
    EXPECT_EQ(widget.black_point, 0);
    EXPECT_EQ(widget.white_point, 1);
    // The midrange is not derived from the knots and survives the reset.
    EXPECT_FLOAT_EQ(widget.midrange, 0.3f);
}

// Follows one widget through silent moves, a reported move and a reset. The manual points record
// what was set while callbacks were active, apart from the points derived from the knots.
TEST(BlackWhitePointOptimizer, ActiveMovesReportOnceTheEventLoopTurnsAndSuspendedOnesStaySilent)
{
    counting_optimizer counting;
    black_white_point_optimizer& widget = counting.widget;

    widget.suspend_callbacks();
    widget.suspend_callbacks();  // a second suspend keeps the stash
    widget.set_black_point(0.3f);
    widget.set_white_point(0.6f);
    widget.set_midrange(0.4f);
    widget.update_midrange_position();  // resumes: the stash holds a function
    // Shows that the silent moves did not leave a timer behind that would report after the
    // callbacks resumed.
    turn_event_loop();
    EXPECT_EQ(counting.points_reports, 0);
    EXPECT_EQ(counting.midrange_reports, 0);
    widget.grab();
    // The knots now stand at 0.3 and 0.6, yet the manual points keep their initial 0 and 1,
    // because silent moves do not count as manual.
    EXPECT_EQ(widget.black_point_manual, 0);
    EXPECT_EQ(widget.white_point_manual, 1);

    widget.set_white_point(0.8f);
    // The setter itself never calls back; the report waits for the event loop.
    EXPECT_EQ(counting.points_reports, 0);
    ASSERT_TRUE(turn_event_loop_until([&] { return counting.points_reports == 1; }));
    widget.grab();
    EXPECT_NEAR(widget.white_point_manual, 0.8f, 1e-6);
    // The black knot still stands at 0.3 from the silent move, but only the point moved with
    // callbacks active is taken over, so manual black stays 0.
    EXPECT_NEAR(widget.black_point_manual, 0, 1e-6);

    widget.suspend_callbacks();
    widget.reset();  // resumes at its end, so the next move reports
    widget.set_black_point(0.1f);
    turn_event_loop();
    // The count goes from 1 to 2 for the black move alone; the reset's own moves add nothing.
    EXPECT_EQ(counting.points_reports, 2);
}

// The first drag takes the left knot to 300, still short of the other at 368. The second takes the
// right knot to 100, so it becomes black: (100 - 10) / 358 is about 0.251, and white is 290 / 358,
// about 0.810.
TEST(BlackWhitePointOptimizer, DraggingAKnotPastTheOtherSwapsTheRoles)
{
    counting_optimizer counting;
    black_white_point_optimizer& widget = counting.widget;
    widget.show();
    drag(widget.viewport(), QPoint(10, 7), QPoint(300, 7));
    EXPECT_EQ(widget.first_knot->pos(), QPointF(300, 0));
    drag(widget.viewport(), QPoint(368, 7), QPoint(100, 7));
    EXPECT_EQ(widget.second_knot->pos(), QPointF(100, 0));
    ASSERT_TRUE(turn_event_loop_until([&] { return counting.points_reports >= 2; }));
    // The repaint derives the points from the final knot positions; the reports alone are no proof
    // that this has happened.
    widget.grab();
    EXPECT_FLOAT_EQ(widget.black_point, 90 / 358.0f);
    EXPECT_FLOAT_EQ(widget.white_point, 290 / 358.0f);
    EXPECT_FLOAT_EQ(widget.black_point_manual, 90 / 358.0f);
    EXPECT_FLOAT_EQ(widget.white_point_manual, 290 / 358.0f);
    // The handle follows the knots once released, keeping its midrange.
    drag(widget.viewport(), QPoint(100, 7), QPoint(100, 7));
    turn_event_loop();
    // A press and release without movement is enough to place the handle again. With midrange 0.5
    // between the two points it lands at about 199.5.
    EXPECT_FLOAT_EQ(widget.midrange_handle->x(), 9 + 359 * (90 / 358.0f) + 359 * 0.5f * (200 / 358.0f));
}

// Row 100 lies below the 80 pixel high histogram area and shows the ramp: black left of the black
// point, white right of the white point, a gradient in between.
TEST(BlackWhitePointOptimizer, PaintsTheRampAndTheCurveWhereThereAreValues)
{
    black_white_point_optimizer widget(false);
    widget.set_black_point(0.25f);
    widget.set_white_point(0.75f);
    const QImage empty = widget.grab().toImage();
    // Gives columns 98 and 279. The samples stay 20 pixels clear of both edges, and the middle
    // grey has a tolerance of 3 for rounding.
    const int black_x = 8 + int(362 * 0.25f), white_x = 8 + int(362 * 0.75f);
    EXPECT_EQ(QColor(empty.pixel(black_x - 20, 100)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(empty.pixel(white_x + 20, 100)), QColor(255, 255, 255));
    EXPECT_NEAR(qRed(empty.pixel((black_x + white_x) / 2, 100)), 128, 3);

    // Each of the 256 values occurs exactly once, so every bin has the same share. The plane is 16
    // by 16 without padding.
    std::vector<unsigned char> values(256);
    for (int i = 0; i < 256; ++i)
        values[i] = static_cast<unsigned char>(i);
    widget.histogram.set_histogram({reinterpret_cast<zev::pixel_w*>(values.data()), 16, 16, 16});
    const QImage filled = widget.grab().toImage();
    // Only the pixel low in the area is covered by the curve. The one near the top must match the
    // picture taken without values, which shows that the rest of the background is left alone.
    EXPECT_NE(filled.pixel(180, 60), empty.pixel(180, 60));
    EXPECT_EQ(filled.pixel(180, 10), empty.pixel(180, 10));
}

// Builds a share table from the few bins that matter; bins not named are 0.
std::array<float, 256> shares_of(std::initializer_list<std::pair<int, float>> entries)
{
    std::array<float, 256> shares{};
    for (const auto& entry : entries)
        shares[entry.first] = entry.second;
    return shares;
}

// The result is the index of a nearly empty bin beside the main mass, not the mass itself. A
// single bin at 200 gives 201, but when 151 is filled next to 150 the empty bin below, 149, is
// taken. A mass low in the range, such as bin 60, gives 128, and a table without any shares ends
// at 255.
TEST(BlackWhitePointHistogram, CentreIndex)
{
    struct centre_case
    {
        const char* name;
        std::array<float, 256> shares;
        int centre;
    };
    const std::vector<centre_case> cases = {
        {"one bin below 127", shares_of({{60, 1}}), 128},
        {"one bin above 127", shares_of({{200, 1}}), 201},
        {"one bin at 140", shares_of({{140, 1}}), 141},
        {"more than half in bin 0", shares_of({{0, 0.6f}, {200, 0.4f}}), 128},
        {"nothing", shares_of({}), 255},
        {"second gap below the finer threshold", shares_of({{100, 0.29f}, {150, 0.7f}, {151, 0.008f}, {152, 0.002f}}), 152},
        {"gap below before above", shares_of({{150, 0.7f}, {151, 0.3f}}), 149},
    };
    for (const centre_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(black_white_point_histogram::centre_index(test.shares), test.centre);
    }
}

// Describes the vector as a single row without copying it, so the vector has to outlive the view
// and must not be resized meanwhile.
zev::image_access_w8 plane_of(std::vector<unsigned char>& values)
{
    return {reinterpret_cast<zev::pixel_w*>(values.data()), static_cast<int>(values.size()), 1,
            static_cast<int64_t>(values.size())};
}

TEST(BlackWhitePointHistogram, SuggestsPointsAndScalesForDisplay)
{
    // 998 pixels of value 155 (bin 100) and 2 of value 0 (bin 255): the
    // black point is found below the centre, the white one not at all.
    std::vector<unsigned char> values(1000, 155);
    values[0] = values[1] = 0;
    black_white_point_histogram histogram;
    // Sets a known start value, because a point that is not found keeps what it had. Here that 0
    // ends up as the black point after the swap.
    histogram.auto_white_point = 0;
    histogram.set_histogram(plane_of(values));
    // Swapped so that the white point is the larger.
    EXPECT_FLOAT_EQ(histogram.auto_white_point, static_cast<float>(105 / 255.0));
    EXPECT_EQ(histogram.auto_black_point, 0);
    // Bins are scaled by the largest share, so 0.998 becomes 1.
    EXPECT_EQ(histogram.bins[100], 1);
    // 0.002 / 0.998 is lifted to stay visible.
    EXPECT_EQ(histogram.bins[255], 0.005f);
    // Only bins that hold something are lifted; an empty one stays exactly 0.
    EXPECT_EQ(histogram.bins[0], 0);
}

TEST(BlackWhitePointHistogram, NoSeparatingThresholdKeepsTheSharesAndThePoints)
{
    // 60 % in bin 140, 40 % in bin 141: only the white point moves, and it
    // never gets 0.1 away from the black one.
    std::vector<unsigned char> values(10, 255 - 141);
    // Bins run opposite to the values, bin = 255 - value, so six pixels fall into bin 140 and the
    // other four into bin 141.
    for (int i = 0; i < 6; ++i)
        values[i] = 255 - 140;
    black_white_point_histogram histogram;
    histogram.auto_black_point = 0.6f;
    histogram.set_histogram(plane_of(values));
    // The raw shares remain. Scaling by the largest would have turned 0.6 and 0.4 into 1 and about
    // 0.667.
    EXPECT_FLOAT_EQ(histogram.bins[140], 0.6f);
    EXPECT_FLOAT_EQ(histogram.bins[141], 0.4f);
    EXPECT_FLOAT_EQ(histogram.auto_white_point, static_cast<float>(136 / 255.0));
    // White ends at 136 / 255, about 0.533, below the black 0.6. The gap of about 0.067 is under
    // 0.1, so the two are left in this order.
    EXPECT_EQ(histogram.auto_black_point, 0.6f);  // not swapped
}

TEST(BlackWhitePointHistogram, EmptyPlaneZeroesTheBinsAndKeepsThePoints)
{
    black_white_point_histogram histogram;
    std::vector<unsigned char> values(4, 10);
    // Fills the bins first, so the zeros checked below must come from the second call and not from
    // a fresh object.
    histogram.set_histogram(plane_of(values));
    histogram.auto_white_point = 0.9f;
    histogram.auto_black_point = 0.2f;
    histogram.set_histogram({});
    for (float share : histogram.bins)
        EXPECT_EQ(share, 0);
    EXPECT_EQ(histogram.auto_white_point, 0.9f);
    EXPECT_EQ(histogram.auto_black_point, 0.2f);
}

TEST(BlackWhitePointHistogram, CountsRowsOfAPaddedPlane)
{
    // Two rows of 3 values, each followed by a padding value that must not count.
    std::vector<unsigned char> values = {0, 0, 0, 255, 0, 0, 0, 255};
    black_white_point_histogram histogram;
    histogram.set_histogram({reinterpret_cast<zev::pixel_w*>(values.data()), 3, 2, 4});
    // The two padding values of 255 would fall into bin 0 if the pitch were taken for the width.
    EXPECT_EQ(histogram.bins[0], 0);
    EXPECT_GT(histogram.bins[255], 0);
}
}  // namespace

namespace
{
// Compares the counter with a simple loop that counts each pixel as it writes it.
TEST(BlackWhitePointHistogram, ValueCountsCountEveryPixelInsideTheRowsOnce)
{
    // Planes small enough to be counted here and large enough to be counted
    // in bands; widths that leave a tail past the last four; padding after
    // each row that holds a value the plane has nowhere else.
    struct count_case
    {
        const char* name;
        int width;
        int height;
        int padding;
    };
    const std::vector<count_case> cases = {
        {"one pixel", 1, 1, 0},
        {"a row with a tail of three", 7, 1, 5},
        {"small, padded", 33, 17, 3},
        {"banded, rows a multiple of four", 2048, 1024, 0},
        {"banded, padded, a tail of one", 1501, 977, 11},
    };
    for (const count_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int64_t pitch = c.width + c.padding;
        // The whole buffer starts as 77 and only real pixels are overwritten, so the padding keeps
        // that value.
        std::vector<unsigned char> values(static_cast<std::size_t>(pitch * c.height), 77);
        std::array<uint64_t, 256> expected{};
        // A fixed seed and unsigned wraparound make the sequence the same on every run, so a
        // failure can be repeated.
        uint32_t seed = 12345;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                seed = seed * 1664525u + 1013904223u;
                // Mostly runs of 0 and 255, as a mask holds; never the padding's 77.
                unsigned char v = (seed >> 24) < 200 ? ((x / 64 + y / 64) % 2 ? 255 : 0) : (seed >> 16) & 0xff;
                // Keeps 77 out of the pixels. expected[77] therefore stays 0, and any count there
                // means that padding was read.
                if (v == 77)
                    v = 78;
                values[static_cast<std::size_t>(y * pitch + x)] = v;
                ++expected[v];
            }
        // Counts are indexed by the pixel value itself, not by 255 - value as the histogram's bins
        // are. The pitch is passed apart from the width so that rows can be stepped over their
        // padding.
        const std::array<uint64_t, 256> counted =
            zev::value_counts({reinterpret_cast<zev::pixel_w*>(values.data()), c.width, c.height, pitch});
        for (int v = 0; v < 256; ++v)
            EXPECT_EQ(counted[v], expected[v]) << "value " << v;
    }
    // A default view has no pixels, and the result must still be a full table of zeros.
    const std::array<uint64_t, 256> none = zev::value_counts({});
    for (uint64_t count : none)
        EXPECT_EQ(count, 0u);
}
}  // namespace
