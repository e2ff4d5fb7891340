/*
 * Moves one metadata field between its typed value, loosely typed QVariants and JSON objects. Both
 * ways of filling in a value go by the field's type, so the type has to be known first: set_value
 * switches on it, and from_json reads it before the value. Reading is lenient: a key that is
 * missing or of the wrong kind leaves the default in place. The list class builds its merge on
 * from_json and same_definition.
 */
#include "toolkit/metadata/metadata_spec.h"

#include <cmath>
#include <limits>

#include <QJsonArray>

#include "toolkit/metadata/metadata_json_impl.h"

namespace zev
{
namespace
{
// Gives the Qt type id that can_convert asks QVariant about. Type numbers without an enumerator
// pass through the switch and end at UnknownType, like invalid.
int qt_type_of(metadata_type type)
{
    switch (type)
    {
    case metadata_type::boolean:
        return QMetaType::Bool;
    case metadata_type::integer:
        return QMetaType::Int;
    case metadata_type::decimal:
        return QMetaType::Double;
    case metadata_type::string:
        return QMetaType::QString;
    case metadata_type::color:
        return QMetaType::QColor;
    case metadata_type::rectangle:
        return QMetaType::QRect;
    case metadata_type::invalid:
        break;
    }
    return QMetaType::UnknownType;
}

QColor color_of(const QVariant& variant)
{
    if (variant.userType() == QMetaType::QColor)
        return variant.value<QColor>();
    // convert changes the variant in place, so it works on a copy and the caller's variant stays
    // as it was. A text such as "#ff0000" becomes red; a text that names no colour ends in the
    // invalid QColor below.
    QVariant converted = variant;
    if (converted.convert(QMetaType::QColor))
        return converted.value<QColor>();
    return QColor();
}

// QVariant's own conversion, except that a number outside the 32-bit range
// clamps: Qt's own cast of such a number overflows, and the numbers come
// from outside (an image's JSON comment).
std::int32_t integer_of(const QVariant& variant)
{
    double number = 0;
    // The listed kinds are range-checked as a double first. Other kinds, such as a text or a bool,
    // go straight to toInt, which gives 0 for a text like "abc".
    switch (variant.userType())
    {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::UInt:
        number = variant.toDouble();
        break;
    case QMetaType::QJsonValue:
        // A JSON value that is no number gives 0 here, passes the range check and is left to
        // toInt.
        number = variant.toJsonValue().toDouble();
        break;
    default:
        return variant.toInt();
    }
    // NaN gives 0 there.
    if (std::isnan(number) || number >= std::numeric_limits<std::int32_t>::max() ||
        number <= std::numeric_limits<std::int32_t>::min())
        return metadata_impl::truncate_to_int32(number);
    // Within the range the result is Qt's own, so a fraction follows Qt's rule here and not the
    // truncation that from_json applies.
    return variant.toInt();
}

// The target must already hold its default, since it is written only for a real JSON bool. A
// missing key reads as undefined and fails isBool; the number 1 and the text "true" are not taken
// either.
void read_bool(const QJsonObject& object, const char* key, bool& target)
{
    const QJsonValue json = object.value(QLatin1String(key));
    if (json.isBool())
        target = json.toBool();
}

// Works like read_bool for texts: an empty text is a text and replaces the default, while null or
// a number does not.
void read_string(const QJsonObject& object, const char* key, QString& target)
{
    const QJsonValue json = object.value(QLatin1String(key));
    if (json.isString())
        target = json.toString();
}

// A whole number within the 32-bit range; anything else keeps the default,
// as QJsonValue::toInt would, but without its overflowing cast.
void read_type(const QJsonObject& object, metadata_type& target)
{
    const QJsonValue json = object.value(QLatin1String("type"));
    if (!json.isDouble())
        return;
    const double number = json.toDouble();
    if (std::trunc(number) != number)
        return;
    // The clamp makes the cast defined, and the comparison below then drops what was clamped:
    // 4294967298 becomes 2147483647, which differs, so the default stays. A whole number such as 7
    // is stored although it names no type.
    const std::int32_t whole = metadata_impl::truncate_to_int32(number);
    if (whole == number)
        target = static_cast<metadata_type>(whole);
}
}  // namespace

// The value starts unset even for a valid type, and the flags keep the defaults of the class.
metadata_spec::metadata_spec(QString display_name, QString code, metadata_type type)
    : display_name(std::move(display_name)), code(std::move(code)), type(type)
{
}

bool metadata_spec::can_convert(const QVariant& variant) const
{
    if (!variant.isValid() || !is_valid_metadata_type(type))
        return false;
    // canConvert judges the pair of types and not the content: a text "abc" counts as convertible
    // to an integer, and set_value then stores 0.
    return variant.canConvert(qt_type_of(type));
}

void metadata_spec::set_value(const QVariant& variant)
{
    if (!variant.isValid())
        return;
    // Each case assigns the C++ type whose index in metadata_value equals the type number, so
    // metadata_type_of(value) agrees with type afterwards. A conversion that fails stores Qt's
    // fallback, such as 0 or an invalid colour, and does not keep the old value.
    switch (type)
    {
    case metadata_type::boolean:
        value = variant.toBool();
        break;
    case metadata_type::integer:
        value = integer_of(variant);
        break;
    case metadata_type::decimal:
        value = variant.toDouble();
        break;
    case metadata_type::string:
        value = variant.toString();
        break;
    case metadata_type::color:
        value = color_of(variant);
        break;
    case metadata_type::rectangle:
        value = variant.toRect();
        break;
    case metadata_type::invalid:
        break;
    }
}

QJsonObject metadata_spec::to_json(bool with_value) const
{
    QJsonValue json_value;
    if (with_value)
    {
        // An unset boolean or text is written as false or "", while other unset types are written
        // as null. Read back, such a field therefore holds a value, and
        // metadata_spec_list::from_json lets it replace the field at its position instead of
        // keeping that one.
        if (std::holds_alternative<std::monostate>(value) && type == metadata_type::boolean)
            json_value = false;
        else if (std::holds_alternative<std::monostate>(value) && type == metadata_type::string)
            json_value = QString();
        else
            json_value = metadata_value_to_json(value);
    }
    // The keys and the numeric form of the type must stay in step with from_json, which looks up
    // the same names.
    return QJsonObject{
        {QStringLiteral("display_name"), display_name},
        {QStringLiteral("code"), code},
        {QStringLiteral("required"), required},
        {QStringLiteral("read_only"), read_only},
        {QStringLiteral("auto_reset"), auto_reset},
        {QStringLiteral("type"), static_cast<int>(type)},
        {QStringLiteral("value"), json_value},
        {QStringLiteral("use_predefined_values"), use_predefined_values},
        {QStringLiteral("predefined_values"), QJsonArray::fromStringList(predefined_values)},
    };
}

metadata_spec metadata_spec::from_json(const QJsonObject& object)
{
    metadata_spec spec;
    read_string(object, "display_name", spec.display_name);
    read_string(object, "code", spec.code);
    read_bool(object, "required", spec.required);
    read_bool(object, "read_only", spec.read_only);
    read_bool(object, "auto_reset", spec.auto_reset);
    read_type(object, spec.type);
    // Must follow read_type, because the type decides how the JSON is read: with type integer 3.9
    // gives 3, and with type string it gives unset. Before read_type the type would still be
    // invalid and every value would be lost.
    spec.value = metadata_value_from_json(object.value(QLatin1String("value")), spec.type);
    read_bool(object, "use_predefined_values", spec.use_predefined_values);
    const QJsonValue predefined = object.value(QLatin1String("predefined_values"));
    if (predefined.isArray())
    {
        // toString of a non-string element is the empty text.
        for (const QJsonValue& element : predefined.toArray())
            spec.predefined_values.append(element.toString());
    }
    return spec;
}

// auto_reset and the predefined values take no part, so two fields that differ only in those count
// as the same definition.
bool metadata_spec::same_definition(const metadata_spec& other) const
{
    return display_name == other.display_name && code == other.code && required == other.required &&
           read_only == other.read_only && type == other.type;
}

// Values are equal only when they hold the same alternative; two unset values are equal, and a NaN
// decimal equals nothing, not even itself.
bool metadata_spec::operator==(const metadata_spec& other) const
{
    return same_definition(other) && value == other.value;
}
}  // namespace zev
