#include "src/pipeline/output_controls.h"

#include <algorithm>

#include "src/pipeline/pipeline_controls.h"
#include "toolkit/core/number_text.h"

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

double number(const QString& text)
{
    return zev::read_field_number(text).value_or(0.0);
}
}  // namespace

bool specific_size_given(const output_controls& controls)
{
    return whole_number(controls.output_width) > 0 && whole_number(controls.output_height) > 0;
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
            return std::max(0, whole_number(controls.padding));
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
            return std::max(0, whole_number(controls.margin));
        return truncated_border(larger * number(controls.margin) / 100);
    default:
        return 0;
    }
}
}  // namespace vel
