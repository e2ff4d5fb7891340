/*
 * Checks the smaller buttons, the clickable label and the combo box parts by rendering them to
 * images, comparing their style sheets and sending them mouse, focus, enter and leave events.
 * Flashes end on a timer, so those tests wait in run_timers_due_within(), which keeps an event
 * loop running. Toggle buttons share one vector of pointers as their group; each adds itself when
 * built and removes itself when destroyed, and checking one through the group unchecks the others.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "toolkit/widgets/buttons.h"
#include "toolkit/widgets/clickable_label.h"
#include "widget_pictures.h"

namespace
{
// Runs the event loop until every timer due within the given time has fired:
// a timer started later for a later time fires after them.
void run_timers_due_within(int milliseconds)
{
    // Events go on being delivered during the wait; a plain sleep would let no timer fire.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(CustomButton, PaintsOnlyWhatItsFunctionDraws)
{
    zev::button_custom button(QStringLiteral("Apply"));
    button.resize(40, 20);
    const QImage blank = painted(button);
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            ASSERT_EQ(qAlpha(blank.pixel(x, y)), 0);
    button.custom_paint = [&](QPainter& painter) { painter.fillRect(QRect(5, 5, 10, 10), QColor(1, 2, 250)); };
    const QImage drawn = painted(button);
    // qRgb() has full alpha, so this also checks that the fill is opaque.
    EXPECT_EQ(drawn.pixel(10, 10), qRgb(1, 2, 250));
    EXPECT_EQ(qAlpha(drawn.pixel(30, 10)), 0);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST(ClickableLabel, EmitsOnALeftPressAndUnderlinesWhileHovered)
{
    zev::clickable_label link(QStringLiteral("www.example.invalid"));
    // No layout sizes the label here, so it gets its preferred size to make sure the clicks at (3,
    // 3) land inside it.
    link.resize(link.sizeHint());
    QSignalSpy clicked(&link, &zev::clickable_label::clicked);
    QTest::mousePress(&link, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(&link, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(clicked.count(), 0);
    QTest::mousePress(&link, Qt::LeftButton, Qt::ControlModifier, QPoint(3, 3));
    EXPECT_EQ(clicked.count(), 1) << "on the press, before any release";
    // The modifiers are kept from the press until the release, so a handler of clicked() can read
    // them.
    EXPECT_EQ(link.press_modifiers, static_cast<int>(Qt::ControlModifier));
    QTest::mouseRelease(&link, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(link.press_modifiers, 0);

    const QImage plain = link.grab().toImage();
    QEvent enter(QEvent::Enter);
    // sendEvent() delivers at once, so the changed sheet can be read on the next line.
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.styleSheet().startsWith(QStringLiteral("QLabel { text-decoration: underline; }")));
    const QImage hovered = link.grab().toImage();
    EXPECT_NE(hovered, plain) << "the underline shows";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    // The sheet must go back completely: any leftover rule that changed the look would make the
    // pictures differ.
    EXPECT_EQ(link.grab().toImage(), plain);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
}

TEST(FlashingButton, DrawsItsFrameAfterAReleaseAndClearsItOnItsTimer)
{
    // The rectangle is given by its corners, both included, so it is 20 x 20 pixels.
    zev::button button(nullptr, QRect(QPoint(0, 0), QPoint(19, 19)));
    button.resize(30, 30);
    // The frame moves the top left corner in by 4 and the bottom right corner out by 1: 0 becomes
    // 4 and 19 becomes 20. The pixels checked at x = 4 and x = 20 below are therefore its two
    // sides.
    EXPECT_EQ(button.highlight_frame, QRect(QPoint(4, 4), QPoint(20, 20)));
    std::vector<std::string> order;
    QObject::connect(&button, &QAbstractButton::clicked, [&](bool checked) {
        order.push_back(checked ? "clicked(true)" : "clicked(false)");
    });
    QObject::connect(&button, &QAbstractButton::released, [&] { order.push_back("released"); });
    QObject::connect(&button, &QAbstractButton::toggled, [&](bool) { order.push_back("toggled"); });
    const QColor frame_colour(222, 222, 222);
    EXPECT_NE(painted(button).pixelColor(4, 12), frame_colour);

    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // A stock Qt button emits these the other way round: toggled, released, clicked. Handlers here
    // get clicked first, with false, before the state is reported as toggled.
    EXPECT_EQ(order, (std::vector<std::string>{"clicked(false)", "released", "toggled"}));
    EXPECT_TRUE(button.highlighted);
    EXPECT_FALSE(button.isDown());
    const QImage flashing = painted(button);
    EXPECT_EQ(flashing.pixelColor(4, 12), frame_colour);
    EXPECT_EQ(flashing.pixelColor(20, 12), frame_colour);
    EXPECT_EQ(flashing.pixelColor(12, 4), frame_colour);
    // The middle stays as it was, so a frame is drawn and not a filled rectangle.
    EXPECT_NE(flashing.pixelColor(12, 12), frame_colour);

    // The flash has to be over within these 400 ms.
    run_timers_due_within(400);
    EXPECT_FALSE(button.highlighted);
    EXPECT_NE(painted(button).pixelColor(4, 12), frame_colour);
}

TEST(FlashingButton, WithoutAFrameItFlashesABorderInItsSheet)
{
    zev::button button(QStringLiteral("Go"));
    EXPECT_EQ(button.styleSheet(), QStringLiteral("border:none;margin:2px 2px 2px 2px;"));
    button.resize(40, 20);
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The 2-pixel border takes the place of the 2-pixel margin. Their sum stays the same, so the
    // text doesn't move during the flash.
    EXPECT_EQ(button.styleSheet(), QStringLiteral("border:2px solid rgb(222,222,222);margin:0px 0px 0px 0px;"));
    run_timers_due_within(400);
    EXPECT_EQ(button.styleSheet(), QStringLiteral("border:none;margin:2px 2px 2px 2px;"));

    zev::button_html html(QStringLiteral("<b>bold</b>"));
    EXPECT_FALSE(html.highlight_frame.isValid());
    // Only markup was passed in, yet the button has an icon.
    EXPECT_FALSE(html.icon().isNull());
}

TEST(ToggleButtons, AGroupThatKeepsOneKeepsOneChecked)
{
    auto group = std::make_shared<std::vector<zev::button_toggle*>>();
    zev::button_toggle first(QStringLiteral("1"), nullptr, group);
    zev::button_toggle second(QStringLiteral("2"), nullptr, group);
    zev::button_toggle third(QStringLiteral("3"), nullptr, group);
    // The constructors have put all three buttons into the shared vector, so the loop reaches each
    // of them.
    for (zev::button_toggle* button : *group)
    {
        button->keep_one_checked = true;
        button->resize(30, 20);
    }
    first.set_checked_in_group(true);
    EXPECT_TRUE(first.isChecked());
    // With keep_one_checked the request to uncheck is ignored as long as no other button is
    // checked.
    first.set_checked_in_group(false);
    EXPECT_TRUE(first.isChecked()) << "the only checked button stays checked";
    second.set_checked_in_group(true);
    EXPECT_FALSE(first.isChecked());
    EXPECT_TRUE(second.isChecked());
    EXPECT_TRUE(second.frame_visible);

    QTest::mouseClick(&second, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(second.isChecked()) << "a click cannot uncheck the last one";
    // (29, 19) is the last pixel of a 30 x 20 button, so the whole area has to take clicks.
    QTest::mouseClick(&third, Qt::LeftButton, Qt::NoModifier, QPoint(29, 19));
    EXPECT_TRUE(third.isChecked());
    EXPECT_FALSE(second.isChecked());

    {
        // Lives only inside this block. The group holds plain pointers, so a button that didn't
        // remove itself would leave a dangling one behind.
        zev::button_toggle leaving(QStringLiteral("4"), nullptr, group);
        EXPECT_EQ(group->size(), 4u);
    }
    EXPECT_EQ(group->size(), 3u);
}

TEST(ToggleButtons, ASwitchShowsTheImageOfItsState)
{
    zev::button_toggle_switch toggle;
    toggle.checked_image = QStringLiteral(":/on.png");
    toggle.unchecked_image = QStringLiteral(":/off.png");
    toggle.resize(30, 20);
    // The image names are plain fields, and assigning them doesn't rebuild the sheet. After a
    // click the button does that by itself.
    toggle.update_style();
    EXPECT_TRUE(toggle.styleSheet().startsWith(QStringLiteral("QPushButton{background-image:url(:/off.png);}")));
    QTest::mouseClick(&toggle, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(toggle.styleSheet().startsWith(QStringLiteral("QPushButton{background-image:url(:/on.png);}")));
}

TEST(DarkButtonVariants, FlatAndRoundButtonsHaveTheirOwnSheets)
{
    const QString tooltip = QStringLiteral(
        "QToolTip{border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);color:rgb(228,228,228);font-size:10px;}");
    // Compared character by character, so the runs of spaces and the repeated checked rule belong
    // to the expected text.
    const QString state_rules = QStringLiteral(
        "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb(255,255,255);}"
        "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::disabled{color:rgba(129,136,133,50%);}");
    zev::button_dark_round round(QStringLiteral("Round"));
    EXPECT_EQ(round.styleSheet(),
              QStringLiteral("QPushButton{color:rgb(146,152,148);border:1px solid "
                             "rgb(75,75,75);background-color:rgb(68,68,68);border-radius:5px;font-size:12px;}"
                             "QPushButton::checked{color:#d0d0d0;border:1px solid "
                             "rgb(120,120,120);background-color:rgb(113,113,113);}QPushButton::hover{color:#d0d0d0;"
                             "border:1px solid rgb(120,120,120);background-color:rgb(133,133,133);}") +
                  tooltip + state_rules);
    // className() gives the name of the derived class only if that class has its own Q_OBJECT.
    EXPECT_STREQ(round.metaObject()->className(), "zev::button_dark_round");

    zev::button_dark_flat flat(QStringLiteral("Flat"));
    flat.set_padding(7);
    flat.set_text_color(zev::pixel_argb::from_rgba(1, 2, 3));
    // The flat button leaves the padding out of its sheet, while the text colour still reaches the
    // disabled rule at the end.
    EXPECT_FALSE(flat.styleSheet().contains(QStringLiteral("padding-left")));
    EXPECT_TRUE(flat.styleSheet().startsWith(
        QStringLiteral("QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;border-image:url(:/gui/"
                       "button/blank_normal.png) 3 stretch;")));
    EXPECT_TRUE(flat.styleSheet().endsWith(QStringLiteral("QPushButton::disabled{color:rgba(1,2,3,50%);}")));
}

TEST(ComboParts, TheLineEditSelectsAllOnFocusAndTheOwnerPaintsTheBox)
{
    zev::combobox_lineedit edit(QStringLiteral("some text"));
    // Starts with nothing selected, so the selection found later must come from the focus event.
    edit.setCursorPosition(0);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &focus);
    // Handles whatever the focus event has queued before the selection is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.selectedText(), QStringLiteral("some text"));

    zev::button_combobox combo;
    combo.resize(60, 20);
    QSignalSpy clicked(&combo, &zev::button_combobox::clicked);
    bool painted_by_owner = false;
    combo.custom_paint = [&](QPainter&) { painted_by_owner = true; };
    QTest::mousePress(&combo, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // No release has been sent, so the signal comes from the press alone.
    EXPECT_EQ(clicked.count(), 1);
    // grab() renders the widget at once, which runs the paint function; the picture itself isn't
    // needed.
    combo.grab();
    EXPECT_TRUE(painted_by_owner);
}
}  // namespace
