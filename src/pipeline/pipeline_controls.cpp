#include "src/pipeline/pipeline_controls.h"

#include <QString>

#include "toolkit/core/number_text.h"

namespace vel
{
int whole_number(const QString& text)
{
    return zev::read_field_whole_number(text).value_or(0);
}

float decimal_number(const QString& text)
{
    return static_cast<float>(zev::read_field_number(text).value_or(0.0));
}
}  // namespace vel
