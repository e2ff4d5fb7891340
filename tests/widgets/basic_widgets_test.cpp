/*
 * Checks the look and event behaviour of the toolkit's small widgets by building real ones and
 * reading back what Qt reports. One group compares style sheet text, class names and layout
 * margins. Another sends wheel and mouse events and watches indexes, the scroll position and a
 * signal. A third renders widgets into images and compares pixels, which shows that a sheet or
 * paint function takes effect on screen. The tests share only the tooltip fragment below, and each
 * one creates its own widgets. They create widgets directly, so a QApplication has to exist before
 * they run.
 */
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "widget_events.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dark_bars.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/panel.h"
#include "toolkit/widgets/radio.h"

namespace
{
// Tooltip rule that several expected sheets contain word for word. The label's sheet writes
// background instead of background-color in its tooltip rule, so that case spells the rule out.
const QString tooltip =
    QStringLiteral("QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");

// Sheets are compared as exact strings, so even a changed space or a reordered rule fails. The
// table pins the text of each variant, including which indicator rules appear for a given
// set_style call.
TEST(StyledWidgets, EachClassSetsItsOwnSheet)
{
    // One row of the table. The factory builds its widget only when the loop reaches the row, and
    // std::function lets lambdas that return different widget pointers share one member type.
    struct sheet_case
    {
        const char* name;
        std::function<QWidget*()> make;
        QString expected;
    };
    const std::vector<sheet_case> cases = {
        {"check box", [] { return new zev::checkbox(QStringLiteral("Shrink Mask")); },
         "QCheckBox{spacing:4px;color:rgb(198,213,210);background:transparent;}" + tooltip +
             "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
             "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
             "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
             "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}"},
        {"check box with an indicator colour",
         [] {
             auto* box = new zev::checkbox;
             // An opaque indicator colour replaces the indicator images. The expected sheet then
             // has one unchecked and one checked rule without the enabled split, both filled with
             // rgba(255,0,0,255), while spacing 6 and the text colour 1,2,3 go into the first
             // rule.
             box->set_style(6, QColor(255, 0, 0), QString(), QString(), QColor(1, 2, 3));
             return box;
         },
         "QCheckBox{spacing:6px;color:rgb(1,2,3);background:transparent;}" + tooltip +
             "QCheckBox::indicator:unchecked{background-color:rgba(255,0,0,255);border:1px solid "
             "rgb(99,99,99);width:14px;height:14px;}"
             "QCheckBox::indicator:checked{background-color:rgba(255,0,0,255);border:3px solid "
             "rgb(255,255,255);width:10px;height:10px;}"},
        {"check box with a checked image",
         [] {
             auto* box = new zev::checkbox;
             // With a fully transparent indicator colour the sheet uses images. The path
             // deliberately contains %1, which must come out unchanged: building the sheet with
             // chained QString::arg calls could replace it with a later argument. Only the checked
             // image is given, so the unchecked rules keep the built-in pictures.
             box->set_style(4, QColor(0, 0, 0, 0), ":/x/%1.png", QString(), QColor(9, 9, 9));
             return box;
         },
         "QCheckBox{spacing:4px;color:rgb(9,9,9);background:transparent;}" + tooltip +
             "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
             "QCheckBox::indicator:enabled:checked{image:url(:/x/%1.png);border:3px solid "
             "rgb(255,255,255);width:10px;height:10px;}"
             "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
             "QCheckBox::indicator:!enabled:checked{image:url(:/x/%1.png);border:3px solid "
             "rgb(255,255,255);width:10px;height:10px;}"},
        {"check box with both images",
         [] {
             auto* box = new zev::checkbox;
             // Each given path serves both the enabled and the disabled state, so no separate
             // disabled picture remains in this sheet. The unchecked rules gain a 1px border on
             // 14px and the checked ones a 3px border on 10px, 16px overall in both cases.
             box->set_style(4, QColor(0, 0, 0, 0), "on.png", "off.png", QColor(9, 9, 9));
             return box;
         },
         "QCheckBox{spacing:4px;color:rgb(9,9,9);background:transparent;}" + tooltip +
             "QCheckBox::indicator:enabled:unchecked{image:url(off.png);border:1px solid "
             "rgb(99,99,99);width:14px;height:14px;}"
             "QCheckBox::indicator:enabled:checked{image:url(on.png);border:3px solid "
             "rgb(255,255,255);width:10px;height:10px;}"
             "QCheckBox::indicator:!enabled:unchecked{image:url(off.png);border:1px solid "
             "rgb(99,99,99);width:14px;height:14px;}"
             "QCheckBox::indicator:!enabled:checked{image:url(on.png);border:3px solid "
             "rgb(255,255,255);width:10px;height:10px;}"},
        {"radio button", [] { return new zev::radio(QStringLiteral("px")); },
         "QRadioButton{spacing:4px;}"
         "QRadioButton::indicator:enabled:unchecked{image:url(:/gui/radio/unchecked.png);}"
         "QRadioButton::indicator:enabled:checked{image:url(:/gui/radio/checked.png);}"
         "QRadioButton::indicator:!enabled:unchecked{image:url(:/gui/radio/disabled_unchecked.png);}"
         "QRadioButton::indicator:!enabled:checked{image:url(:/gui/radio/disabled_checked.png);}" +
             tooltip},
        {"combo box", [] { return new zev::combobox; },
         "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb("
         "200,210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid "
         "rgb(99,99,99);selection-color:#000;}QComboBox "
         "QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,210,200);"
         "background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);selection-color:#000;color:rgb(198,213,210);}"
         "QComboBox QAbstractItemView::item{padding-left:0.5em;}QComboBox::drop-down{outline:0px;selection-"
         "background-color:rgb(200,210,200);border-width:0px;border-left:1px solid "
         "rgb(99,99,99);}QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}" +
             tooltip +
             "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; "
             "}QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); "
             "min-height: 20px;}QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: "
             "bottom; subcontrol-origin: margin;}QScrollBar::sub-line:vertical{background: black; height: 0px; "
             "subcontrol-position: top; subcontrol-origin: margin;}"},
        {"label", [] { return new zev::label(QStringLiteral("Blur:")); },
         "QLabel{background:transparent;}QToolTip{border:1px solid "
         "rgb(99,99,99);background-image:none;background:rgb(47,47,47);}"},
        {"line edit", [] { return new zev::lineedit(QStringLiteral("0")); },
         "zev--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid rgb(99,99,99);    "
         "selection-background-color:rgb(198,213,210);    selection-color: #000;}zev--lineedit:disabled{    border: "
         "1px solid rgb(75,75,75);    background: rgb(47,47,47);    color: rgb(100,100,100);}" +
             tooltip},
        {"panel", [] { return new zev::panel(new QWidget); },
         "#zev--panel {border-style:solid; border-width:3px; border-image:url(:/gui/panel/border.png) 3 stretch;}"},
        {"topless panel", [] { return new zev::panel(new QWidget, true); },
         "#zev--panel_topless {border-style:solid; border-width:3px; border-image:url(:/gui/panel/border_topless.png) 3 "
         "stretch;}"},
    };
    for (const sheet_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The widgets have no parent, so the test owns them and deletes each one before the next
        // row is built.
        std::unique_ptr<QWidget> widget(test.make());
        EXPECT_EQ(widget->styleSheet(), test.expected);
    }
}

// Style sheet type selectors match the meta-object's class name, with each :: written as --, so
// zev--lineedit in the sheet applies only while the class reports zev::lineedit. A class without
// its own Q_OBJECT would report its base's name here.
TEST(StyledWidgets, MetaObjectsCarryTheToolkitNames)
{
    zev::checkbox box;
    zev::radio choice;
    zev::combobox combo;
    zev::lineedit edit;
    zev::panel frame(new QWidget);
    EXPECT_STREQ(box.metaObject()->className(), "zev::checkbox");
    EXPECT_STREQ(choice.metaObject()->className(), "zev::radio");
    EXPECT_STREQ(combo.metaObject()->className(), "zev::combobox");
    EXPECT_STREQ(edit.metaObject()->className(), "zev::lineedit");
    EXPECT_STREQ(frame.metaObject()->className(), "zev::panel");
    // The third constructor argument sets the initial check state.
    zev::checkbox checked(QStringLiteral("x"), nullptr, true);
    EXPECT_TRUE(checked.isChecked());
}

// A panel nests three levels: the frame, an inner widget that carries the border, and the content.
// The border is selected by the inner widget's object name, so name and sheet have to change
// together.
TEST(StyledWidgets, PanelsFrameAnInnerWidget)
{
    for (bool topless : {false, true})
    {
        SCOPED_TRACE(topless ? "topless" : "framed");
        auto* content = new QLabel(QStringLiteral("content"));
        zev::panel frame(content, topless);
        QWidget* inner = content->parentWidget();
        // Stops the test here, because the next lines dereference the pointer.
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->objectName(), topless ? QStringLiteral("zev--panel_topless") : QStringLiteral("zev--panel"));
        EXPECT_EQ(inner->parentWidget(), &frame);
        // The inner margins equal the 3px border width, which keeps the content off the border
        // image. Topless drops only the top margin, giving 3, 0, 3, 3.
        EXPECT_EQ(inner->layout()->contentsMargins(), QMargins(3, topless ? 0 : 3, 3, 3));
        EXPECT_EQ(frame.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    }
}

// Compares three widgets in one scroll area: a combo box that ignores the wheel, one that reacts
// to it, and a label as the control.
TEST(StyledWidgets, AComboBoxThatIgnoresTheWheelLeavesTheScrollAreaAlone)
{
    QScrollArea area;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* ignoring = new zev::combobox(true);
    auto* turning = new zev::combobox(false);
    auto* plain = new QLabel(QStringLiteral("plain"));
    for (zev::combobox* combo : {ignoring, turning})
    {
        combo->addItems({"one", "two", "three"});
        column->addWidget(combo);
    }
    column->addWidget(plain);
    // 1000 pixels of content in an area 100 pixels high guarantee something to scroll.
    content->setFixedSize(150, 1000);
    area.setWidget(content);
    area.resize(200, 100);
    area.show();
    QScrollBar* scroll = area.verticalScrollBar();
    // With no scroll range the value would stay 0 whatever the combo box did, and the check below
    // would prove nothing.
    ASSERT_GT(scroll->maximum(), 0);

    // A delta of -120 is one notch downwards, which would normally select the next entry. This
    // event must neither change the index nor reach the scroll area, so it goes first, while the
    // scroll value is still 0.
    send_window_wheel(ignoring, -120);
    EXPECT_EQ(ignoring->currentIndex(), 0);
    EXPECT_EQ(scroll->value(), 0);
    send_window_wheel(turning, -120);
    EXPECT_EQ(turning->currentIndex(), 1);
    // Control step: the same event over a widget that does not handle the wheel scrolls the area,
    // so the zero above is not caused by the way the event is sent.
    send_window_wheel(plain, -120);
    EXPECT_GT(scroll->value(), 0) << "a wheel over a plain label does scroll";
}

// The releases arrive without a preceding press, and the signal still fires for each of them.
TEST(StyledWidgets, EveryReleaseOnAComboBoxEmitsClicked)
{
    zev::combobox combo;
    combo.addItems({"a", "b"});
    int clicks = 0;
    QObject::connect(&combo, &zev::combobox::clicked, [&] { ++clicks; });
    // sendEvent does not take ownership, so one event on the stack can be delivered twice.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&combo, &release);
    QApplication::sendEvent(&combo, &release);
    EXPECT_EQ(clicks, 2);
}

// The label has text as well as a paint function. Any glyph drawn by the label itself would leave
// a pixel of another colour, so the whole image is scanned.
TEST(StyledWidgets, ALabelWithAPaintFunctionShowsOnlyWhatItPaints)
{
    zev::label painted(QStringLiteral("MMMMMMMM"));
    painted.resize(60, 20);
    // The fill uses the widget's own rectangle, so it also covers the edges. Capturing by
    // reference is fine because the function is stored in the label it refers to.
    painted.paint_function = [&](QPainter& painter) { painter.fillRect(painted.rect(), QColor(200, 10, 10)); };
    const QImage picture = painted.grab().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixel(x, y), qRgb(200, 10, 10)) << x << ", " << y;
}

