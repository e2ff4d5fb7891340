#include "src/window/edit_mirrors.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>

#include "src/pipeline/editing_state.h"

void vel::mirror_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted)
{
    const auto write = [box, &editing, value, inverted] { editing.set_edit(value, box->isChecked() != inverted); };
    write();
    QObject::connect(box, &QAbstractButton::toggled, box, write);
}

void vel::mirror_text(QLineEdit* field, editing_state& editing, QString photo_edits::*value)
{
    const auto write = [field, &editing, value] { editing.set_edit(value, field->text()); };
    write();
    // A typed change is reported as edited before it is reported as changed:
    // a handler of either finds the new text here.
    QObject::connect(field, &QLineEdit::textEdited, field, write);
    QObject::connect(field, &QLineEdit::textChanged, field, write);
}

void vel::mirror_position(QAbstractSlider* slider, editing_state& editing, int photo_edits::*value)
{
    const auto write = [slider, &editing, value] { editing.set_edit(value, slider->value()); };
    write();
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, write);
}
