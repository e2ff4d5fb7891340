/*
 * Drives the colour picker with made-up input and checks the colours and signals it reports. The
 * windows paint known pixels, a replaced cursor source says where the pointer is, and events are
 * sent straight to the grabbing window, which the picker watches. A pick starts with start_pick,
 * which samples once at the pointer; moves and polls can sample again, and a release, Enter or
 * Escape ends it with picked or cancelled. The pointer source has to be in place before
 * start_pick.
 */
#include "toolkit/widgets/colorpicker.h"

#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "toolkit/widgets/colorpicking_overlay.h"

namespace
{
using zev::colorpicker;

// A window that shows a picture of known colours and counts the keys it gets.
class picture_window : public QWidget
{
public:
    // The window has the size of the picture, so a local position is also a pixel of it. It must
    // be on screen and painted before a test samples it, hence the wait and the repaint.
    picture_window(const QImage& picture, QPoint position) : picture(picture)
    {
        setGeometry(QRect(position, picture.size()));
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        repaint();
    }

    int keys = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }
    void keyPressEvent(QKeyEvent*) override { ++keys; }

private:
    QImage picture;
};

// 40 x 40 black with one white pixel at (20, 20).
QImage black_with_white_dot()
{
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixel(20, 20, qRgb(255, 255, 255));
    return picture;
}

// Replaces the pointer source for the test's lifetime.
struct pointer_at
{
    QPoint position;
    std::function<QPoint()> previous;
    explicit pointer_at(QPoint start) : position(start)
    {
        // The lambda holds this, so the object must stay where it is while installed. Assigning
        // position later moves the pointer without sending an event.
        previous = colorpicker::set_cursor_source([this] { return position; });
    }
    ~pointer_at() { colorpicker::set_cursor_source(previous); }
};

