// The side panels' text fields and the window's keys: a field keeps
// Ctrl+Left/Right for its cursor while it has the keyboard, and Enter or Esc
// hands the keyboard back to the main view, where the step keys work again.
#include <algorithm>
#include <initializer_list>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "src/views/zev_graphics_view.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/x11_child.h"
#include "tests/support/x11_keys.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/lineedit.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
// Set in the run of the test under Xvfb.
const char field_keys_x11_variable[] = "VELTRIM_FIELD_KEYS_X11_CHILD";

class PanelFieldKeys : public PanelTest
{
protected:
    // Every field of the side panels a user can type into.
    std::vector<QLineEdit*> typed_fields() const
    {
        std::vector<QLineEdit*> fields;
        for (QLineEdit* field : window->findChildren<QLineEdit*>())
            if (field->isVisibleTo(window.get()) && field->isEnabled() && !field->isReadOnly() &&
                qobject_cast<QComboBox*>(field->parentWidget()) == nullptr)
                fields.push_back(field);
        return fields;
    }
    // A key as the keyboard gives it: to whichever widget has the focus.
    // Run again under Xvfb, the key is pressed on the X server's keyboard.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (!x11_child::is_child(field_keys_x11_variable))
        {
            QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
            return;
        }
        const char* name = key == Qt::Key_Left     ? "Left"
                           : key == Qt::Key_Right  ? "Right"
                           : key == Qt::Key_Return ? "Return"
                           : key == Qt::Key_Enter  ? "KP_Enter"
                                                   : "Escape";
        ASSERT_TRUE(key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Return || key == Qt::Key_Enter ||
                    key == Qt::Key_Escape);
        ASSERT_TRUE(x11_keys::press(QString(modifiers & Qt::ControlModifier ? "ctrl+" : "") + name));
    }
};

TEST_F(PanelFieldKeys, EnterAndEscapeGiveTheStepKeysBack)
{
    int steps = 0;
    QObject::connect(&widgets_of(vel::rooms(*window).photo).b_photo_next(), &QAbstractButton::clicked,
                     [&steps] { ++steps; });
    std::vector<QLineEdit*> fields = typed_fields();
    // The save panel's size, padding and margin fields are among them.
    const std::initializer_list<QLineEdit*> named_fields{&widgets_of(vel::rooms(*window).saving).le_output_size_x(),
                                                         &widgets_of(vel::rooms(*window).saving).le_output_size_y(),
                                                         &widgets_of(vel::rooms(*window).saving).le_output_size_border(),
                                                         &widgets_of(vel::rooms(*window).background).le_background_blur(),
                                                         &widgets_of(vel::rooms(*window).mask).le_stain_remover()};
    for (QLineEdit* const& named : named_fields)
        EXPECT_NE(std::find(fields.begin(), fields.end(), named), fields.end())
            << "named field " << &named - named_fields.begin();
    // Keys through the X server take their time: the named fields there.
    if (x11_child::is_child(field_keys_x11_variable))
        fields.assign(named_fields.begin(), named_fields.end());

    for (const Qt::Key ending : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        for (std::size_t index = 0; index < fields.size(); ++index)
        {
            QLineEdit* const field = fields[index];
            SCOPED_TRACE("field " + std::to_string(index) + " (" + field->toolTip().left(40).toStdString() +
                         "), key " + QKeySequence(ending).toString().toStdString());
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            if (x11_child::is_child(field_keys_x11_variable))
            {
                ASSERT_TRUE(x11_keys::wait_for_keyboard(window->winId()));
            }
            QTest::mouseClick(field, Qt::LeftButton);
            ASSERT_TRUE(field->hasFocus());
            field->setText(QStringLiteral("12"));
            field->setCursorPosition(2);

            // The field's own cursor takes Ctrl+Left; no step.
            press(Qt::Key_Left, Qt::ControlModifier);
            EXPECT_EQ(field->cursorPosition(), 0);
            press(Qt::Key_Right, Qt::ControlModifier);
            EXPECT_EQ(steps, 0);
            EXPECT_TRUE(field->hasFocus());

            press(ending, ending == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_FALSE(field->hasFocus());
            EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(vel::rooms(*window).viewing.view_main));
            press(Qt::Key_Right, Qt::ControlModifier);
            EXPECT_EQ(steps, 1) << "the step key works again";
            steps = 0;
        }
}

// The same keys pressed on the keyboard of a real X server, the window on
// the xcb platform.
TEST(PanelFieldKeysOnX11, EnterAndEscapeGiveTheStepKeysBack)
{
    const x11_child::verdict verdict = x11_child::run(
        field_keys_x11_variable, QStringLiteral("PanelFieldKeys.EnterAndEscapeGiveTheStepKeysBack"), QStringLiteral("1600x1000"), 240);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}
}  // namespace
