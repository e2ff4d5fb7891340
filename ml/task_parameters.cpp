/*
 * Turns loosely typed map entries into checked tuning values in two stages. typed_parameter looks
 * up the key and yields either a variant of exactly the type asked for or an invalid one. The
 * three readers on top of it replace an invalid variant with the fallback silently, while a number
 * outside its limits is replaced with a warning.
 */
#include "ml/task_parameters.h"

#include <cmath>
#include <limits>
#include <optional>

#include <QtGlobal>

namespace
{
// The number a variant holds, if it holds one.
std::optional<double> number_of(const QVariant& value)
{
    switch (value.userType())
    {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Float:
        case QMetaType::Double:
            return value.toDouble();
        default:
            return std::nullopt;
    }
}

void warn_out_of_range(const QString& key, double value, double minimum, double maximum, double fallback)
{
    qWarning("Network parameter %s = %g lies outside %g to %g; using %g instead.", qUtf8Printable(key), value, minimum,
             maximum, fallback);
}
}  // namespace

QVariant typed_parameter(const QVariantMap& parameters, const QString& key, QMetaType::Type type)
{
    const auto found = parameters.constFind(key);
    if (found == parameters.constEnd())
        return {};
    const QVariant& value = *found;
    if (type == QMetaType::Bool)
        return value.userType() == QMetaType::Bool ? value : QVariant();

    const std::optional<double> number = number_of(value);
    // NaN must stop here: it compares false with both limits, so the range checks of the readers
    // would let it through.
    if (!number || !std::isfinite(*number))
        return {};
    if (type == QMetaType::Double)
        return QVariant(*number);
    if (type == QMetaType::Int)
    {
        // The range is tested before the cast because converting a double that int cannot hold is
        // undefined. So 3.0 gives 3, while 3.5 and 2147483648.0 give an invalid variant.
        if (*number != std::floor(*number) || *number < double(std::numeric_limits<int>::min()) ||
            *number > double(std::numeric_limits<int>::max()))
            return {};
        return QVariant(int(*number));
    }
    return {};
}

int int_parameter(const QVariantMap& parameters, const QString& key, int fallback, int minimum, int maximum)
{
    const QVariant value = typed_parameter(parameters, key, QMetaType::Int);
    if (!value.isValid())
        return fallback;
    const int number = value.toInt();
    // Both limits are allowed values. The fallback itself is not checked against them.
    if (number < minimum || number > maximum)
    {
        warn_out_of_range(key, number, minimum, maximum, fallback);
        return fallback;
    }
    return number;
}

double double_parameter(const QVariantMap& parameters, const QString& key, double fallback, double minimum,
                        double maximum)
{
    const QVariant value = typed_parameter(parameters, key, QMetaType::Double);
    if (!value.isValid())
        return fallback;
    const double number = value.toDouble();
    if (number < minimum || number > maximum)
    {
        warn_out_of_range(key, number, minimum, maximum, fallback);
        return fallback;
    }
    return number;
}

bool bool_parameter(const QVariantMap& parameters, const QString& key, bool fallback)
{
    const QVariant value = typed_parameter(parameters, key, QMetaType::Bool);
    return value.isValid() ? value.toBool() : fallback;
}
