/*
 * Checks the dial and the text field tied to it: which values are taken, how they are shown and
 * what typing and dragging report. The two are linked both ways, by field.dial and
 * dial.set_text_field. A value given to the dial is checked against its accepted range, reported
 * through value_callback and written to the field; typed text goes back to the dial on Return,
 * Enter or loss of focus. The knob position, value(), counts thousandths, while accepted_value
 * holds the plain number.
 */
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "toolkit/widgets/dial.h"

namespace
{
struct decimals_case
{
    double maximum;
    int decimals;
    float value;
    QString shown;
};

TEST(Dial, TheTextFieldShowsDecimalsByTheSizeOfTheValue)
{
    // With decimals at 0 the size of the value decides: 2.5 gets two places, 25 one and 250 none.
    // With decimals at 2 the size no longer matters, so 100 shows as 100.00.
    const std::vector<decimals_case> cases = {
        {10, 0, 2.5f, "2.50"},
        {100, 0, 25, "25.0"},
        {1000, 0, 250, "250"},
        {180, 2, 100, "100.00"},
    };
    for (const decimals_case& test : cases)
    {
        SCOPED_TRACE(test.shown.toStdString());
        zev_dial dial(0, test.maximum, 0);
        dial.decimals = test.decimals;
        zev_dial_text field(0, test.maximum, QStringLiteral("%1"));
        field.dial = &dial;
        dial.set_text_field(&field);
        dial.set_value(test.value, true);
        EXPECT_EQ(field.text(), test.shown);
    }
    zev_dial degrees(-180, 180, 0);
    zev_dial_text field(-180, 180, QStringLiteral("%1°"));
    // No value is set here: attaching the field is enough to fill it with the dial's current
    // value.
    degrees.set_text_field(&field);
    EXPECT_EQ(field.text(), QStringLiteral("0.00°"));
}

TEST(Dial, AcceptsOnlyNewValuesInsideItsAcceptedRange)
{
    // The knob turns from 1 to 1000, but values from 0.1 to 10000 are accepted. For 5000 the knob
    // stands at 1000 * 1000 = 1000000 while callback and field get 5000.
    zev_dial scale(1, 1000, 100, 0.1f, 10000);
    zev_dial_text field(0.1, 10000, QStringLiteral("%1 %"));
    field.dial = &scale;
    scale.set_text_field(&field);
    std::vector<float> reports;
    scale.value_callback = [&](float value) { reports.push_back(value); };
    scale.set_value(5000, true);
    EXPECT_EQ(scale.value(), 1000000) << "the knob stops at its end";
    EXPECT_EQ(scale.accepted_value, 5000);
    EXPECT_EQ(field.text(), QStringLiteral("5000 %"));
    scale.set_value(5000, true);
    EXPECT_EQ(reports, std::vector<float>{5000}) << "the same value twice is taken once";

    // Without a wider accepted range 500 is refused: the knob stays at 50 * 1000 and nothing is
    // reported, though the field shows the number.
    zev_dial percent(0, 100, 50);
    zev_dial_text percent_field(0, 100, QStringLiteral("%1"));
    percent.set_text_field(&percent_field);
    int reported = 0;
    percent.value_callback = [&](float) { ++reported; };
    percent.set_value(500, true);
    EXPECT_EQ(percent.value(), 50000);
    EXPECT_EQ(percent.accepted_value, 50);
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(percent_field.text(), QStringLiteral("500")) << "only the field shows it";

    zev_dial first(-1000, 0, -999);
    EXPECT_EQ(first.previous_value, -999);
    EXPECT_NE(first.value(), -999000) << "-999 is never taken as the first value";
}

class DialField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dial = new zev_dial(0, 100, 10);
        field = new zev_dial_text(0, 100, QStringLiteral("%1"));
        other = new QLineEdit;
        // The window is the parent, so it deletes all three widgets.
        for (QWidget* widget : std::vector<QWidget*>{dial, field, other})
            widget->setParent(&window);
        field->move(0, 50);
        other->move(0, 80);
        field->dial = dial;
        dial->set_text_field(field);
        // Set after the dial is built with 10, so reports starts out empty.
        dial->value_callback = [this](float value) { reports.push_back(value); };
        window.show();
        // A widget has focus only in the active window, and the commit on focus loss depends on
        // it.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }

