#include "src/window/edit_mirrors.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>

#include "src/pipeline/editing_state.h"

void vel::show_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted)
{
    QObject::connect(&editing, &editing_state::edits_changed, box, [box, &editing, value, inverted] {
        const bool ticked = editing.edits().*value != inverted;
        if (box->isChecked() != ticked)
            box->setChecked(ticked);
    });
}

void vel::show_position(QAbstractSlider* slider, editing_state& editing, int photo_edits::*value)
{
    QObject::connect(&editing, &editing_state::edits_changed, slider, [slider, &editing, value] {
        if (slider->value() != editing.edits().*value)
            slider->setValue(editing.edits().*value);
    });
}

void vel::show_text(QLineEdit* field, editing_state& editing, QString photo_edits::*value)
{
    QObject::connect(&editing, &editing_state::edits_changed, field, [field, &editing, value] {
        const QString& text = editing.edits().*value;
        if (field->text() != text)
            field->setText(text);
    });
}

void vel::bind_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted)
{
    box->setChecked(editing.edits().*value != inverted);
    show_tick(box, editing, value, inverted);
    QObject::connect(box, &QAbstractButton::clicked, box,
                     [&editing, value, inverted](bool checked) { editing.set_edit(value, checked != inverted); });
}
