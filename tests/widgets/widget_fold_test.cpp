/*
 * Checks two kinds of folding section: one that animates its own height limits, and one that has
 * its row animated by the grid around it. For the first, a call or a header click changes the
 * closed state at once, an animation group then moves the heights, and the signals come when it
 * ends, so the tests start a change, wait for the group and compare the heights with an earlier
 * snapshot. Heights count only once the fold is polished or toggled, which is why several tests
 * polish or show it before they measure.
 */
#include <functional>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QPropertyAnimation>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "toolkit/widgets/widget_fold.h"

namespace
{
// Length given to each widget_fold here. One test seeks to its half, 20, and the wait for events
// before a late show is twice it, 80.
const int duration_ms = 40;

// Neither the layout nor its label has a parent yet, so the caller must hand the result to a fold.
// With zero margins and a fixed label the layout is exactly as high as asked: 120 gives an area of
// 120.
QVBoxLayout* content_of_height(int height)
{
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("content"));
    label->setFixedHeight(height);
    content->addWidget(label);
    return content;
}

// The fold's limits and its area's at one moment. A test takes one before it moves the fold and
// compares a fresh one afterwards, so that a height off by a single pixel shows.
struct fold_heights
{
    int minimum, maximum, area;

    explicit fold_heights(const zev::widget_fold& fold)
        : minimum(fold.minimumHeight()), maximum(fold.maximumHeight()), area(fold.area.maximumHeight())
    {
    }
    bool operator==(const fold_heights& other) const
    {
        return minimum == other.minimum && maximum == other.maximum && area == other.area;
    }
};

// The fold's animation must be running at the call: the spy sees only what is emitted after it is
// made, so a group that has already finished makes this wait out its five seconds and return
// false.
bool wait_for_animation(zev::widget_fold& fold)
{
    QSignalSpy finished(&fold.animations, &QAbstractAnimation::finished);
    return finished.wait(5000);
}

TEST(WidgetFold, OpenAndCloseActOnlyWhenTheStateChanges)
{
    zev::widget_fold fold(QStringLiteral("Mask"), nullptr, duration_ms, true);
    fold.set_content_layout(content_of_height(120));
    // The heights are taken at the fold's polish, as its window's show does.
    fold.ensurePolished();
    const fold_heights open(fold);
    EXPECT_EQ(open.minimum, open.maximum) << "an open section pins its height";
    EXPECT_EQ(open.area, 120);
    QSignalSpy states(&fold, &zev::widget_fold::state_changed);
    QSignalSpy closed(&fold, &zev::widget_fold::closed);

    fold.open();
    EXPECT_EQ(fold.animations.state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(fold.is_closed());

    // The state turns at the call while the heights still move, so is_closed() is already true
    // when no signal has come yet.
    fold.close();
    EXPECT_TRUE(fold.is_closed());
    EXPECT_EQ(fold.animations.state(), QAbstractAnimation::Running);
    EXPECT_EQ(states.count(), 0) << "the signals wait for the animation";
    ASSERT_TRUE(wait_for_animation(fold));
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toBool(), false);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(fold.area.maximumHeight(), 0);
    // Only the content's 120 pixels go; the header's share of the open height stays.
    EXPECT_EQ(fold.maximumHeight(), open.maximum - 120);

    // Both calls ask for the state the fold is already in: no animation starts and the count of
    // signals stays at one.
    fold.close();
    fold.set_closed(true);
    EXPECT_EQ(fold.animations.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(states.count(), 1);

    fold.set_closed(false);
    ASSERT_TRUE(wait_for_animation(fold));
    EXPECT_TRUE(fold_heights(fold) == open);
    EXPECT_EQ(states.at(1).at(0).toBool(), true);
}

// Opened or closed by code (a fold that shows a state held elsewhere), the
// fold moves as on a click, but the header's clicked signal, which is the
// user's, stays silent.
TEST(WidgetFold, AFoldSetByCodeEmitsNoClick)
{
    zev::widget_fold fold(QStringLiteral("Mask"), nullptr, duration_ms, true);
    fold.set_content_layout(content_of_height(50));
    QSignalSpy clicks(fold.header, &QAbstractButton::clicked);
    QSignalSpy states(&fold, &zev::widget_fold::state_changed);
    const std::function<void()> by_code[] = {[&fold] { fold.set_closed(true); }, [&fold] { fold.open(); },
                                             [&fold] { fold.close(); }, [&fold] { fold.toggle(); }};
    for (const auto& set : by_code)
    {
        // The fold starts open and each of the four calls flips it: closed, open, closed, open. A
        // call that changed nothing would start no animation and fail the wait below.
        const bool was_closed = fold.is_closed();
        set();
        EXPECT_NE(fold.is_closed(), was_closed);
        // Each animation ends before the next call, so each call brings its own state_changed,
        // four in all; a call in the middle of a running one would merge two into one.
        ASSERT_TRUE(wait_for_animation(fold));
    }
    EXPECT_EQ(states.count(), 4);
    EXPECT_EQ(clicks.count(), 0);

    // The user's click on the header is one.
    fold.header->click();
    EXPECT_EQ(clicks.count(), 1);
    // The four calls left the fold open, so the click closes it.
    EXPECT_TRUE(fold.is_closed());
}

TEST(WidgetFold, TwoTogglesWithinTheAnimationEndWhereTheyStarted)
{
    zev::widget_fold fold(QStringLiteral("Save"), nullptr, duration_ms, true);
    fold.set_content_layout(content_of_height(80));
    fold.ensurePolished();
    const fold_heights start(fold);
    QSignalSpy states(&fold, &zev::widget_fold::state_changed);
    QSignalSpy opened(&fold, &zev::widget_fold::opened);

    fold.toggle();
    // Seeks to 20 of the 40 milliseconds without running the event loop, so that the area stands
    // strictly between 0 and 80 however slow the machine is.
    fold.animations.setCurrentTime(duration_ms / 2);
    EXPECT_LT(fold.area.maximumHeight(), 80);
    EXPECT_GT(fold.area.maximumHeight(), 0);
    // Turns the running animation back. The state is open again at once, and one signal comes for
    // both toggles, carrying true.
    fold.toggle();
    EXPECT_FALSE(fold.is_closed());
    EXPECT_EQ(states.count(), 0);
    ASSERT_TRUE(wait_for_animation(fold));
    EXPECT_TRUE(fold_heights(fold) == start);
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toBool(), true);
    EXPECT_EQ(opened.count(), 1);
}

