/*
 * Checks how a fader turns calls, mouse input and painting into positions, callbacks and pixels.
 * Some tests collect what value_callback receives; a drag is reported only after a paint and a
 * turn of the event loop, so they spell out when events are processed. The painting tests render a
 * widget onto a transparent image and compare it with frames cut from strip images in the
 * resources.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "toolkit/widgets/fader.h"
#include "widget_events.h"

namespace
{
// One set_value call on a fresh fader. position is the slider's integer: the truncated value on a
// linear scale, log10 of the value times 100000 on a logarithmic one, so 2 gives 30102.99, cut to
// 30102.
struct set_value_case
{
    const char* name;
    bool logarithmic;
    double minimum, maximum, start;
    float requested;
    int position;
    std::vector<float> reports;
};

TEST(Fader, SetValueMovesClampsOrRefusesAsItsScaleSays)
{
    // A linear fader compares truncated positions: 5.7 on 5 is no change, while 6.2 moves to 6 and
    // reports the untruncated 6.2. Input out of range is clamped and reported, even if the
    // position stays at 100. The logarithmic scale ignores such input, and also 1.4, because it
    // rounds to the current 1.
    const std::vector<set_value_case> cases = {
        {"same truncated position", false, 0, 100, 5, 5.7f, 5, {}},
        {"a new position reports the value asked for", false, 0, 100, 5, 6.2f, 6, {6.2f}},
        {"above the range clamps", false, 0, 100, 5, 150, 100, {100}},
        {"at the maximum, above still reports the bound", false, 0, 100, 100, 150, 100, {100}},
        {"below the range clamps", false, 10, 100, 50, -3, 10, {10}},
        {"the same rounded value does nothing", true, 0.1, 10, 1, 1.4f, 0, {}},
        {"outside the range does nothing", true, 0.1, 10, 1, 20, 0, {}},
        {"a new logarithmic value", true, 0.1, 10, 1, 2, 30102, {2}},
        {"zero on a logarithmic scale does nothing", true, 0.1, 10, 1, 0, 0, {}},
    };
    for (const set_value_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        zev::fader fader(test.minimum, test.maximum, test.start, test.logarithmic, QString());
        std::vector<float> reports;
        fader.value_callback = [&](float value) { reports.push_back(value); };
        fader.set_value(test.requested, true);
        EXPECT_EQ(fader.value(), test.position);
        EXPECT_EQ(reports, test.reports);
        EXPECT_EQ(fader.last_position, fader.value());
    }
    zev::fader quiet(0, 100, 5, false, QString());
    int reports = 0;
    quiet.value_callback = [&](float) { ++reports; };
    quiet.set_value(70, false);
    EXPECT_EQ(quiet.value(), 70);
    EXPECT_EQ(reports, 0);
    EXPECT_FLOAT_EQ(zev::fader(0.1, 10, 1, true, QString()).get_value(), 1.0f);
}

// Zero and negative numbers have no logarithm, so a logarithmic fader must refuse such a minimum
// when built; a linear one accepts 0.
TEST(Fader, ALogarithmicScaleNeedsBoundsAboveZero)
{
    EXPECT_ANY_THROW(zev::fader(0, 10, 1, true, QString()));
    EXPECT_ANY_THROW(zev::fader(-1, 10, 1, true, QString()));
    EXPECT_NO_THROW(zev::fader(0, 10, 1, false, QString()));
}

// button is the one that caused the event, held the buttons down at that time. A move has no
// causing button, so a drag passes NoButton with LeftButton held.
QMouseEvent mouse(QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons held)
{
    return QMouseEvent(type, position, button, held, Qt::NoModifier);
}

TEST(Fader, ADragThroughManyPositionsReportsOnceAfterThePaint)
{
    zev::fader_normal fader(0, 1000, 0, false, false);
    fader.show();
    std::vector<float> reports;
    fader.value_callback = [&](float value) { reports.push_back(value); };
    // Has to lie on the handle while the fader stands at 0; otherwise the assertion below stops
    // the test, since the moves would prove nothing.
    const QPoint handle(17, 11);
    auto press = mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(&fader, &press);
    ASSERT_TRUE(fader.isSliderDown()) << "the press must catch the handle";
    // Fifty moves of 3 pixels carry the handle 150 pixels. sendEvent delivers them at once and the
    // event loop doesn't run in between, so no report may come yet.
    for (int step = 1; step <= 50; ++step)
    {
        auto move = mouse(QEvent::MouseMove, handle + QPoint(step * 3, 0), Qt::NoButton, Qt::LeftButton);
        QApplication::sendEvent(&fader, &move);
    }
    const int dragged_to = fader.value();
    EXPECT_GT(dragged_to, 500);
    EXPECT_TRUE(reports.empty());
    // grab() paints the widget synchronously. The paint may only queue the report; processEvents
    // then delivers one value for all fifty moves.
    fader.grab();
    EXPECT_TRUE(reports.empty()) << "never from inside the paint";
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(reports[0], static_cast<float>(dragged_to));
    fader.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1u) << "an unmoved fader reports nothing";
}

TEST(Fader, ARightReleaseResetsReportsTwiceAndEmitsReleased)
{
    zev::fader_medium fader(0, 100, 50, false);
    fader.show();
    fader.set_value(80, false);
    std::vector<float> reports;
    fader.value_callback = [&](float value) { reports.push_back(value); };
    // -1 lies outside the fader's range, so it shows that the deferred callback hasn't run yet.
    float deferred = -1;
    fader.release_callback_deferred = [&](float value) { deferred = value; };
    QSignalSpy released(&fader, &QAbstractSlider::sliderReleased);
    QTest::mouseClick(&fader, Qt::RightButton, Qt::NoModifier, QPoint(90, 11));
    EXPECT_EQ(fader.value(), 50);
    EXPECT_EQ(reports, (std::vector<float>{50, 50}));
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(deferred, -1) << "deferred to the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(deferred, 50);

    int handled = 0;
    // A right_release_handler takes the place of the reset: the value stays at 80.
    fader.right_release_handler = [&](QMouseEvent&) { ++handled; };
    fader.set_value(80, false);
    QTest::mouseClick(&fader, Qt::RightButton, Qt::NoModifier, QPoint(90, 11));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(fader.value(), 80);
}

TEST(Fader, TheWheelAndTheKeysChangeNothingAndAWheelGoesNoFurther)
{
    // The area owns content through setWidget, and content owns the fader and the label. With 1000
    // pixels of content in a 100 pixel area the scroll bar has room to move, which the wheel
    // checks rely on.
    QScrollArea area;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* fader = new zev::fader_small(0, 100, 40, false);
    auto* plain = new QLabel(QStringLiteral("plain"));
    column->addWidget(fader);
    column->addWidget(plain);
    content->setFixedSize(150, 1000);
    area.setWidget(content);
    area.resize(200, 100);
    area.show();
    QScrollBar* scroll = area.verticalScrollBar();
    // -120 is one wheel notch down. The fader must swallow it, neither moving itself nor letting
    // it reach the scroll area.
    send_window_wheel(fader, -120);
    EXPECT_EQ(fader->value(), 40);
    EXPECT_EQ(scroll->value(), 0);
    QTest::keyClick(fader, Qt::Key_Right);
    QTest::keyClick(fader, Qt::Key_PageUp);
    EXPECT_EQ(fader->value(), 40);
    send_window_wheel(plain, -120);
    EXPECT_GT(scroll->value(), 0) << "the same wheel over a label scrolls";
}

// Empty render flags leave out the window background and child widgets, so the image holds only
// what the widget itself paints. The premultiplied format allows an exact comparison with strips
// converted to the same format.
QImage painted_premultiplied(QWidget& widget)
{
    QImage picture(widget.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    return picture;
}

TEST(Fader, DrawnVariantsPaintTheFrameOfTheirPosition)
{
    zev::fader_small small(0, 120, 30, false);
    // Frames lie below each other, 32 rows apart in this strip. Position 30 of 0 to 120 shows
    // frame 30, and the visible part starts 10 rows into the frame, at row 970.
    const QImage strip = QImage(":/gui/fader/fader_small.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(painted_premultiplied(small), strip.copy(2, 32 * 30 + 10, 81, 12));
    small.setEnabled(false);
    const QImage disabled_strip =
        QImage(":/gui/fader/fader_small_disabled.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(painted_premultiplied(small), disabled_strip.copy(2, 32 * 30 + 10, 81, 12)) << "its own strip, at full opacity";

    zev::fader_medium medium(0, 1, 1, false);
    const QImage medium_strip =
        QImage(":/gui/fader/fader_medium_no_center_mark.png").convertToFormat(QImage::Format_ARGB32);
    // The maximum maps to frame 120 even for a range of 0 to 1. At 40 rows a frame it starts at
    // row 4800, and the visible part 9 rows further down.
    const QImage last_frame = medium_strip.copy(8, 40 * 120 + 9, 185, 22);
    EXPECT_EQ(painted_premultiplied(medium).convertToFormat(QImage::Format_ARGB32), last_frame);
    medium.setEnabled(false);
    const QImage half = painted_premultiplied(medium).convertToFormat(QImage::Format_ARGB32);
    // The disabled medium fader is drawn at half opacity. Alpha 255 halves to 127 in integers
    // while painting may round to 128, hence the tolerance of 1.
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x)
            ASSERT_NEAR(qAlpha(half.pixel(x, y)), qAlpha(last_frame.pixel(x, y)) / 2, 1) << x << ", " << y;

    zev::fader_medium empty_range(5, 5, 5, false);
    EXPECT_EQ(painted_premultiplied(empty_range).convertToFormat(QImage::Format_ARGB32), medium_strip.copy(8, 9, 185, 22))
        << "a range without width shows frame 0";

    // The hook before painting gets the frame's place, (0, 0), and may move it.
    zev::fader_normal normal(0, 100, 50, false, true);
    const QImage in_place = painted_premultiplied(normal);
    int before_x = -1, before_y = -1;
    normal.paint_before = [&](QPainter&, int& x, int& y) {
        before_x = x;
        before_y = y;
        x = 4;
        y = 2;
    };
    const QImage moved = painted_premultiplied(normal);
    EXPECT_EQ(before_x, 0);
    EXPECT_EQ(before_y, 0);
    QImage shifted(in_place.size(), QImage::Format_ARGB32_Premultiplied);
    shifted.fill(Qt::transparent);
    QPainter(&shifted).drawImage(4, 2, in_place);
    // Without this check a fader that painted nothing at all would pass the next one.
    EXPECT_NE(moved, in_place);
    EXPECT_EQ(moved, shifted);
    EXPECT_EQ(normal.sizeHint(), QSize(230, 22));
    EXPECT_EQ(small.sizeHint(), QSize(81, 12));
}

TEST(Fader, TheVerticalFaderWithTextsGrowsByItsTexts)
{
    // A text that isn't empty adds 20 pixels of height: 230 + 20 + 20 = 270 with both. Only the
    // top one pushes the fader down, by the same 20.
    struct texts_case
    {
        QString top, bottom;
        QSize size;
        int fader_top;
    };
    const std::vector<texts_case> cases = {
        {"", "", {22, 230}, 0},
        {"+", "", {22, 250}, 20},
        {"", "-", {22, 250}, 0},
        {"+", "-", {22, 270}, 20},
    };
    for (const texts_case& test : cases)
    {
        SCOPED_TRACE((test.top + "|" + test.bottom).toStdString());
        zev::fader_normal_vertical_texts column(0, 100, 50, false, false, test.top, test.bottom);
        EXPECT_EQ(column.size(), test.size);
        column.show();
        // Delivers the pending layout request at once, so the geometry read below is up to date.
        QCoreApplication::sendPostedEvents(&column, QEvent::LayoutRequest);
        EXPECT_EQ(column.fader->geometry(), QRect(0, test.fader_top, 22, 230));
        EXPECT_EQ(column.fader->orientation(), Qt::Vertical);
    }
}

TEST(Fader, TheLongRoundFaderShowsItsCaptionWithTheValue)
{
    // The caption band is the top 16 rows; the bar and its mark start below.
    const auto caption_band = [](double value, const QString& caption) {
        zev::fader_long_round round(0, 100, value, false, caption);
        round.resize(200, 40);
        round.decimals = 1;
        return painted_premultiplied(round).copy(0, 0, 200, 16);
    };
    QImage blank(200, 16, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    const QImage at_25 = caption_band(25, QStringLiteral("Blur: %1"));
    EXPECT_NE(at_25, blank) << "the caption is drawn";
    EXPECT_EQ(caption_band(25, QStringLiteral(" ")), blank) << "only the caption's text is drawn there";
    // "%1" shows the value with the given decimals.
    EXPECT_EQ(at_25, caption_band(25, QStringLiteral("Blur: 25.0")));
    EXPECT_NE(at_25, caption_band(75, QStringLiteral("Blur: %1")));

    // A range without width paints the handle at the start, like the start
    // of a range with width.
    zev::fader_long_round empty_range(3, 3, 3, false);
    empty_range.resize(100, 20);
    zev::fader_long_round at_start(3, 13, 3, false);
    at_start.resize(100, 20);
    EXPECT_EQ(painted_premultiplied(empty_range), painted_premultiplied(at_start));
}
}  // namespace
