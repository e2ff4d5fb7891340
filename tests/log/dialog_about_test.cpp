/*
 * Tests the about dialog through its public results: the logo size worked out from an image, the
 * labels and fixed size of a built dialog, and what a click on its credits link opens. Widgets are
 * looked up by object name, so renaming "revision", "logo" or "credits_link" breaks these tests.
 * The credits dialog is modal and holds up the click that opens it, so credits_after_click queues
 * its reading and closing of that dialog before it clicks.
 */
#include "toolkit/log/dialog_about.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "toolkit/core/build_info.h"
#include "toolkit/log/library_credits.h"
#include "toolkit/widgets/clickable_label.h"

namespace
{
TEST(AboutLogo, FitsTheBoxKeepingItsShape)
{
    // The logo gets the height less the margin, and its width follows in proportion: 230 x 70 at
    // 90 less 15 is 75 high and 230 * 75 / 70 = 246 wide, with the fraction dropped. In the last
    // row the width stops at 999999, and the height of a third of a pixel becomes 0.
    const struct
    {
        QSize image;
        int height;
        int margin;
        QSize logo;
    } cases[] = {
        {{200, 100}, 90, 15, {150, 75}},
        {{230, 70}, 90, 15, {246, 75}},
        {{100, 100}, 40, 0, {40, 40}},
        {{3000000, 1}, 90, 15, {999999, 0}},  // wider than the box: the width limits
    };
    for (const auto& row : cases)
    {
        QImage image(row.image, QImage::Format_ARGB32);
        EXPECT_EQ(zev::about_logo_size(image, row.height, row.margin), row.logo) << row.image.width();
    }
    EXPECT_FALSE(zev::about_logo_size(QImage(), 90, 15).isValid());  // an unreadable logo gets no size
}

TEST(AboutDialog, VersionRevisionAndItsFixedSize)
{
    // Application-wide, and the same value main sets, so tests that run later still find the
    // version they expect.
    QCoreApplication::setApplicationVersion("2.6.9");
    zev::dialog_about dialog(nullptr, false, "#logobg{ background-image:url(:/images/Head.png);}", 90, 15);
    EXPECT_EQ(dialog.windowTitle(), "About");
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QString("2.6.9 - %1 Bit").arg(QT_POINTER_SIZE * 8)));
    const auto* revision = dialog.findChild<QLabel*>("revision");
    ASSERT_NE(revision, nullptr);
    EXPECT_TRUE(revision->text().endsWith(
        QString(" (%1)").arg(QString::fromStdString(zev::build_info::application_revision()))));

    const auto* logo = dialog.findChild<QWidget*>("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(246, 75));  // the 230 x 70 logo at 90 less 15

    EXPECT_EQ(dialog.minimumWidth(), dialog.maximumWidth());
    // The cast drops the fraction, so a hint of 301 gives 361 and not 361.2.
    EXPECT_EQ(dialog.width(), int(dialog.sizeHint().width() * 1.2));
    EXPECT_EQ(dialog.height(), dialog.sizeHint().height());
    EXPECT_EQ(dialog.main_layout, dialog.layout());
}

// Clicks the credits link and reads the names of the library entries of the
// credits dialog it opens, closing it from the event loop.
QStringList credits_after_click(zev::dialog_about& dialog)
{
    QStringList names;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* credits = qobject_cast<zev::dialog_3rd_part_lib_info*>(QApplication::activeModalWidget());
        if (credits == nullptr)
            return;
        seen = true;
        for (const QLabel* label : credits->findChildren<QLabel*>())
            if (label->styleSheet().contains("font-weight:bold"))
                names.append(label->text());
        // Ends the dialog's own event loop. Without it the click below would not return.
        credits->reject();
    });
    auto* link = dialog.findChild<zev::clickable_label*>("credits_link");
    if (link == nullptr)
        return {"<no link>"};
    QTest::mouseClick(link, Qt::LeftButton);
    // The two bracketed texts tell a missing link from a link that opened nothing.
    return seen ? names : QStringList{"<no credits dialog>"};
}

TEST(AboutDialog, TheCreditsLinkOpensTheConfiguredEntries)
{
    zev::dialog_about dialog(nullptr, false, QString(), 90, 15);
    EXPECT_EQ(credits_after_click(dialog), QStringList{"<no credits dialog>"});  // no callback: inert

    dialog.default_3rdparty_libs(true, true);
    EXPECT_EQ(credits_after_click(dialog),
              (QStringList{"Qt " QT_VERSION_STR, "Exiftool", "FreeImage", "Little CMS"}));
    dialog.default_3rdparty_libs(false, false);  // replaces the earlier callback
    EXPECT_EQ(credits_after_click(dialog), QStringList{"Qt " QT_VERSION_STR});
    // The first click opened nothing, so these are the dialogs of the two later clicks, closed but
    // not deleted.
    EXPECT_EQ(dialog.findChildren<zev::dialog_3rd_part_lib_info*>().size(), 2);  // kept as children
}
}  // namespace