// A fold created closed gets no fixed height: its minimum is 0 and its maximum Qt's largest. The
// two become equal only once it has been opened.
TEST(WidgetFold, ASectionCreatedClosedStaysUnpinned)
{
    zev::widget_fold fold(QStringLiteral("Theme"), nullptr, duration_ms, false);
    fold.set_content_layout(content_of_height(60));
    EXPECT_TRUE(fold.is_closed());
    EXPECT_EQ(fold.area.maximumHeight(), 0);
    EXPECT_EQ(fold.minimumHeight(), 0);
    EXPECT_EQ(fold.maximumHeight(), QWIDGETSIZE_MAX);

    fold.set_closed(false);
    ASSERT_TRUE(wait_for_animation(fold));
    EXPECT_EQ(fold.area.maximumHeight(), 60);
    EXPECT_EQ(fold.minimumHeight(), fold.maximumHeight());
}

// The heights and the animation's values: the fold's, the area's, and
// each animation's start and end.
struct fold_state
{
    int minimum, maximum, area;
    QVariant values[3][2];

    explicit fold_state(const zev::widget_fold& fold)
        : minimum(fold.minimumHeight()), maximum(fold.maximumHeight()), area(fold.area.maximumHeight())
    {
        for (int index = 0; index < 3; ++index)
        {
            // The cast is unchecked and animationAt gives null past the last entry, so the group
            // must hold at least three animations, all of them property animations.
            const auto* animation = static_cast<const QPropertyAnimation*>(fold.animations.animationAt(index));
            values[index][0] = animation->startValue();
            values[index][1] = animation->endValue();
        }
    }
    bool operator==(const fold_state& other) const
    {
        for (int index = 0; index < 3; ++index)
            if (values[index][0] != other.values[index][0] || values[index][1] != other.values[index][1])
                return false;
        return minimum == other.minimum && maximum == other.maximum && area == other.area;
    }
    // For the failure messages: minimum/maximum/area, then start>end for each animation in the
    // group's order.
    std::string text() const
    {
        std::string shown = std::to_string(minimum) + "/" + std::to_string(maximum) + "/" + std::to_string(area);
        for (const auto& pair : values)
            shown += " " + pair[0].toString().toStdString() + ">" + pair[1].toString().toStdString();
        return shown;
    }
};

// A window with one fold above a stretch, as the side column holds them.
struct fold_window
{
    QWidget window;
    // Owned by the window, as is the label below, so both pointers are good only as long as this
    // struct lives.
    zev::widget_fold* fold;
    QLabel* content_label = nullptr;

