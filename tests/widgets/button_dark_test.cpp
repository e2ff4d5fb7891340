/*
 * Checks zev::button_dark by the exact style sheet its setters build, by the pixels it paints, and
 * by the state that simulated mouse events leave behind. The constants and main_rule() assemble
 * whole expected sheets, so the order of the rules counts as much as their text. The pixel tests
 * turn paint_base off and use small icon files written to the fixture's temporary folder, so a
 * pixel inside the icon shows the colour of the current state and one outside it stays
 * transparent. In most of them grey marks the normal form and turquoise the highlighted one.
 */
#include <functional>
#include <vector>

#include <QButtonGroup>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "icon_files.h"
#include "log_capture.h"
#include "toolkit/widgets/button_dark.h"
#include "widget_events.h"
#include "widget_pictures.h"

namespace
{
using zev::pixel_argb;
using style = zev::button_dark::state_style;

const QString tooltip_rule =
    QStringLiteral("QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
// Uses the same picture as the pressed rule, so a checked button has the border of one held down.
const QString checked_rule = QStringLiteral(
    "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
    "stretch;}");
const QString pressed_rule = QStringLiteral(
    "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
    "stretch;}");
const QString default_disabled = QStringLiteral("QPushButton::disabled{color:rgba(129,136,133,50%);}");

// Gives the sheet up to and including the tooltip rule; callers append the state rules and then
// the disabled rule. The extra declarations follow the default colour, so a colour among them wins
// as the later one. The semicolon after them is always written: with no declarations the text
// reads "text-align:center;;background:transparent;".
QString main_rule(const QString& declarations, bool with_padding)
{
    return QStringLiteral("QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/"
                          "gui/button/dark_normal.png) 3 stretch;text-align:center;") +
           declarations + QStringLiteral(";background:transparent;") +
           (with_padding ? QStringLiteral("padding: 0.25em 1em;") : QString()) +
           QStringLiteral("}QPushButton::hover{color:#f0f0f0;}") + tooltip_rule;
}

// Given without an alpha, yet the painted pixels are compared with alpha 255, so three arguments
// must mean an opaque colour.
const pixel_argb grey = pixel_argb::from_rgba(129, 136, 133);
const pixel_argb turquoise = pixel_argb::from_rgba(100, 210, 210);

// What the button paints by itself, on transparency.
// A white disc on transparency, 12 x 12.
QImage white_shape()
{
    // A new QImage has uninitialised pixels, so it must be filled before the shape is drawn.
    QImage shape(12, 12, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    // The opaque part is the 8 x 8 square from (2, 2) to (9, 9), inside a transparent margin of
    // two pixels.
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            shape.setPixel(x, y, qRgba(255, 255, 255, 255));
    return shape;
}

// Each test gets its own fixture and so its own folder, which is removed with it. Tests can reuse
// a file name without seeing each other's icons.
class ButtonDark : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return folder.filePath(name); }
    QString write_shape(const QString& name)
    {
        white_shape().save(file(name));
        return file(name);
    }
    QTemporaryDir folder;
};

TEST_F(ButtonDark, ANewButtonHasItsExactSheet)
{
    zev::button_dark padded(QStringLiteral("Open"));
    EXPECT_EQ(padded.styleSheet(), main_rule(QString(), true) + checked_rule + pressed_rule + default_disabled);
    EXPECT_EQ(padded.focusPolicy(), Qt::NoFocus);
    EXPECT_STREQ(padded.metaObject()->className(), "zev::button_dark");

    // default_padding is shared by all buttons and takes effect at construction. It is put back at
    // once so that later tests see the usual default; the sheet checked below still has no
    // padding, although the flag is true again by then.
    zev::button_dark::default_padding = false;
    zev::button_dark bare;
    zev::button_dark::default_padding = true;
    EXPECT_EQ(bare.styleSheet(), main_rule(QString(), false) + checked_rule + pressed_rule + default_disabled);
}

TEST_F(ButtonDark, SettersRebuildTheSheet)
{
    // One row: a change made to a fresh button, and the complete sheet expected afterwards.
    struct sheet_case
    {
        const char* name;
        std::function<void(zev::button_dark&)> change;
        QString expected;
    };
    // set_state_styles() replaces the whole set of flags: pressed_border alone drops the checked
    // rule, and highlight_when_checked alone drops both border rules. In the text colour row the
    // alpha of 4 reaches only the main rule; the disabled rule takes 1, 2, 3 at 50%.
    const std::vector<sheet_case> cases = {
        {"pressed rule only", [](zev::button_dark& b) { b.set_state_styles(style::pressed_border); },
         main_rule(QString(), true) + pressed_rule + default_disabled},
        {"checked frame and border",
         [](zev::button_dark& b) {
             // checked_frame adds no rule to the sheet. The frame is painted, as a later test on
             // the checked state shows.
             b.set_state_styles(style::checked_frame | style::checked_border | style::pressed_border);
         },
         main_rule(QString(), true) + checked_rule + pressed_rule + default_disabled},
        {"no state rules", [](zev::button_dark& b) { b.set_state_styles(style::highlight_when_checked); },
         main_rule(QString(), true) + default_disabled},
        {"padding 5", [](zev::button_dark& b) { b.set_padding(5); },
         main_rule(QStringLiteral("padding-left: 5px; padding-right: 5px;"), true) + checked_rule + pressed_rule +
             default_disabled},
        {"text colour",
         [](zev::button_dark& b) { b.set_text_color(pixel_argb::from_rgba(1, 2, 3, 4)); },
         main_rule(QStringLiteral("color:rgba(1,2,3,4);"), true) + checked_rule + pressed_rule +
             QStringLiteral("QPushButton::disabled{color:rgba(1,2,3,50%);}")},
        {"text colour reset",
         [](zev::button_dark& b) {
             // Setting a colour changes two places, the main rule and the disabled rule, and the
             // reset has to undo both.
             b.set_text_color(pixel_argb::from_rgba(1, 2, 3));
             b.reset_text_color();
         },
         main_rule(QString(), true) + checked_rule + pressed_rule + default_disabled},
        {"image name and alignment",
         [](zev::button_dark& b) {
             // The name is the prefix of the border pictures, so the expected sheet has
             // header_normal.png and header_pressed.png wherever the default has dark_normal.png
             // and dark_pressed.png.
             b.set_image_name(QStringLiteral("header"));
             b.set_text_align(QStringLiteral("left"));
         },
         QString(main_rule(QString(), true) + checked_rule + pressed_rule + default_disabled)
             .replace(QStringLiteral("dark_"), QStringLiteral("header_"))
             .replace(QStringLiteral("text-align:center"), QStringLiteral("text-align:left"))},
    };
    for (const sheet_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        zev::button_dark button(QStringLiteral("x"));
        test.change(button);
        EXPECT_EQ(button.styleSheet(), test.expected);
    }
}

TEST_F(ButtonDark, RecolouredIconsDrawInTheStateColourWhateverTheFileFormat)
{
    const QString full_colour = write_shape(QStringLiteral("shape32.png"));
    const QString palette = file(QStringLiteral("shape_palette.png"));
    ASSERT_TRUE(write_palette_png(palette, white_shape()));
    // If the file were read back in 32 bits, the second round of the loop would only repeat the
    // first.
    ASSERT_EQ(QImage(palette).format(), QImage::Format_Indexed8) << "the palette file stays a palette file";
    for (const QString& path : {full_colour, palette})
    {
        SCOPED_TRACE(path.toStdString());
        // The button fills just the corner of a larger window, which leaves (50, 50) as a place
        // for the pointer outside it. The window owns the button and deletes it.
        QWidget window;
        window.resize(60, 60);
        auto* button = new zev::button_dark(&window);
        button->setGeometry(0, 0, 20, 20);
        button->paint_base = false;
        // The colours are passed highlight first, then normal. A position of -1, -1 centres the
        // icon: (20 - 12) / 2 = 4, and the shape's own margin of 2 puts its first opaque pixel at
        // 6.
        button->set_icon(path, -1, -1, turquoise, grey);
        // The 12 x 12 icon is centred: its shape covers (6, 6) to (13, 13).
        const QImage normal = painted(*button);
        EXPECT_EQ(normal.pixel(9, 9), qRgba(129, 136, 133, 255));
        EXPECT_EQ(qAlpha(normal.pixel(5, 9)), 0);
        EXPECT_EQ(qAlpha(normal.pixel(3, 3)), 0);

        // windowHandle() is null until the window has been created, so it must be shown before the
        // mouse can be moved over it.
        window.show();
        send_window_enter(&window, QPoint(50, 50));
        QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
        // Makes sure the hover arrived before the colour is judged.
        ASSERT_TRUE(button->underMouse());
        EXPECT_EQ(painted(*button).pixel(9, 9), qRgba(100, 210, 210, 255));
        QTest::mouseMove(window.windowHandle(), QPoint(50, 50));
        EXPECT_FALSE(button->underMouse());
        EXPECT_EQ(painted(*button).pixel(9, 9), qRgba(129, 136, 133, 255));

        button->setEnabled(false);
        const QColor disabled = painted(*button).pixelColor(9, 9);
        // Half of 255 gives 127. The colours get a tolerance because blending at half alpha rounds
        // them.
        EXPECT_NEAR(disabled.alpha(), 127, 1);
        EXPECT_NEAR(disabled.red(), 129, 2);
        EXPECT_NEAR(disabled.green(), 136, 2);
        EXPECT_NEAR(disabled.blue(), 133, 2);
    }
}

TEST_F(ButtonDark, AMissingIconIsReportedAndTheOldOneStays)
{
    zev::button_dark button;
    button.resize(20, 20);
    button.paint_base = false;
    button.set_icon(write_shape(QStringLiteral("shape.png")), -1, -1, turquoise, grey);
    log_capture log;
    const QString missing = file(QStringLiteral("missing.png"));
    // The load fails, yet the new position is still taken over. At 0, 0 the old shape covers (2,
    // 2) to (9, 9), so the pixel (3, 3) turns opaque; centred, the shape would start at (6, 6) and
    // leave it clear.
    button.set_icon(missing, 0, 0, turquoise, grey);
    EXPECT_TRUE(log.contains(QStringLiteral("Can't open icon: '%1'.").arg(missing)));
    ASSERT_TRUE(static_cast<bool>(button.icon_paint));
    EXPECT_EQ(painted(button).pixel(3, 3), qRgba(129, 136, 133, 255)) << "the old icon, now at 0, 0";

    // With no earlier icon to fall back on, the failure is logged the same way and a paint
    // function is still set, but it draws nothing.
    zev::button_dark empty;
    empty.paint_base = false;
    empty.set_icon(QString(), -1, -1, turquoise, grey);
    EXPECT_TRUE(log.contains(QStringLiteral("Can't open icon: ''.")));
    EXPECT_TRUE(static_cast<bool>(empty.icon_paint));
    empty.resize(10, 10);
    EXPECT_EQ(qAlpha(painted(empty).pixel(5, 5)), 0);
}

TEST_F(ButtonDark, KeepColoursShiftsTheHighlightByHighlightMinusNormal)
{
    // This format keeps colours apart from alpha, so the pixel with alpha 200 passes through the
    // file without rounding.
    QImage icon(3, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(20, 250, 5, 200));
    icon.setPixel(1, 0, qRgba(129, 136, 133, 255));
    icon.setPixel(2, 0, qRgba(200, 100, 100, 255));
    const QString path = file(QStringLiteral("colours.png"));
    ASSERT_TRUE(icon.save(path));
    zev::button_dark button;
    button.set_icon_keep_colors(path, -1, -1, pixel_argb::from_rgba(240, 240, 240), grey);
    ASSERT_TRUE(button.icon.highlight);
    const QImage& highlight = *button.icon.highlight;
    // The shift is (240 - 129, 240 - 136, 240 - 133) = (111, 104, 107). The first pixel becomes 20
    // + 111 = 131, 250 + 104 = 354 held at 255, and 5 + 107 = 112. Its alpha of 200 is kept.
    EXPECT_EQ(highlight.pixel(0, 0), qRgba(131, 255, 112, 200)) << "clamped at 255";
    EXPECT_EQ(highlight.pixel(1, 0), qRgba(240, 240, 240, 255));
    EXPECT_EQ(highlight.pixel(2, 0), qRgba(255, 204, 207, 255));
    EXPECT_EQ(button.icon.normal->pixel(0, 0), icon.pixel(0, 0));
    // The disabled form keeps the colours and halves the alpha, 255 to 127.
    EXPECT_EQ(button.icon.disabled->pixel(1, 0), qRgba(129, 136, 133, 127));
    EXPECT_EQ(button.icon.image_width, 3);

    button.set_icon_keep_colors(path, -1, -1, pixel_argb::from_rgba(0, 0, 0), grey);
    EXPECT_EQ(button.icon.highlight->pixel(1, 0), qRgba(0, 0, 0, 255));
    // With black as the highlight the shift is (-129, -136, -133): 20 and 5 would fall below zero
    // and stop at 0, while 250 - 136 leaves 114.
    EXPECT_EQ(button.icon.highlight->pixel(0, 0), qRgba(0, 114, 0, 200)) << "clamped at 0";
}

TEST_F(ButtonDark, AScaledIconLandsInTheCentredRectangle)
{
    QImage large(30, 30, QImage::Format_ARGB32);
    large.fill(Qt::white);
    const QString path = file(QStringLiteral("large.png"));
    ASSERT_TRUE(large.save(path));
    zev::button_dark button;
    button.setFixedSize(31, 31);
    button.paint_base = false;
    button.scale_icon = true;
    button.scaled_icon_width = 15;
    button.set_icon(path, -1, -1, turquoise, grey);
    const QImage picture = painted(button);
    // Grows to the bounding box of every pixel that isn't fully transparent, so even a faint edge
    // left by the scaling would widen it.
    QRect covered;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0)
                covered |= QRect(x, y, 1, 1);
    // (31 - 15) / 2 = 8, so the icon covers 8 to 22 in both directions.
    EXPECT_EQ(covered, QRect(8, 8, 15, 15));

