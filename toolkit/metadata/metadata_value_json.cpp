// The JSON forms of metadata values.
#include "toolkit/metadata/metadata_value.h"

#include <array>

#include <QJsonArray>

#include "toolkit/metadata/metadata_json_impl.h"

namespace zev
{
namespace
{
// Inherits from every lambda passed in and joins their call operators into one overload set, so
// std::visit can choose the lambda by the type of the held alternative.
template <class... Functions>
struct overloaded : Functions...
{
    using Functions::operator()...;
};
// Deduces the base types from the lambdas, which have no names that could be written out.
template <class... Functions>
overloaded(Functions...) -> overloaded<Functions...>;

// Four numbers or nothing: the shape of both colours and rectangles.
bool read_four_numbers(const QJsonValue& json, std::array<double, 4>& numbers)
{
    if (!json.isArray())
        return false;
    const QJsonArray array = json.toArray();
    if (array.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        // A failure here can leave the array partly filled: [1, 2, "x", 4] stops after two
        // numbers. Callers may use the numbers only after a true result.
        if (!array[i].isDouble())
            return false;
        numbers[i] = array[i].toDouble();
    }
    return true;
}
}  // namespace

QJsonValue metadata_value_to_json(const metadata_value& value)
{
    // Each alternative has a lambda of its own type, so a bool stays a JSON bool and is not
    // written as a number.
    return std::visit(overloaded{
                          [](std::monostate) { return QJsonValue(); },
                          [](bool v) { return QJsonValue(v); },
                          [](std::int32_t v) { return QJsonValue(v); },
                          [](double v) { return QJsonValue(v); },
                          [](const QString& v) { return QJsonValue(v); },
                          [](const QColor& v) {
                              // Opaque red gives [1, 0, 0, 1].
                              return QJsonValue(QJsonArray{v.redF(), v.greenF(), v.blueF(), v.alphaF()});
                          },
                          [](const QRect& v) {
                              // QRect's right and bottom are the last column and row inside it: a
                              // rectangle at 10,20 of width 30 and height 40 gives [10, 20, 39,
                              // 59], and the null rectangle gives [0, 0, -1, -1].
                              return QJsonValue(QJsonArray{v.left(), v.top(), v.right(), v.bottom()});
                          },
                      },
                      value);
}

metadata_value metadata_value_from_json(const QJsonValue& json, const metadata_type& type)
{
    std::array<double, 4> numbers{};
    // A case whose JSON does not fit breaks out to the unset value at the end; nothing is
    // converted between kinds, so the text "5" is no integer.
    switch (type)
    {
    case metadata_type::boolean:
        if (json.isBool())
            return json.toBool();
        break;
    case metadata_type::integer:
        if (json.isDouble())
            return metadata_impl::truncate_to_int32(json.toDouble());
        break;
    case metadata_type::decimal:
        if (json.isDouble())
            return json.toDouble();
        break;
    case metadata_type::string:
        if (json.isString())
            return json.toString();
        break;
    case metadata_type::color:
        if (read_four_numbers(json, numbers))
            return QColor::fromRgbF(numbers[0], numbers[1], numbers[2], numbers[3]);
        break;
    case metadata_type::rectangle:
        if (read_four_numbers(json, numbers))
        {
            using metadata_impl::truncate_to_int32;
            // The constructor from two corner points is the counterpart of the writer's inclusive
            // edges: [10, 20, 39, 59] gives width 30 and height 40 again. Passing the last two
            // numbers as a width and height would change the rectangle.
            return QRect(QPoint(truncate_to_int32(numbers[0]), truncate_to_int32(numbers[1])),
                         QPoint(truncate_to_int32(numbers[2]), truncate_to_int32(numbers[3])));
        }
        break;
    case metadata_type::invalid:
        break;
    }
    return {};
}
}  // namespace zev
