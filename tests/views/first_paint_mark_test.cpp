// The start's settled view as the marks see it: how long after the first
// paint the screen first showed the view the start settled at.
#include <QCoreApplication>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>

#include "src/views/first_paint_mark.h"

namespace
{
class StartViewMark : public ::testing::Test
{
protected:
    void SetUp() override { views::reset_first_paint_mark(); }
    void TearDown() override { views::reset_first_paint_mark(); }

    // A paint of the photo with that view, and the event loop's turn after
    // it (the marks come once the paint is shown).
    static void painted(const QTransform& view)
    {
        if (views::photo_paint_wanted())
            views::mark_photo_paint("small.jpg", view);
        QCoreApplication::processEvents();
    }
};

const QTransform at_100_percent;
const QTransform fitted = QTransform::fromScale(13.5, 13.5).translate(4, 2);

TEST_F(StartViewMark, FirstPaintInTheSettledViewIsTheSettledView)
{
    painted(fitted);
    ASSERT_TRUE(views::first_paint_marked());
    EXPECT_FALSE(views::start_view_settled_marked()) << "not settled yet";
    QTest::qWait(30);
    painted(fitted);
    views::mark_start_view_settled(fitted);
    ASSERT_TRUE(views::start_view_settled_marked());
    EXPECT_EQ(views::start_view_settled_after_ms(), 0.0);
    EXPECT_EQ(views::settled_view_line(0), QByteArray("settled view: +0.0 ms\n"));
}

// Painted at 100 % first and refitted later: the settled view came with the
// refit's paint, not with the first paint nor with the settling.
TEST_F(StartViewMark, ViewChangedAfterTheFirstPaintCountsFromItsOwnPaint)
{
    struct row
    {
        const char* what;
        bool settled_before_repaint;
    };
    for (const row r : {row{"settled, then repainted", true}, row{"repainted, then settled", false}})
    {
        SCOPED_TRACE(r.what);
        views::reset_first_paint_mark();
        painted(at_100_percent);
        ASSERT_TRUE(views::first_paint_marked());
        QTest::qWait(40);
        if (r.settled_before_repaint)
        {
            views::mark_start_view_settled(fitted);
            EXPECT_FALSE(views::start_view_settled_marked()) << "the screen still shows the first view";
            ASSERT_TRUE(views::photo_paint_wanted());
        }
        painted(fitted);
        QTest::qWait(40);
        if (!r.settled_before_repaint)
            views::mark_start_view_settled(fitted);
        ASSERT_TRUE(views::start_view_settled_marked());
        EXPECT_GE(views::start_view_settled_after_ms(), 35.0);
    }
}

// A start that settled before any photo was painted settles at its first
// paint of the photo.
TEST_F(StartViewMark, SettledBeforeThePhotoWasPaintedSettlesAtItsFirstPaint)
{
    views::mark_start_view_settled(QTransform());
    EXPECT_FALSE(views::start_view_settled_marked());
    painted(fitted);
    ASSERT_TRUE(views::start_view_settled_marked());
    EXPECT_EQ(views::start_view_settled_after_ms(), 0.0);
}
}  // namespace