    // The width is read when the button paints: no second set_icon() is needed for the change to
    // show.
    button.scaled_icon_width = 0;
    EXPECT_EQ(qAlpha(painted(button).pixel(0, 0)), 255) << "below 1 the icon fills the button";
}

TEST_F(ButtonDark, ACheckedFrameAndTheHighlightFollowTheCheckedState)
{
    zev::button_dark button;
    button.setFixedSize(20, 20);
    button.paint_base = false;
    button.set_icon(write_shape(QStringLiteral("shape.png")), -1, -1, turquoise, grey);
    button.set_state_styles(style::checked_frame | style::checked_border | style::highlight_when_checked |
                            style::pressed_border);
    button.setCheckable(true);
    // The pixel (0, 10) lies on the left edge, outside the icon's shape, so only a frame can
    // colour it.
    EXPECT_EQ(qAlpha(painted(button).pixel(0, 10)), 0);
    button.setChecked(true);
    const QImage checked = painted(button);
    // The frame takes the icon's normal colour, while the icon itself turns to the highlight.
    EXPECT_EQ(checked.pixel(0, 10), qRgba(129, 136, 133, 255)) << "the 2-pixel frame";
    EXPECT_EQ(checked.pixel(9, 9), qRgba(100, 210, 210, 255)) << "the highlight form";
    // The button is still checked here; without the highlight flag its icon goes back to the
    // normal colour.
    button.set_state_styles(style::checked_border | style::pressed_border);
    EXPECT_EQ(painted(button).pixel(9, 9), qRgba(129, 136, 133, 255));
}