void picker_send_mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
                       Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void send_key(QWidget* target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QColor last_colour(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QColor() : spy.last().at(0).value<QColor>();
}

// Members are built top to bottom and destroyed in reverse: the pointer source needs the window,
// and the picker goes while both still exist. The spies attach before a pick starts, so they catch
// the first hovering signal too.
struct picking_fixture
{
    picture_window window{black_with_white_dot(), QPoint(100, 100)};
    pointer_at pointer{window.mapToGlobal(QPoint(20, 20))};
    colorpicker picker{&window};
    QSignalSpy hovering{&picker, &colorpicker::hovering};
    QSignalSpy picked{&picker, &colorpicker::picked};
    QSignalSpy cancelled{&picker, &colorpicker::cancelled};
};

TEST(Colorpicker, EvenSizeGrowsAndTheSquareIsAveraged)
{
    picking_fixture f;
    log_capture log;
    f.picker.start_pick(4);
    EXPECT_TRUE(log.contains("void zev::colorpicker_details::start_pick(int): Pick size 4 is even. Increasing to 5 to make it odd."))
        << qPrintable(log.lines.join('\n'));
    EXPECT_EQ(f.picker.details->pick_size, 5);
    EXPECT_TRUE(f.picker.is_picking());
    ASSERT_EQ(f.hovering.size(), 1);
    // 24 black pixels and one white: 255 / 25 truncated.
    EXPECT_EQ(last_colour(f.hovering), QColor(10, 10, 10));
    EXPECT_EQ(QWidget::mouseGrabber(), &f.window);
    EXPECT_EQ(QWidget::keyboardGrabber(), &f.window);
}

// Sizes under 1 are raised to 1, so the white dot comes back unmixed.
TEST(Colorpicker, SizesBelowOnePickSinglePixels)
{
    for (int size : {0, -3, 1})
    {
        SCOPED_TRACE(size);
        picking_fixture f;
        f.picker.start_pick(size);
        EXPECT_EQ(f.picker.details->pick_size, 1);
        EXPECT_EQ(last_colour(f.hovering), QColor(255, 255, 255));
        send_key(&f.window, Qt::Key_Escape);
    }
}

TEST(Colorpicker, MovesSampleAndAReleaseDeliversWhilePickingIsStillTrue)
{
    picking_fixture f;
    bool picking_inside = false;
    // The slot runs inside the emit, so it records whether the pick is still on while picked is
    // being delivered.
    QObject::connect(&f.picker, &colorpicker::picked, [&] { picking_inside = f.picker.is_picking(); });
    f.picker.start_pick(3);
    picker_send_mouse(&f.window, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(last_colour(f.hovering), QColor(0, 0, 0));
    // A press alone does not end the pick.
    picker_send_mouse(&f.window, QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(f.picker.is_picking());
    picker_send_mouse(&f.window, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(f.picked.size(), 1);
    EXPECT_EQ(last_colour(f.picked), QColor(28, 28, 28));  // 255 / 9
    // One from the start, one from the move and one from the release; the press does not sample.
    EXPECT_EQ(f.hovering.size(), 3);
    EXPECT_TRUE(picking_inside);
    EXPECT_FALSE(f.picker.is_picking());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(f.cancelled.size(), 0);
}

TEST(Colorpicker, KeysEndOrAreSwallowed)
{
    struct key_case
    {
        int key;
        int picked;
        int cancelled;
    };
    const std::vector<key_case> cases = {
        {Qt::Key_Return, 1, 0},
        {Qt::Key_Enter, 1, 0},
        {Qt::Key_Escape, 0, 1},
    };
    for (const key_case& test : cases)
    {
        SCOPED_TRACE(test.key);
        picking_fixture f;
        f.picker.start_pick(1);
        send_key(&f.window, Qt::Key_A);
        send_key(&f.window, Qt::Key_Space);
        EXPECT_EQ(f.window.keys, 0);
        EXPECT_TRUE(f.picker.is_picking());
        // No move event goes with this, so black at (3, 3) can only come from a sample taken by
        // the key itself.
        f.pointer.position = f.window.mapToGlobal(QPoint(3, 3));
        send_key(&f.window, test.key);
        EXPECT_EQ(f.picked.size(), test.picked);
        EXPECT_EQ(f.cancelled.size(), test.cancelled);
        EXPECT_FALSE(f.picker.is_picking());
        // Enter samples at the pointer; Escape keeps the last hovered colour.
        EXPECT_EQ(f.picker.details->color, test.picked ? QColor(0, 0, 0) : QColor(255, 255, 255));
        send_key(&f.window, Qt::Key_A);
        EXPECT_EQ(f.window.keys, 1);
    }
}

TEST(Colorpicker, ShortcutsDoNotFireWhilePicking)
{
    picking_fixture f;
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::Key_P), &f.window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
    f.window.activateWindow();
    f.window.setFocus();
    // Proves that the shortcut works before the pick, so that the unchanged count later means
    // something.
    QTest::keyClick(&f.window, Qt::Key_P);
    ASSERT_EQ(fired, 1);
    f.picker.start_pick(1);
    QTest::keyClick(&f.window, Qt::Key_P);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(f.picker.is_picking());
}

TEST(Colorpicker, PollSamplesOnlyOutsideTheGrabWidget)
{
    picking_fixture f;
    QImage red(30, 30, QImage::Format_RGB32);
    red.fill(qRgb(200, 0, 0));
    picture_window other(red, QPoint(300, 300));
    f.picker.start_pick(1);
    ASSERT_EQ(f.hovering.size(), 1);

    f.picker.details->poll();  // the pointer has not moved
    f.pointer.position = f.window.mapToGlobal(QPoint(2, 2));
    f.picker.details->poll();  // inside: the filtered moves sample there
    EXPECT_EQ(f.hovering.size(), 1);

    // Outside the grabbing window the poll does the sampling; (310, 310) lies in the red window,
    // which covers 300 to 329 on both axes.
    f.pointer.position = QPoint(310, 310);
    f.picker.details->poll();
    ASSERT_EQ(f.hovering.size(), 2);
    EXPECT_EQ(last_colour(f.hovering), QColor(200, 0, 0));
    EXPECT_EQ(f.picker.details->tracker_window.position(), QPoint(310, 310));
}

TEST(Colorpicker, FailedGrabKeepsTheColourAndAPickWithoutOneIsCancelled)
{
    picking_fixture f;
    f.picker.start_pick(1);
    ASSERT_EQ(last_colour(f.hovering), QColor(255, 255, 255));
    // Outside every window nothing can be grabbed.
    const QPoint nowhere = f.window.mapFromGlobal(QPoint(5000, 5000));
    picker_send_mouse(&f.window, QEvent::MouseMove, nowhere, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(f.hovering.size(), 1);
    EXPECT_EQ(f.picker.details->color, QColor(255, 255, 255));
    // The grab fails again here, so the release delivers the white kept from the start.
    picker_send_mouse(&f.window, QEvent::MouseButtonRelease, nowhere, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(last_colour(f.picked), QColor(255, 255, 255));

    f.pointer.position = QPoint(5000, 5000);
    // The new pick starts with no colour of its own: its first grab fails, and the white of the
    // pick before is not reused, so the release cancels.
    f.picker.start_pick(1);
    EXPECT_EQ(f.hovering.size(), 1);
    picker_send_mouse(&f.window, QEvent::MouseButtonRelease, nowhere, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.picked.size(), 1);
    EXPECT_EQ(f.cancelled.size(), 1);
    EXPECT_FALSE(f.picker.is_picking());
}

TEST(Colorpicker, MagnifierShowsTheSquareInBlocksOnlyForLargerPicks)
{
    picking_fixture f;
    f.picker.set_show_overlay(true);
    f.picker.start_pick(1);
    EXPECT_EQ(f.picker.details->overlay, nullptr);
    send_key(&f.window, Qt::Key_Escape);

    f.picker.start_pick(5);
    zev::colorpicking_overlay* overlay = f.picker.details->overlay;
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    // Five blocks of 11 pixels plus a border of 10 on both sides: 5 * 11 + 20 = 75.
    EXPECT_EQ(overlay->size(), QSize(75, 75));
    EXPECT_EQ(overlay->objectName(), "colorpicking_overlay");
    const QImage painted = overlay->grab().toImage();
    // Block 2 starts at 10 + 2 * 11 = 32. Offset 5 is its middle, pixel 37, and offset 10 its last
    // pixel, 42, where the grid line runs.
    EXPECT_EQ(QColor(painted.pixel(10 + 2 * 11 + 5, 10 + 2 * 11 + 5)), QColor(255, 255, 255));  // the centre block
    EXPECT_EQ(QColor(painted.pixel(10 + 2 * 11 + 10, 10 + 2 * 11 + 5)), QColor(0, 0, 0));     // its grid line
    EXPECT_EQ(QColor(painted.pixel(10 + 1 * 11 + 5, 10 + 2 * 11 + 5)), QColor(0, 0, 0));

    send_key(&f.window, Qt::Key_Escape);
    // The overlay is hidden, not deleted, when the pick ends, so the pointer is still usable.
    EXPECT_FALSE(overlay->isVisible());
}

TEST(ColorpickingOverlay, PlacesItselfBesideThePointer)
{
    // The overlay sits 10 pixels right of and below the pointer while pointer + 75 + 10 stays
    // within the screen. Past that it goes to pointer - 75, without the gap: 1836 + 85 = 1921 is
    // over 1920, so x is 1761. The two axes are decided separately.
    struct place_case
    {
        QPoint pointer;
        QPoint placed;
    };
    const QSize available(1920, 1080);
    const std::vector<place_case> cases = {
        {{100, 100}, {110, 110}},
        {{1835, 100}, {1845, 110}},  // 1835 + 75 + 10 reaches the edge exactly
        {{1836, 100}, {1761, 110}},
        {{100, 995}, {110, 1005}},
        {{100, 996}, {110, 921}},
        {{1900, 1070}, {1825, 995}},
    };
    for (const place_case& test : cases)
    {
        SCOPED_TRACE(test.pointer.x());
        EXPECT_EQ(zev::colorpicking_overlay::place(test.pointer, QSize(75, 75), available), test.placed);
    }
}
}  // namespace
