#include <functional>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "toolkit/widgets/widget_fold.h"

namespace
{
const int duration_ms = 40;

QVBoxLayout* content_of_height(int height)
{
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("content"));
    label->setFixedHeight(height);
    content->addWidget(label);
    return content;
}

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

bool wait_for_animation(zev::widget_fold& fold)
{
    QSignalSpy finished(&fold.animations, &QAbstractAnimation::finished);
    return finished.wait(5000);
}

TEST(WidgetFold, OpenAndCloseActOnlyWhenTheStateChanges)
{
    zev::widget_fold fold(QStringLiteral("Mask"), nullptr, duration_ms, true);
    fold.set_content_layout(content_of_height(120));
    const fold_heights open(fold);
    EXPECT_EQ(open.minimum, open.maximum) << "an open section pins its height";
    EXPECT_EQ(open.area, 120);
    QSignalSpy states(&fold, &zev::widget_fold::state_changed);
    QSignalSpy closed(&fold, &zev::widget_fold::closed);

    fold.open();
    EXPECT_EQ(fold.animations.state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(fold.is_closed());

    fold.close();
    EXPECT_TRUE(fold.is_closed());
    EXPECT_EQ(fold.animations.state(), QAbstractAnimation::Running);
    EXPECT_EQ(states.count(), 0) << "the signals wait for the animation";
    ASSERT_TRUE(wait_for_animation(fold));
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toBool(), false);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(fold.area.maximumHeight(), 0);
    EXPECT_EQ(fold.maximumHeight(), open.maximum - 120);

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
        const bool was_closed = fold.is_closed();
        set();
        EXPECT_NE(fold.is_closed(), was_closed);
        ASSERT_TRUE(wait_for_animation(fold));
    }
    EXPECT_EQ(states.count(), 4);
    EXPECT_EQ(clicks.count(), 0);

    // The user's click on the header is one.
    fold.header->click();
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(fold.is_closed());
}

TEST(WidgetFold, TwoTogglesWithinTheAnimationEndWhereTheyStarted)
{
    zev::widget_fold fold(QStringLiteral("Save"), nullptr, duration_ms, true);
    fold.set_content_layout(content_of_height(80));
    const fold_heights start(fold);
    QSignalSpy states(&fold, &zev::widget_fold::state_changed);
    QSignalSpy opened(&fold, &zev::widget_fold::opened);

    fold.toggle();
    fold.animations.setCurrentTime(duration_ms / 2);
    EXPECT_LT(fold.area.maximumHeight(), 80);
    EXPECT_GT(fold.area.maximumHeight(), 0);
    fold.toggle();
    EXPECT_FALSE(fold.is_closed());
    EXPECT_EQ(states.count(), 0);
    ASSERT_TRUE(wait_for_animation(fold));
    EXPECT_TRUE(fold_heights(fold) == start);
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toBool(), true);
    EXPECT_EQ(opened.count(), 1);
}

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
    ASSERT_EQ(folded.count(), 1);
    EXPECT_TRUE(folded.at(0).at(0).toBool());
    ASSERT_TRUE(wait_for_row_animation(grid));
    EXPECT_EQ(grid->row_heights[0], 25);
    EXPECT_EQ(fold->height(), 25);

    fold->header->click();
    EXPECT_EQ(fold->header->text(), QStringLiteral("fold"));
    ASSERT_TRUE(wait_for_row_animation(grid));
    EXPECT_EQ(grid->row_heights[0], 200);
    EXPECT_EQ(fold->height(), 200);
}
}  // namespace