    fold_window(bool start_open, bool closed_before_content, bool heights_at_once)
    {
        window.resize(400, 600);
        auto* column = new QVBoxLayout(&window);
        // The flag is static and so shared by every fold. It is set before this fold is made and
        // put back to false once the content is installed, so that it does not reach the next
        // window built.
        zev::widget_fold::heights_at_once = heights_at_once;
        fold = new zev::widget_fold(QStringLiteral("Section"), nullptr, duration_ms, start_open, &window);
        column->addWidget(fold);
        column->addStretch();
        // As the side panels do it: the stored closed state before the content.
        if (closed_before_content)
            fold->set_closed(true);
        auto* content = new QVBoxLayout;
        content->setContentsMargins(0, 0, 0, 0);
        content_label = new QLabel(QStringLiteral("content"), fold->content_parent());
        content_label->setFixedHeight(90);
        content->addWidget(content_label);
        content->addWidget(new QPushButton(QStringLiteral("a button"), fold->content_parent()));
        fold->set_content_layout(content);
        zev::widget_fold::heights_at_once = false;
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

// The heights wait for the fold's polish (or a toggle before it): whatever
// comes first, they and the animation's values are those taken as the
// content is installed, and so is the fold's place in its window.
TEST(WidgetFold, HeightsTakenLazilyEqualThoseTakenAsTheContentIsInstalled)
{
    // What happens to the fold first once its content is installed.
    enum class first
    {
        show,
        polish,
        toggle,
        toggle_then_show,
        events_then_show
    };
    struct row
    {
        const char* name;
        bool start_open, closed_before_content;
        first step;
    };
    const row rows[] = {
        {"open, shown", true, false, first::show},
        {"open, polished alone", true, false, first::polish},
        {"open, toggled and never shown", true, false, first::toggle},
        {"open, toggled then shown", true, false, first::toggle_then_show},
        {"closed at start, shown", false, false, first::show},
        {"closed at start, toggled and never shown", false, false, first::toggle},
        {"closed by its stored state before the content, shown", true, true, first::show},
        {"closed by its stored state before the content, never shown", true, true, first::toggle},
        {"closed by its stored state before the content, events before the show", true, true,
         first::events_then_show},
    };
    for (const row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The reference measures as the content is installed, the other one later. Both go through
        // the same step, so any difference comes from the moment of measuring.
        fold_window reference(row.start_open, row.closed_before_content, true);
        fold_window lazy(row.start_open, row.closed_before_content, false);
        for (fold_window* built : {&reference, &lazy})
            switch (row.step)
            {
            case first::show:
                ASSERT_TRUE(built->show());
                break;
            case first::polish:
                built->fold->ensurePolished();
                break;
            case first::toggle:
                built->fold->toggle();
                break;
            case first::toggle_then_show:
                built->fold->toggle();
                ASSERT_TRUE(built->show());
                break;
            case first::events_then_show:
                // The window's building runs event loops (a photo's read)
                // before its show: the running animation steps meanwhile.
                QTest::qWait(duration_ms * 2);
                ASSERT_TRUE(built->show());
                break;
            }
        EXPECT_TRUE(fold_state(*lazy.fold) == fold_state(*reference.fold))
            << fold_state(*lazy.fold).text() << " against " << fold_state(*reference.fold).text();
        EXPECT_EQ(lazy.fold->is_closed(), reference.fold->is_closed());

        // After the running animation and one more toggle each way.
        for (int toggles = 0; toggles < 3; ++toggles)
        {
            for (fold_window* built : {&reference, &lazy})
            {
                // Waiting for the reference runs the event loop for the other window too, whose
                // animation may have ended by its turn; waiting for a stopped one would time out.
                if (built->fold->animations.state() == QAbstractAnimation::Running)
                {
                    ASSERT_TRUE(wait_for_animation(*built->fold));
                }
                // Lets the pending layout requests through, so that the geometries compared below
                // are settled.
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(fold_state(*lazy.fold) == fold_state(*reference.fold))
                << fold_state(*lazy.fold).text() << " against " << fold_state(*reference.fold).text();
            if (reference.window.isVisible())
            {
                EXPECT_EQ(lazy.fold->geometry(), reference.fold->geometry());
            }
            // The states are compared three times: after the step, after one toggle and after two.
            // The third toggle is not waited for.
            reference.fold->toggle();
            lazy.fold->toggle();
        }
    }
}

// Content that changes between its installing and the first show counts as
// it is at the show: an open fold shows all of it.
TEST(WidgetFold, ContentChangedBeforeTheFirstShowIsMeasuredAtTheShow)
{
    for (const bool start_open : {true, false})
    {
        SCOPED_TRACE(start_open ? "open" : "closed");
        fold_window built(start_open, false, false);
        // Taken before the show, as the button's part of the height expected below.
        const int button_height = built.fold->content_parent()->findChild<QPushButton*>()->sizeHint().height();
        // Raises the label from the 90 it was installed with to 140; a height kept from the
        // installing would be 50 short.
        built.content_label->setFixedHeight(140);
        ASSERT_TRUE(built.show());
        if (!start_open)
        {
            EXPECT_EQ(built.fold->area.maximumHeight(), 0);
            built.fold->open();
            ASSERT_TRUE(wait_for_animation(*built.fold));
            // The window lays the fold out at its new height.
            QCoreApplication::processEvents();
        }
        const int content_height = built.fold->area.layout()->sizeHint().height();
        // Not an equality, since the layout may put spacing between the label and the button.
        EXPECT_GE(content_height, 140 + button_height);
        EXPECT_EQ(built.fold->area.maximumHeight(), content_height);
        EXPECT_EQ(built.fold->area.height(), content_height);
        EXPECT_EQ(built.fold->minimumHeight(), built.fold->maximumHeight());
        EXPECT_EQ(built.fold->height(), built.fold->maximumHeight());

        // Closing and opening again come back to the same heights.
        const fold_state open(*built.fold);
        built.fold->close();
        ASSERT_TRUE(wait_for_animation(*built.fold));
        EXPECT_EQ(built.fold->area.maximumHeight(), 0);
        built.fold->open();
        ASSERT_TRUE(wait_for_animation(*built.fold));
        EXPECT_EQ(built.fold->area.maximumHeight(), content_height);
        EXPECT_EQ(fold_state(*built.fold).maximum, open.maximum);
    }
}

// Without a header of the caller's, the fold's own button bears the title, and the row is button,
// extra, stretch, right. With one given, the title is a label of its own behind it, and the button
// becomes checkable and, for a closed fold, unchecked.
TEST(WidgetFold, ExtraWidgetsFollowTheTitleOrGoToTheRightEnd)
{
    zev::widget_fold fold(QStringLiteral("Photo"), nullptr, duration_ms, true);
    auto* extra = new QLabel(QStringLiteral("extra"));
    auto* right = new QLabel(QStringLiteral("right"));
    fold.insert_widget(extra);
    fold.add_widget(right);
    QHBoxLayout* row = fold.header_layout();
    ASSERT_EQ(row->count(), 4);
    EXPECT_EQ(row->itemAt(0)->widget(), fold.header);
    EXPECT_EQ(row->itemAt(1)->widget(), extra);
    EXPECT_NE(row->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(row->itemAt(3)->widget(), right);
    EXPECT_EQ(fold.header->text(), QStringLiteral("Photo"));
    EXPECT_TRUE(fold.header->isCheckable());

    auto* given = new QPushButton;
    zev::widget_fold with_header(QStringLiteral("Navigator"), given, duration_ms, false);
    ASSERT_EQ(with_header.header_layout()->count(), 3);
    auto* title = qobject_cast<QLabel*>(with_header.header_layout()->itemAt(1)->widget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Navigator"));
    EXPECT_TRUE(given->isCheckable());
    EXPECT_FALSE(given->isChecked());
}
}  // namespace

#include "toolkit/widgets/layout.h"
#include "toolkit/widgets/qt_widget_fold.h"

namespace
{
// The animation of the grid that is running (a finished one may still wait
// for its deferred deletion).
bool wait_for_row_animation(zev::qt::layout* grid)
{
    for (auto* animation : grid->findChildren<QVariantAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            return QSignalSpy(animation, &QAbstractAnimation::finished).wait(5000);
    // With nothing running the test fails at once instead of waiting.
    return false;
}

TEST(GridFold, AClickAnimatesItsRowInTheEnclosingLayout)
{
    QWidget window;
    window.setFixedSize(300, 400);
    auto* grid = new zev::qt::layout(&window, 1, false);
    auto* fold = new zev::qt::widget_fold(QStringLiteral("Details"), nullptr, 0.02, 25);
    grid->add(fold, zev::qt::row_height(200));
    grid->add(new QWidget);
    grid->setGeometry(QRect());
    QSignalSpy folded(fold, &zev::qt::widget_fold::folded);

    fold->header->click();
    EXPECT_EQ(fold->header->text(), QStringLiteral("unfold"));
    // Unlike state_changed of the other fold, this signal and the header's new text come with the
    // click, before the row has moved.
    ASSERT_EQ(folded.count(), 1);
    EXPECT_TRUE(folded.at(0).at(0).toBool());
    ASSERT_TRUE(wait_for_row_animation(grid));
    // The row shrinks from 200 to 25, the height given to the fold's constructor, and the next
    // click brings back the 200 it was added with.
    EXPECT_EQ(grid->row_heights[0], 25);
    EXPECT_EQ(fold->height(), 25);

    fold->header->click();
    EXPECT_EQ(fold->header->text(), QStringLiteral("fold"));
    ASSERT_TRUE(wait_for_row_animation(grid));
    EXPECT_EQ(grid->row_heights[0], 200);
    EXPECT_EQ(fold->height(), 200);
}
}  // namespace
