#include "src/pipeline/output_controls.h"

#include <algorithm>

namespace vel
{
namespace
{
int truncated_border(double value)
{
    // A typed negative number asks for no border; huge values stay in int range.
    if (!(value > 0))
        return 0;
    return value >= 1e9 ? 1000000000 : static_cast<int>(value);
}

// A field's number in pixels: its whole number, no border for any other.
int pixels(const typed_number& field)
{
    return std::max(0, field.whole().value_or(0));
}

double number(const typed_number& field)
{
    return field.number().value_or(0.0);
}
}  // namespace

bool specific_size_given(const output_controls& controls)
{
    return controls.output_width.whole().value_or(0) > 0 && controls.output_height.whole().value_or(0) > 0;
}

bool padding_too_big(const output_controls& controls)
{
    const int border = controls.padding.whole().value_or(0);
    const int width = controls.output_width.whole().value_or(0);
    const int height = controls.output_height.whole().value_or(0);
    // Counted wide: twice a border beyond half of int's range must not wrap
    // to a negative that passes.
    return 2 * static_cast<long long>(border) >= std::min(width, height);
}

int output_parameters(const output_controls& controls, QRect subject)
{
    const double width = static_cast<double>(subject.right()) - subject.left() + 1;
    const double height = static_cast<double>(subject.bottom()) - subject.top() + 1;
    const double larger = std::max(width, height);
    switch (controls.size_mode)
    {
    case output_size_mode::specific:
    {
        if (controls.padding_in_pixels)
            return pixels(controls.padding);
        const double percent = number(controls.padding);
        if (!specific_size_given(controls))
            return truncated_border(larger * percent / 100);
        const double target_width = number(controls.output_width);
        const double target_height = number(controls.output_height);
        // A null box has no ratio of its own: it follows the target's.
        const bool wider = height > 0 && width / height > target_width / target_height;
        return truncated_border((wider ? target_width : target_height) * percent / 100);
    }
    case output_size_mode::keep_subject:
        if (controls.margin_in_pixels)
            return pixels(controls.margin);
        return truncated_border(larger * number(controls.margin) / 100);
    default:
        return 0;
    }
}
}  // namespace vel
