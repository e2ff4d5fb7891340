#include "src/pipeline/pipeline_controls.h"

#include <QString>

namespace vel
{
int whole_number(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

float decimal_number(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    return ok ? value : 0.0f;
}
}  // namespace vel
