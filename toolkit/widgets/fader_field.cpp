/*
 * Passes a number typed into a line edit on to a fader when editing finishes.
 */
#include "toolkit/widgets/fader_field.h"

#include <QLineEdit>
#include <QPointer>

#include "toolkit/core/number_text.h"
#include "toolkit/widgets/fader.h"

void zev::link_field_to_fader(QLineEdit* field, fader* fader, std::function<float(double typed)> to_fader)
{
    QPointer<zev::fader> target = fader;
    QObject::connect(field, &QLineEdit::editingFinished, fader, [field, target, to_fader = std::move(to_fader)] {
        const std::optional<double> typed = read_field_number(field->text());
        if (!typed || target == nullptr)
            return;
        const float value = to_fader ? to_fader(*typed) : static_cast<float>(*typed);
        // Comparing slider positions shows whether the fader moved: on a linear one standing at 2,
        // typing 2.7 cuts to 2 and skips the release callback.
        const int before = target->value();
        target->set_value(value, true);
        if (target->value() != before && target->left_release_callback)
            target->left_release_callback(target->get_value());
    });
}
