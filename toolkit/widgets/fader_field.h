// A fader and the number field beside it. The fader shows its value in the
// field through its own value callback; this is the other way: a number
// typed into the field reaches the fader when the user presses Enter or
// leaves the field, as a finished move of the fader.
#pragma once

#include <functional>

class QLineEdit;

namespace zev
{
class fader;

// On Return, Enter or focus loss with a number the field accepts, sets the
// fader to to_fader(number) (the number itself without a conversion) with
// notification and, when that moved it, runs its left-release callback: the
// work a let-go slider starts (a recomposition) runs for a typed value too.
// The fader's value callback then shows the value it took in the field.
void link_field_to_fader(QLineEdit* field, fader* fader, std::function<float(double typed)> to_fader = {});
}  // namespace zev