// The blue sheet on the parent cascades to its children, so this also shows that the edit's own
// rules win over an inherited background.
TEST(StyledWidgets, ADisabledLineEditIsDimmed)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background:rgb(0,0,255);"));
    auto* edit = new zev::lineedit(QStringLiteral("MMMM"), &window);
    edit->setGeometry(0, 0, 120, 24);
    edit->setEnabled(false);
    const QImage picture = edit->grab().toImage();
    // Row 12 is the middle of the 24 pixel height. Column 0 lies on the left border, and column
    // 118 is just inside the right border at 119, clear of the short text on the left.
    EXPECT_EQ(QColor(picture.pixel(0, 12)), QColor(75, 75, 75)) << "border";
    EXPECT_EQ(QColor(picture.pixel(118, 12)), QColor(47, 47, 47)) << "background";
    // Antialiasing blends most glyph edges with the background, so one pixel in the pure text
    // colour is enough.
    bool text_colour = false;
    for (int y = 0; y < picture.height() && !text_colour; ++y)
        for (int x = 0; x < picture.width() && !text_colour; ++x)
            text_colour = QColor(picture.pixel(x, y)) == QColor(100, 100, 100);
    EXPECT_TRUE(text_colour) << "the text shows in rgb(100,100,100)";

    // Enabling the same widget again must bring back the normal colours without setting a new
    // sheet.
    edit->setEnabled(true);
    const QImage enabled = edit->grab().toImage();
    EXPECT_EQ(QColor(enabled.pixel(0, 12)), QColor(99, 99, 99));
    EXPECT_EQ(QColor(enabled.pixel(118, 12)), QColor(38, 38, 38));
}

// QWidget::setStyle does not take ownership of a style, so making the style a child of the widget
// is what ties its lifetime to the widget.
TEST(StyledWidgets, DarkBarsGetAFusionStyleOwnedByTheWidget)
{
    QScrollArea area;
    zev::apply_dark_scrollbar_style(&area);
    const QList<QStyle*> area_styles = area.findChildren<QStyle*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children count, so a style belonging to a nested widget would not be mistaken
    // for this one. The assertion also protects the front() call below.
    ASSERT_EQ(area_styles.size(), 1);
    EXPECT_EQ(area_styles.front()->objectName().toLower(), QStringLiteral("fusion"));
    EXPECT_TRUE(area.verticalScrollBar()->styleSheet().startsWith(QStringLiteral("QScrollBar:vertical {")));
    EXPECT_TRUE(area.horizontalScrollBar()->styleSheet().contains(QStringLiteral("subcontrol-position: left;")));

    QProgressBar bar;
    zev::apply_dark_progressbar_style(&bar);
    EXPECT_EQ(bar.findChildren<QStyle*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(bar.styleSheet().contains(QStringLiteral("QProgressBar::chunk{    background-color: rgb(91,91,91);")));
}
}  // namespace
