/*
 * Ties widgets to members of the photo's edit values, each picked by a member pointer. All listen
 * to the one edits_changed signal, so each handler rereads its own member and sets the widget only
 * where it differs. Bound fields and ticks also write back, from signals that setText and
 * setChecked do not raise, so showing a value never writes it again.
 */
#include "src/window/edit_mirrors.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>

#include "src/pipeline/editing_state.h"
#include "toolkit/core/number_text.h"
#include "toolkit/widgets/fader.h"

void vel::show_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted)
{
    // With the box as context the connection ends with it; nothing is shown before the first
    // edits_changed.
    QObject::connect(&editing, &editing_state::edits_changed, box, [box, &editing, value, inverted] {
        // The inequality flips the value when inverted: a held false gives false != true, a ticked
        // box.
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

namespace
{
// What a field's text holds, for each kind of number field, and the text
// that shows a number held.
std::optional<int> held_by(const QString& text, const std::optional<int>*)
{
    return zev::read_field_whole_number(text);
}

QString text_of(const std::optional<int>& number)
{
    return number ? QString::number(*number) : QString();
}

vel::typed_number held_by(const QString& text, const vel::typed_number*)
{
    return vel::typed_number(text);
}

QString text_of(const vel::typed_number& number)
{
    return number.text();
}

template <typename T>
void bind_number_field(QLineEdit* field, vel::editing_state& editing, T vel::photo_edits::*value)
{
    const auto show = [field, &editing, value] {
        const T& held = editing.edits().*value;
        // Compares what the texts read as: with 7 held, "007" stays as typed.
        if (held_by(field->text(), &held) != held)
            field->setText(text_of(held));
    };
    // The signal tells only of later changes, so the value held now is shown first.
    show();
    QObject::connect(&editing, &vel::editing_state::edits_changed, field, show);
    QObject::connect(field, &QLineEdit::textEdited, field, [&editing, value](const QString& text) {
        // The null pointer only picks the held_by overload by its type; it is never read.
        editing.set_edit(value, held_by(text, static_cast<const T*>(nullptr)));
    });
}
}  // namespace

void vel::bind_field(QLineEdit* field, editing_state& editing, std::optional<int> photo_edits::*value)
{
    bind_number_field(field, editing, value);
}

void vel::bind_field(QLineEdit* field, editing_state& editing, typed_number photo_edits::*value)
{
    bind_number_field(field, editing, value);
}

void vel::bind_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted)
{
    box->setChecked(editing.edits().*value != inverted);
    show_tick(box, editing, value, inverted);
    // The box has already toggled when clicked comes: ticked and inverted writes true != true, so
    // false.
    QObject::connect(box, &QAbstractButton::clicked, box,
                     [&editing, value, inverted](bool checked) { editing.set_edit(value, checked != inverted); });
}
