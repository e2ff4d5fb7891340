#include <QApplication>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "toolkit/widgets/proxy_style.h"

namespace
{
TEST(ProxyStyle, AnswersItsThreeHintsAndPassesTheRestOn)
{
    zev::proxy_style style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay),
              QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay),
              QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    style.set_tooltip_delay(2000);
    style.set_tooltip_cooldown(123);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 123);
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), static_cast<int>(Qt::LeftButton));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_PageSetButtons),
              QApplication::style()->styleHint(QStyle::SH_Slider_PageSetButtons));
    EXPECT_STREQ(style.metaObject()->className(), "zev::proxy_style");
}

TEST(ProxyStyle, ALeftClickOnTheGrooveSetsTheValueInOneStep)
{
    zev::proxy_style style;
    QSlider with_proxy(Qt::Horizontal);
    with_proxy.setStyle(&style);
    QSlider plain(Qt::Horizontal);
    for (QSlider* slider : {&with_proxy, &plain})
    {
        slider->setRange(0, 100);
        slider->setPageStep(10);
        slider->resize(200, 20);
        slider->show();
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    }
    EXPECT_GT(with_proxy.value(), 65);
    EXPECT_LT(with_proxy.value(), 85);
    EXPECT_EQ(plain.value(), 10) << "without the proxy a click pages";
}
}  // namespace
