#include <QApplication>
#include <QIcon>
#include <QImage>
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

// Every dialog button's icon is drawn from Qt's own images at each size a
// button asks for, never looked up in an icon theme.
TEST(ProxyStyle, DialogButtonIconsAreQtsOwnImages)
{
    zev::proxy_style style;
    for (const QStyle::StandardPixmap button :
         {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton, QStyle::SP_DialogHelpButton,
          QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton, QStyle::SP_DialogCloseButton,
          QStyle::SP_DialogApplyButton, QStyle::SP_DialogResetButton, QStyle::SP_DialogDiscardButton,
          QStyle::SP_DialogYesButton, QStyle::SP_DialogNoButton})
    {
        SCOPED_TRACE(int(button));
        const QIcon icon = style.standardIcon(button);
        EXPECT_TRUE(icon.name().isEmpty()) << "a theme's icon " << icon.name().toStdString();
        for (const int side : {16, 32})
        {
            const QImage drawn = icon.pixmap(side, side).toImage();
            ASSERT_FALSE(drawn.isNull()) << side;
            bool painted = false;
            for (int y = 0; y < drawn.height() && !painted; ++y)
                for (int x = 0; x < drawn.width() && !painted; ++x)
                    painted = qAlpha(drawn.pixel(x, y)) > 0;
            EXPECT_TRUE(painted) << side;
        }
    }
}
}  // namespace