    QWidget window;
    zev_dial* dial = nullptr;
    zev_dial_text* field = nullptr;
    QLineEdit* other = nullptr;
    std::vector<float> reports;
};

TEST_F(DialField, StrayCharactersAreCleanedAndTheCursorKeepsItsIndex)
{
    // The validator stops letters at the keyboard; text can still arrive
    // otherwise, as here.
    field->setText(QStringLiteral("12x34"));
    field->setCursorPosition(3);
    // setText does not emit textEdited, so the signal is sent by hand. The cursor stays at index 3
    // though the x before it is gone: it moves from before the 3 to before the 4.
    emit field->textEdited(field->text());
    EXPECT_EQ(field->text(), QStringLiteral("1234"));
    EXPECT_EQ(field->cursorPosition(), 3);
    field->setText(QStringLiteral("1 5"));
    emit field->textEdited(field->text());
    EXPECT_EQ(field->text(), QStringLiteral("15"));
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), QStringLiteral("15"));
    EXPECT_TRUE(reports.empty()) << "nothing reaches the dial while typing";
    EXPECT_EQ(dial->accepted_value, 10);
}

TEST_F(DialField, ReturnAndFocusLossCommit)
{
    field->clear();
    QTest::keyClicks(field, QStringLiteral("42"));
    EXPECT_TRUE(reports.empty());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(reports, std::vector<float>{42});
    EXPECT_EQ(dial->value(), 42000);

    struct typed_case
    {
        QString typed;
        float committed;
    };
    // Comma and point both work as the decimal sign, and the text stays as typed until focus moves
    // to the other field.
    const std::vector<typed_case> typed = {{"12,5", 12.5f}, {"7.25", 7.25f}, {"0,75", 0.75f}, {"99", 99}};
    for (const typed_case& test : typed)
    {
        SCOPED_TRACE(test.typed.toStdString());
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, test.typed);
        EXPECT_EQ(field->text(), test.typed) << "the field takes what was typed";
        other->setFocus();
        EXPECT_EQ(reports.back(), test.committed);
    }
    EXPECT_EQ(field->text(), QStringLiteral("99.0"));

    field->setFocus();
    field->clear();
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(reports.back(), 10) << "an empty field returns the dial to its default";
    EXPECT_EQ(dial->accepted_value, 10);
}

TEST(DialMouse, ARightReleaseResetsAndADragReportsAtOnce)
{
    zev_dial dial(0, 100, 30);
    dial.show();
    std::vector<float> reports;
    dial.value_callback = [&](float value) { reports.push_back(value); };
    // The pointer goes from the lower left over the top to the upper right, which turns the knob
    // up past the middle.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 40), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dial, &press);
    const size_t after_press = reports.size();
    for (const QPointF& point : {QPointF(4, 10), QPointF(22, 2), QPointF(40, 10)})
    {
        QMouseEvent move(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dial, &move);
        EXPECT_FLOAT_EQ(reports.back(), dial.value() / 1000.0f) << "reported during the move";
    }
    EXPECT_GE(reports.size(), after_press + 3);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dial, &release);
    const float turned = dial.accepted_value;
    EXPECT_GT(turned, 50);

    QTest::mouseClick(&dial, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(dial.accepted_value, 30);
    EXPECT_EQ(reports.back(), 30);
    EXPECT_EQ(dial.value(), 30000);
}

TEST(DialPaint, DrawsTheFrameOfItsPosition)
{
    // Both images need the same format, as the comparison is of exact pixels.
    const QImage strip = QImage(":/gui/poti/gui.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (double value : {0.0, 50.0, 100.0})
    {
        zev_dial dial(0, 100, value);
        QImage picture(dial.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        dial.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        // Frames 0 to 60 span the range: 50 gives frame 30, cut from the strip at y = 69 * 30 + 12
        // = 2082.
        const int frame = static_cast<int>(value / 100 * 60);
        EXPECT_EQ(picture, strip.copy(13, 69 * frame + 12, 44, 46)) << value;
    }
    // Minimum and maximum are equal, so the position within the range cannot be worked out by
    // division.
    zev_dial still(5, 5, 5);
    QImage picture(still.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    still.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(picture, strip.copy(13, 12, 44, 46)) << "a range without width shows frame 0";
}
}  // namespace
