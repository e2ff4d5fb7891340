/*
 * Checks the style's hints, what a click does on a slider that uses it, and the icons it hands
 * out. The expected results come from the application's style, from a slider without the proxy, or
 * from the common style's pictures. The icon tests look at both the icon's theme name and the
 * pixels it draws. The last test changes the icon theme settings of the whole process and puts
 * them back at its end.
 */
#include <QApplication>
#include <QColor>
#include <QCommonStyle>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "toolkit/widgets/proxy_style.h"

namespace
{
TEST(ProxyStyle, AnswersItsThreeHintsAndPassesTheRestOn)
{
    zev::proxy_style style;
    // Until a delay is set, both tooltip hints equal those of the application's style.
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay),
              QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay),
              QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    // Two different numbers, so a setter that wrote the other one's hint would be noticed.
    style.set_tooltip_delay(2000);
    style.set_tooltip_cooldown(123);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 123);
    // The left button in this hint makes a click on the groove jump to the pointer; the hint for
    // paging is still passed on.
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), static_cast<int>(Qt::LeftButton));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_PageSetButtons),
              QApplication::style()->styleHint(QStyle::SH_Slider_PageSetButtons));
    // Without its own Q_OBJECT the class would report its base's name here.
    EXPECT_STREQ(style.metaObject()->className(), "zev::proxy_style");
}

TEST(ProxyStyle, ALeftClickOnTheGrooveSetsTheValueInOneStep)
{
    // Declared before the slider because setStyle takes no ownership: the style must outlive the
    // widget that uses it.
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
    // The click at x 150 of 200 lies three quarters along, so a jump gives about 75, and the
    // bounds leave room for the handle's width. The plain slider moves one page step, from 0 to
    // 10.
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
        // An icon fetched from a theme by name carries that name, so an empty one speaks for an
        // icon built from images.
        EXPECT_TRUE(icon.name().isEmpty()) << "a theme's icon " << icon.name().toStdString();
        for (const int side : {16, 32})
        {
            const QImage drawn = icon.pixmap(side, side).toImage();
            ASSERT_FALSE(drawn.isNull()) << side;
            // An image that is not null can still be wholly transparent, so one pixel with some
            // alpha is asked for; both loops end at the first.
            bool painted = false;
            for (int y = 0; y < drawn.height() && !painted; ++y)
                for (int x = 0; x < drawn.width() && !painted; ++x)
                    painted = qAlpha(drawn.pixel(x, y)) > 0;
            EXPECT_TRUE(painted) << side;
        }
    }
}

// A message box's mark is the style's own picture even where an icon theme
// is set whose icons would take its place: a theme is looked for under the
// user's data folder, which may lie on a share that stopped answering.
TEST(ProxyStyle, MessageBoxMarksAreTheStylesOwnPicturesNotAThemes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString theme = folder.filePath(QStringLiteral("marked"));
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/48x48/status")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The index has to list the folder the pictures are saved in, or the theme would have no icons
    // to offer and the test would prove nothing.
    index.write("[Icon Theme]\nName=marked\nDirectories=48x48/status\n\n[48x48/status]\nSize=48\nType=Fixed\n");
    // Closing writes the buffered index to disk before the theme is read.
    index.close();
    // A colour none of the style's own pictures has (the critical mark is red).
    const QColor theme_colour(3, 251, 7);
    QImage themed(48, 48, QImage::Format_ARGB32);
    themed.fill(theme_colour);
    // Several names for the marks, so that a lookup under one of these finds the marked picture.
    const char* const marks[] = {"dialog-information", "dialog-warning", "dialog-error", "dialog-question",
                                 "help-about", "messagebox_info", "messagebox_warning", "messagebox_critical"};
    for (const char* mark : marks)
        ASSERT_TRUE(themed.save(theme + QStringLiteral("/48x48/status/%1.png").arg(QLatin1String(mark))));
    const QStringList paths_before = QIcon::themeSearchPaths();
    const QString theme_before = QIcon::themeName();
    QIcon::setThemeSearchPaths({folder.path()});
    QIcon::setThemeName(QStringLiteral("marked"));

    // The common style's own pictures, asked as of an application that
    // follows no desktop settings (it then looks into no theme).
    const auto own = [](QStyle::StandardPixmap mark) {
        // With this setting on, the common style could itself take the marked theme's icon, and
        // the comparison would be made with the wrong picture. The flag holds for the whole
        // process, so it is off for this one call only.
        QGuiApplication::setDesktopSettingsAware(false);
        const QImage picture = QCommonStyle().standardPixmap(mark).toImage();
        QGuiApplication::setDesktopSettingsAware(true);
        // QImage's comparison also compares formats, so both sides are converted to ARGB32.
        return picture.convertToFormat(QImage::Format_ARGB32);
    };
    zev::proxy_style style;
    for (const QStyle::StandardPixmap mark : {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                              QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion})
    {
        SCOPED_TRACE(int(mark));
        const QIcon icon = style.standardIcon(mark);
        EXPECT_TRUE(icon.name().isEmpty()) << "a theme's icon " << icon.name().toStdString();
        const QImage drawn = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(drawn.isNull());
        // The icon decides the size it is drawn at, so the style's picture is scaled to that size
        // before comparing.
        EXPECT_EQ(drawn, own(mark).scaled(drawn.size()));
        // The theme's pictures are one flat colour, so an icon taken from them would give a large
        // count here.
        int theme_pixels = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                theme_pixels += QColor(drawn.pixel(x, y)) == theme_colour ? 1 : 0;
        EXPECT_EQ(theme_pixels, 0) << "drawn from the theme";
    }
    EXPECT_TRUE(QGuiApplication::desktopSettingsAware()) << "the application was left following no desktop settings";
    QIcon::setThemeName(theme_before);
    QIcon::setThemeSearchPaths(paths_before);
}
}  // namespace