TEST_F(ButtonDark, CheckedAndPressedIconsReplaceEachOther)
{
    const QString shape = write_shape(QStringLiteral("shape.png"));
    const pixel_argb red = pixel_argb::from_rgba(200, 10, 10);
    const pixel_argb blue = pixel_argb::from_rgba(10, 10, 200);
    zev::button_dark button;
    button.setFixedSize(20, 20);
    button.paint_base = false;
    button.setCheckable(true);
    // Off, so that a checked button shows the normal colour of its icon and the colour tells which
    // icon was chosen.
    button.highlight_when_checked = false;
    button.set_icon(shape, -1, -1, turquoise, grey);
    button.set_checked_icon(shape, -1, -1, turquoise, red);
    // Setting a checked icon also turns the checked border off, since the icon now marks the
    // state.
    EXPECT_FALSE(button.checked_border);
    EXPECT_EQ(painted(button).pixel(9, 9), qRgba(129, 136, 133, 255));
    button.setChecked(true);
    EXPECT_EQ(painted(button).pixel(9, 9), qRgba(200, 10, 10, 255));

    button.set_pressed_icon(shape, -1, -1, turquoise, blue);
    // The button is still checked, but the pressed icon has taken the place of the checked one, so
    // the plain icon shows until the button is held down.
    EXPECT_EQ(painted(button).pixel(9, 9), qRgba(129, 136, 133, 255)) << "the checked icon is gone";
    button.setDown(true);
    EXPECT_EQ(painted(button).pixel(9, 9), qRgba(10, 10, 200, 255));
    button.setDown(false);

    button.set_icon(shape, -1, -1, turquoise, grey);
    button.setDown(true);
    // Checked and down at once, yet grey: set_icon() has dropped the pressed icon too.
    EXPECT_EQ(painted(button).pixel(9, 9), qRgba(129, 136, 133, 255)) << "a plain icon again";
}

