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
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/lineedit.h"

namespace
{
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
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    }
};

TEST_F(PanelFieldKeys, EnterAndEscapeGiveTheStepKeysBack)
{
    int steps = 0;
    QObject::connect(window->photo.b_photo_next, &QAbstractButton::clicked, [&steps] { ++steps; });
    const std::vector<QLineEdit*> fields = typed_fields();
    // The save panel's size, padding and margin fields are among them.
    for (QLineEdit* named : std::initializer_list<QLineEdit*>{window->saving.le_output_size_x, window->saving.le_output_size_y,
                             window->saving.le_output_size_border, window->background.le_background_blur,
                             window->mask.le_stain_remover})
        EXPECT_NE(std::find(fields.begin(), fields.end(), named), fields.end()) << named->objectName().toStdString();

    for (const Qt::Key ending : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        for (std::size_t index = 0; index < fields.size(); ++index)
        {
            QLineEdit* const field = fields[index];
            SCOPED_TRACE("field " + std::to_string(index) + " (" + field->toolTip().left(40).toStdString() +
                         "), key " + QKeySequence(ending).toString().toStdString());
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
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
            EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window->viewing.view_main));
            press(Qt::Key_Right, Qt::ControlModifier);
            EXPECT_EQ(steps, 1) << "the step key works again";
            steps = 0;
        }
}
}  // namespace
