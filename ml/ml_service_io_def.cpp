/*
 * Turns a service's JSON description of a network into an MLServiceIODef, checking the sizes on
 * the way. fromJson reads the input side first, because a mask output takes over the input's size.
 * An unusable size ends the reading without a value, while an unknown type is logged and leaves
 * that side at its defaults, width and height -1.
 */
#include "ml/ml_service_io_def.h"

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonValue>

#include "toolkit/core/log_excerpt.h"

namespace
{
QJsonObject member_object(const QJsonObject& object, const QString& key)
{
    return object.value(key).toObject();
}

// A whole number inside the 32-bit range; anything else reads as 0.
qint32 whole_number(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) ||
        number < double(std::numeric_limits<qint32>::min()) || number > double(std::numeric_limits<qint32>::max()))
        return 0;
    return static_cast<qint32>(number);
}

// Width and height are written only on success, so a refused size leaves the caller's values as
// they were.
bool read_size(const QLoggingCategory& category, const QJsonValue& member, const QString& name, const char* label,
               qint32& width, qint32& height)
{
    // A missing member or one of another kind becomes an empty array and fails the count test.
    const QJsonArray array = member.toArray();
    if (array.size() != 2 || !array.at(0).isDouble() || !array.at(1).isDouble())
    {
        qCCritical(category, "Invalid %s for %s: Must contain two numbers.", qUtf8Printable(name), label);
        return false;
    }
    const qint32 first = whole_number(array.at(0));
    const qint32 second = whole_number(array.at(1));
    // [1024, 1024] passes and [512, 256] fails as unequal. [512.5, 512.5] becomes 0 and 0, which
    // are equal, so the test for a positive value is what refuses it.
    if (first != second || first <= 0)
    {
        qCCritical(category, "Invalid %s for %s: Values must be equal and > 0.", qUtf8Printable(name), label);
        return false;
    }
    width = first;
    height = second;
    return true;
}
}  // namespace

std::optional<MLServiceIODef> MLServiceIODef::fromJson(const QLoggingCategory& category, const QJsonObject& object,
                                                       const QString& name, const QString& input_key,
                                                       const QString& output_key)
{
    // A missing member reads as an empty object, so its type is an empty text and takes the
    // warning branch instead of failing.
    const QJsonObject input = member_object(object, input_key);
    const QJsonObject output = member_object(object, output_key);
    MLServiceIODef definition;

    const QString image_type = input.value("image_type").toString();
    if (image_type == QLatin1String("image_rgb"))
    {
        definition.input.image_type = ml_service_input_def::image_type_rgb;
        if (!read_size(category, input.value("image_size"), name, "input image_size", definition.input.width,
                       definition.input.height))
            return std::nullopt;
    }
    else
    {
        qCWarning(category, "Order code %s has image_type=%s. Assuming no image.", qUtf8Printable(name),
                  qUtf8Printable(zev::log_excerpt(image_type, 64)));
    }

    definition.input.parameters = input.value("parameters").toObject().toVariantMap();

    // Stored before it is checked, so that an unsupported type can still be read from the
    // definition.
    definition.output.output_type = output.value("output_type").toString();
    if (definition.output.output_type == QLatin1String("segmentation_result") ||
        definition.output.output_type == QLatin1String("generated_mask_result"))
    {
        definition.output.image_type = ml_service_output_def::image_type_mask;
        // The services give one size for both sides: the output is as large as
        // the input, whose size is already read when the input is an image.
        if (definition.input.image_type == ml_service_input_def::image_type_rgb)
        {
            definition.output.width = definition.input.width;
            definition.output.height = definition.input.height;
        }
        else if (!read_size(category, input.value("image_size"), name, "output image_size", definition.output.width,
                            definition.output.height))
            return std::nullopt;
    }
    else
    {
        qCWarning(category, "Order code %s has output_type=%s. Ignoring.", qUtf8Printable(name),
                  qUtf8Printable(zev::log_excerpt(definition.output.output_type, 64)));
    }
    return definition;
}