TEST_F(ButtonDark, ADeselectableButtonLeavesItsExclusiveGroupEmpty)
{
    QWidget window;
    auto* first = new zev::button_dark(QStringLiteral("1"), &window);
    auto* second = new zev::button_dark(QStringLiteral("2"), &window);
    // Moved below the first button so that the two don't overlap and each click reaches its own
    // target.
    second->move(0, 40);
    QButtonGroup group;
    for (zev::button_dark* button : {first, second})
    {
        button->setCheckable(true);
        button->resize(30, 30);
        group.addButton(button);
    }
    window.show();
    // An exclusive QButtonGroup normally won't let a click uncheck its checked button. This flag
    // is set on the first button only; the second shows the usual behaviour.
    first->deselectable = true;
    int released = 0;
    first->release_handler = [&](QMouseEvent*) { ++released; };

    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(first->isChecked());
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    // However the button got itself unchecked, the group must come out of it still exclusive, or
    // the two buttons could later be checked together.
    EXPECT_TRUE(group.exclusive());
    EXPECT_EQ(released, 2);

    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(second->isChecked()) << "a plain member stays checked";
}

TEST_F(ButtonDark, MomentaryButtonsHoldOnTheLeftAndLatchOnTheRight)
{
    zev::button_dark button;
    button.resize(30, 30);
    button.setCheckable(true);
    button.momentary_check = true;
    button.show();
    // The left button checks on the press and unchecks on the release. The modifiers are those
    // held at the press, and go back to 0 with the release.
    QTest::mousePress(&button, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(button.get_press_modifiers(), static_cast<int>(Qt::ShiftModifier));
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.get_press_modifiers(), 0);

    // A full right click toggles instead: the first leaves the button checked after the release,
    // the second clears it.
    QTest::mousePress(&button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(button.isChecked());
    QTest::mousePress(&button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(button.isChecked());
}

TEST_F(ButtonDark, TheIconPainterRefusesOtherButtons)
{
    zev::button_dark owner;
    owner.set_icon(write_shape(QStringLiteral("shape.png")), -1, -1, turquoise, grey);
    QPushButton stranger;
    QImage canvas(10, 10, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    // The paint function accepts any button pointer, so it must tell by itself that a plain
    // QPushButton is not its kind, and it throws instead of drawing.
    EXPECT_ANY_THROW(owner.icon_paint(painter, &stranger));
}
}  // namespace
