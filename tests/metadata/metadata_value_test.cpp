/*
 * Checks how typed metadata values are named, given defaults, read from JSON, written back and
 * turned into text. The tests run tables of rows through free functions that share one variant,
 * metadata_value, and the metadata_type number that says which alternative it holds. JSON carries
 * no type, so the reader is told which one to expect and answers with the empty value when the
 * JSON does not fit. The round trip joins writer and reader, and the text tests pin the exact
 * output.
 */
#include "toolkit/metadata/metadata_value.h"

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zev
{
namespace
{
// Text that does not parse yields an undefined value, not an error, because at(0) then looks into
// an empty array.
QJsonValue parse(const char* json)
{
    // Wrapped in an array so that scalars parse too.
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

TEST(MetadataType, NamesCoverEveryNumber)
{
    struct row
    {
        int number;
        const char* name;
        const char* display_name;
    };
    // Integer and decimal share the display name "Number", so a type cannot be told from its
    // display name. The numbers 7 and -1 lie just outside 0 to 6 and must be named like 0.
    const row rows[] = {
        {0, "invalid", "Not Set"},  {1, "boolean", "Boolean"}, {2, "integer", "Number"},
        {3, "decimal", "Number"},   {4, "string", "String"},   {5, "color", "Color"},
        {6, "rectangle", "Rectangle"}, {7, "invalid", "Not Set"}, {-1, "invalid", "Not Set"},
    };
    for (const row& r : rows)
    {
        const auto type = static_cast<metadata_type>(r.number);
        EXPECT_STREQ(metadata_type_name(type), r.name) << r.number;
        EXPECT_EQ(metadata_type_display_name(type), QString::fromLatin1(r.display_name)) << r.number;
    }
}

TEST(MetadataValue, DefaultsMatchTheirTypes)
{
    EXPECT_EQ(default_metadata_value(metadata_type::boolean), metadata_value(false));
    EXPECT_EQ(default_metadata_value(metadata_type::integer), metadata_value(0));
    EXPECT_EQ(default_metadata_value(metadata_type::decimal), metadata_value(0.0));
    EXPECT_EQ(default_metadata_value(metadata_type::string), metadata_value(QString()));
    // std::get throws if the default holds another alternative, so this checks the alternative as
    // well as the invalid colour.
    EXPECT_FALSE(std::get<QColor>(default_metadata_value(metadata_type::color)).isValid());
    const QRect null_rectangle = std::get<QRect>(default_metadata_value(metadata_type::rectangle));
    // These corners are what QRect() holds: the width is right - left + 1, here -1 - 0 + 1 = 0.
    EXPECT_EQ(null_rectangle, QRect(QPoint(0, 0), QPoint(-1, -1)));
    // A number outside the enum gives index 0, the alternative a default-constructed value holds.
    EXPECT_EQ(default_metadata_value(static_cast<metadata_type>(9)).index(), 0u);
    for (int number = 0; number <= 6; ++number)
    {
        const auto type = static_cast<metadata_type>(number);
        EXPECT_EQ(metadata_type_of(default_metadata_value(type)), type);
    }
}

TEST(MetadataValue, ReadsJsonByTypeOnly)
{
    struct row
    {
        metadata_type type;
        const char* json;
        metadata_value expected;
    };
    // An expected {} is the empty value, meaning the JSON kind or array length did not fit the
    // type; nothing is converted, so "1" is no boolean and "\"3\"" no integer. Fractions are cut
    // towards zero: -3.9 gives -3, where rounding down would give -4. Rectangles are left, top,
    // right and bottom with both edges included, so 10 to 109 is 100 wide and 20 to 69 is 50 high.
    const row rows[] = {
        {metadata_type::boolean, "true", true},
        {metadata_type::boolean, "1", {}},
        {metadata_type::integer, "3.9", 3},
        {metadata_type::integer, "-3.9", -3},
        {metadata_type::integer, "\"3\"", {}},
        // Out of range clamps instead of overflowing.
        {metadata_type::integer, "1e12", std::numeric_limits<std::int32_t>::max()},
        {metadata_type::integer, "-1e300", std::numeric_limits<std::int32_t>::min()},
        {metadata_type::decimal, "2.25", 2.25},
        {metadata_type::decimal, "7", 7.0},
        {metadata_type::decimal, "null", {}},
        {metadata_type::string, "\"text\"", QStringLiteral("text")},
        {metadata_type::string, "3", {}},
        {metadata_type::color, "[1, 0, 0, 1]", QColor(255, 0, 0)},
        {metadata_type::color, "[1, 0, 0]", {}},
        {metadata_type::color, "[1, 0, 0, \"1\"]", {}},
        {metadata_type::rectangle, "[10, 20, 109, 69]", QRect(10, 20, 100, 50)},
        {metadata_type::rectangle, "[10.7, -20.7, 109, 69]", QRect(QPoint(10, -20), QPoint(109, 69))},
        {metadata_type::rectangle, "[0, 0, 1e20, 1e20]",
         QRect(QPoint(0, 0), QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()))},
        {metadata_type::rectangle, "[10, 20, 109]", {}},
        {metadata_type::invalid, "true", {}},
        {static_cast<metadata_type>(12), "true", {}},
    };
    for (const row& r : rows)
        EXPECT_EQ(metadata_value_from_json(parse(r.json), r.type), r.expected) << r.json;
}

TEST(MetadataValue, JsonFormsRoundTrip)
{
    // The colour component 128 becomes the fraction 128/255, which has no exact binary form, so
    // reading must round back to 128.
    const metadata_value values[] = {
        true, 42, 0.125, QStringLiteral("Zürich \"quoted\""), QColor(0, 128, 255, 255), QRect(10, 20, 100, 50),
        QRect(),
    };
    for (const metadata_value& value : values)
    {
        const QJsonValue json = metadata_value_to_json(value);
        // The type has to come from the value itself, since 42 and 0.125 are both plain numbers in
        // JSON.
        EXPECT_EQ(metadata_value_from_json(json, metadata_type_of(value)), value)
            << metadata_value_debug_text(value).toStdString();
    }
    // The last two numbers are the right and bottom edges, not the size: 10 + 100 - 1 = 109 and 20
    // + 50 - 1 = 69.
    EXPECT_EQ(metadata_value_to_json(QRect(10, 20, 100, 50)), parse("[10, 20, 109, 69]"));
    EXPECT_EQ(metadata_value_to_json(QRect()), parse("[0, 0, -1, -1]"));
    EXPECT_EQ(metadata_value_to_json(QColor(255, 0, 0)), parse("[1, 0, 0, 1]"));
    EXPECT_TRUE(metadata_value_to_json(metadata_value()).isNull());
}

TEST(MetadataValue, DoubleTextDropsTrailingZeros)
{
    struct row
    {
        double value;
        const char* text;
    };
    // Only zeros behind the decimal point may go, so 100.0 stays "100". The notation never turns
    // to exponents here: 1e22 is written out in full, and 1e-20 has no digit within the places
    // kept and ends as "0".
    const row rows[] = {
        {0.5, "0.5"}, {3.0, "3"}, {100.0, "100"}, {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"},
        {1e-20, "0"}, {-2.5, "-2.5"}, {0.0, "0"}, {1e22, "10000000000000000000000"},
    };
    for (const row& r : rows)
        EXPECT_EQ(double_to_string(r.value), r.text) << r.value;
    // Infinity has neither digits nor a point and must pass through the trimming unharmed.
    EXPECT_EQ(double_to_string(std::numeric_limits<double>::infinity()), "inf");
}

TEST(MetadataValue, TextForms)
{
    struct row
    {
        metadata_value value;
        const char* text;
        const char* debug_text;
    };
    // The text of a colour leaves out its alpha, here 10, so the colour cannot be rebuilt from it.
    const row rows[] = {
        {true, "true", "{metadata_type::boolean, true}"},
        {-17, "-17", "{metadata_type::integer, -17}"},
        {0.25, "0.25", "{metadata_type::decimal, 0.25}"},
        {QStringLiteral("abc"), "abc", "{metadata_type::string, abc}"},
        {QColor(255, 0, 0, 10), "#ff0000", "{metadata_type::color, #ff0000}"},
        {QRect(10, 20, 100, 50), "{10,20,109,69}", "{metadata_type::rectangle, {10,20,109,69}}"},
        {metadata_value(), "", "{metadata_type::invalid, }"},
    };
    for (const row& r : rows)
    {
        EXPECT_EQ(metadata_value_text(r.value), QString::fromUtf8(r.text));
        EXPECT_EQ(metadata_value_debug_text(r.value), QString::fromUtf8(r.debug_text));
    }
    // A null QString compares equal to an empty one, so the rows above cannot tell them apart;
    // this check can.
    EXPECT_TRUE(metadata_value_text(metadata_value()).isNull());
}
}  // namespace
}  // namespace zev
