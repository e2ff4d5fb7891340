/*
 * Checks how a single metadata field and an ordered list of fields are read from JSON, written
 * back, compared, converted and reset. The field tests come first, since the list tests build on
 * the same rules for types and values. Most list tests start from three_fields(), whose fields
 * hold no value yet; a value whose index() is 0 stands for that state throughout. JSON input goes
 * through two small parse helpers, and the one test that looks at a warning swaps Qt's
 * process-wide message handler while it runs.
 */
#include "toolkit/metadata/metadata_spec.h"
#include "toolkit/metadata/metadata_spec_list.h"

#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace zev
{
namespace
{
// Malformed text gives an empty array instead of an error, so a typo in a literal shows up as
// missing entries.
QJsonArray parse_array(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

QJsonObject parse_object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Collects the debug messages written while it lives.
class message_capture
{
public:
    // The handler is global to the process, so the earlier one is kept and put back by the
    // destructor.
    message_capture() { previous = qInstallMessageHandler(&message_capture::handle); }
    ~message_capture() { qInstallMessageHandler(previous); }
    // Static because the handler is a plain function without an object. The list outlives the
    // capture, so a test clears it before use.
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    // Messages of other types are swallowed while a capture lives; they are not passed on to the
    // previous handler.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg)
            messages().append(message);
    }
    QtMessageHandler previous;
};

// Tests rely on this order as well as on the codes: label is 0, count is 1, tint is 2.
metadata_spec_list three_fields()
{
    metadata_spec_list list;
    list.append(metadata_spec("Label", "label", metadata_type::string));
    list.append(metadata_spec("Count", "count", metadata_type::integer));
    list.append(metadata_spec("Tint", "tint", metadata_type::color));
    return list;
}

// Wrongly typed keys fall back to defaults: the number 5 gives an empty display name and "yes" is
// not taken as true. The value is cut to the field type, 3.9 to 3, and the 7 among the predefined
// values becomes an empty string but keeps its place.
TEST(MetadataSpec, ReadsFieldObjectWithDefaultsForMissingOrWrongKeys)
{
    const metadata_spec spec = metadata_spec::from_json(
        parse_object(R"({"display_name": 5, "code": "c", "required": "yes", "type": 2, "value": 3.9,
                         "predefined_values": ["a", 7]})"));
    EXPECT_EQ(spec.display_name, QString());
    EXPECT_EQ(spec.code, "c");
    EXPECT_FALSE(spec.required);
    EXPECT_FALSE(spec.read_only);
    // This flag defaults to true, unlike the others.
    EXPECT_TRUE(spec.auto_reset);
    EXPECT_EQ(spec.type, metadata_type::integer);
    EXPECT_EQ(spec.value, metadata_value(3));
    EXPECT_FALSE(spec.use_predefined_values);
    EXPECT_EQ(spec.predefined_values, QStringList({"a", ""}));

    // Without a type there is nothing to convert to, so the given value is dropped.
    const metadata_spec untyped = metadata_spec::from_json(parse_object(R"({"code": "x", "value": true})"));
    EXPECT_EQ(untyped.type, metadata_type::invalid);
    EXPECT_EQ(untyped.value.index(), 0u);

    // Stored as read, even outside the known types; never an overflowing cast.
    EXPECT_EQ(metadata_spec::from_json(parse_object(R"({"type": 42})")).type, static_cast<metadata_type>(42));
    EXPECT_EQ(metadata_spec::from_json(parse_object(R"({"type": 1e30})")).type, metadata_type::invalid);
    // A fractional type is not cut to 2, as a fractional integer value would be.
    EXPECT_EQ(metadata_spec::from_json(parse_object(R"({"type": 2.5})")).type, metadata_type::invalid);
}

TEST(MetadataSpec, WritesValuesOnlyWhenAsked)
{
    metadata_spec boolean("B", "b", metadata_type::boolean);
    metadata_spec string("S", "s", metadata_type::string);
    metadata_spec integer("I", "i", metadata_type::integer);
    // With no value set, a boolean writes false and a string writes an empty string, but an
    // integer writes null.
    EXPECT_EQ(boolean.to_json(true).value("value"), QJsonValue(false));
    EXPECT_EQ(string.to_json(true).value("value"), QJsonValue(QString()));
    EXPECT_TRUE(integer.to_json(true).value("value").isNull());

    integer.value = 5;
    EXPECT_EQ(integer.to_json(true).value("value"), QJsonValue(5));
    // isNull() is false for a missing key, so this also demands that "value" is present and holds
    // null.
    for (const metadata_spec* spec : {&boolean, &string, &integer})
        EXPECT_TRUE(spec->to_json(false).value("value").isNull());
}

TEST(MetadataSpec, RoundTripsThroughJson)
{
    metadata_spec spec("Area", "area", metadata_type::rectangle);
    spec.required = true;
    spec.read_only = true;
    spec.auto_reset = false;
    spec.value = QRect(10, 20, 100, 50);
    spec.use_predefined_values = true;
    spec.predefined_values = QStringList{"one", "zwei"};
    const QJsonObject json = spec.to_json(true);
    // The rectangle is built from position and size but written as corners. QRect counts the last
    // pixel inside, so right is 10 + 100 - 1 = 109 and bottom is 20 + 50 - 1 = 69.
    EXPECT_EQ(json.value("value"), QJsonValue(QJsonArray{10, 20, 109, 69}));
    const metadata_spec read = metadata_spec::from_json(json);
    EXPECT_EQ(read, spec);
    // Equality leaves out these members, so they are compared one by one.
    EXPECT_FALSE(read.auto_reset);
    EXPECT_TRUE(read.use_predefined_values);
    EXPECT_EQ(read.predefined_values, spec.predefined_values);
}

// Two levels of comparison: same_definition() ignores the value but notices read_only, while ==
// looks at both. List merging depends on the first.
TEST(MetadataSpec, EqualityIgnoresResetAndPredefinedValues)
{
    metadata_spec a("A", "a", metadata_type::decimal);
    metadata_spec b = a;
    b.auto_reset = false;
    b.predefined_values = QStringList{"x"};
    EXPECT_EQ(a, b);
    b.value = 1.0;
    EXPECT_TRUE(a.same_definition(b));
    EXPECT_NE(a, b);
    b = a;
    b.read_only = true;
    EXPECT_FALSE(a.same_definition(b));
}

TEST(MetadataSpec, SetValueConvertsToTheFieldType)
{
    struct row
    {
        metadata_type type;
        QVariant variant;
        metadata_value expected;
    };
    // Values arrive either as plain variants or wrapped in a QJsonValue, and both must convert. A
    // size cannot become a colour, which gives an invalid QColor instead of an error.
    const row rows[] = {
        {metadata_type::boolean, QVariant(QJsonValue(true)), true},
        {metadata_type::integer, QVariant(QJsonValue(7.0)), 7},
        {metadata_type::integer, QVariant("12"), 12},
        {metadata_type::decimal, QVariant(QJsonValue(0.5)), 0.5},
        {metadata_type::string, QVariant(QJsonValue("abc")), QStringLiteral("abc")},
        {metadata_type::string, QVariant(15), QStringLiteral("15")},
        {metadata_type::color, QVariant(QColor(1, 2, 3)), QColor(1, 2, 3)},
        {metadata_type::color, QVariant("#102030"), QColor(0x10, 0x20, 0x30)},
        {metadata_type::color, QVariant(QSize(1, 1)), QColor()},
        {metadata_type::rectangle, QVariant(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4)},
    };
    for (const row& r : rows)
    {
        metadata_spec spec("F", "f", r.type);
        spec.set_value(r.variant);
        EXPECT_EQ(spec.value, r.expected) << metadata_type_name(r.type) << " " << r.variant.typeName();
    }

    metadata_spec unchanged("F", "f", metadata_type::integer);
    unchanged.value = 3;
    // An empty variant leaves the old value alone, whereas a field of unknown type ends up with no
    // value.
    unchanged.set_value(QVariant());
    EXPECT_EQ(unchanged.value, metadata_value(3));
    metadata_spec untyped("F", "f", static_cast<metadata_type>(9));
    untyped.set_value(QVariant(5));
    EXPECT_EQ(untyped.value.index(), 0u);
    EXPECT_FALSE(untyped.can_convert(QVariant(5)));
    EXPECT_FALSE(unchanged.can_convert(QVariant()));
    EXPECT_TRUE(unchanged.can_convert(QVariant("5")));
}

TEST(MetadataSpecList, ReadingSkipsEntriesThatAreNoObjects)
{
    message_capture capture;
    message_capture::messages().clear();
    metadata_spec_list list;
    // The number at position 1 is skipped without leaving a gap, so "b" moves up to index 1. Type
    // id 2 is QJsonValue's number type.
    list.from_json(parse_array(R"([{"code": "a"}, 5, {"code": "b"}])"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].code, "a");
    EXPECT_EQ(list[1].code, "b");
    EXPECT_EQ(message_capture::messages(),
              QStringList{"Warning metadata JSON Array entry 1 isn't an object but has type id 2"});
}

// Entries are matched by position, not by code. A field survives if its definition is the same and
// the entry brings no value; otherwise the entry takes its place.
TEST(MetadataSpecList, ReadingMergesByPosition)
{
    metadata_spec_list list = three_fields();
    list.set_value("count", 9);
    list[0].value = QStringLiteral("kept");

    // Same definitions without values keep the fields and what they hold.
    list.from_json(three_fields().to_json(false));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].value, metadata_value(QStringLiteral("kept")));
    EXPECT_EQ(list[1].value, metadata_value(9));

    // A changed display name replaces the field, value and all.
    metadata_spec_list renamed = three_fields();
    renamed[1].display_name = "Number of things";
    list.from_json(renamed.to_json(false));
    EXPECT_EQ(list[1].display_name, "Number of things");
    EXPECT_EQ(list[1].value.index(), 0u);
    EXPECT_EQ(list[0].value, metadata_value(QStringLiteral("kept")));

    // A value in the entry replaces the field even when the definition matches.
    list.from_json(parse_array(R"([{"display_name": "Label", "code": "label", "type": 4, "value": "new"}])"));
    // The list takes the length of the array, so the two fields after the first are gone. An empty
    // array empties it.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].value, metadata_value(QStringLiteral("new")));

    list.from_json(QJsonArray());
    EXPECT_TRUE(list.isEmpty());
}

TEST(MetadataSpecList, ReadsVariantLists)
{
    metadata_spec_list filled = three_fields();
    filled.set_value("label", QStringLiteral("L"));
    filled.set_value("count", -4);
    filled.set_value("tint", QColor(255, 0, 0));
    metadata_spec_list list;
    // Takes the values through JSON and plain variants, so the colour and the negative number must
    // survive both forms.
    list.from_variant_list(filled.to_json(true).toVariantList());
    EXPECT_EQ(list, filled);
}

TEST(MetadataSpecList, CopiesDetachOnChange)
{
    const metadata_spec_list original = three_fields();
    metadata_spec_list copy = original;
    // The non-const at() hands out a writable reference, so the copy must have its own data before
    // that, or the original would change too.
    copy.at(QStringLiteral("count")).value = 4;
    copy.set_value("label", QStringLiteral("x"));
    EXPECT_EQ(original.at(QStringLiteral("count")).value.index(), 0u);
    EXPECT_EQ(original.at(QStringLiteral("label")).value.index(), 0u);
    EXPECT_EQ(copy.at(QStringLiteral("count")).value, metadata_value(4));
}

TEST(MetadataSpecList, LookupOfAnAbsentCodeThrows)
{
    const metadata_spec_list list = three_fields();
    EXPECT_FALSE(list.contains("gone"));
    EXPECT_TRUE(list.contains("tint"));
    try
    {
        list.at(QStringLiteral("gone \u00e9"));
        FAIL() << "no exception";
    }
    catch (const unknown_metadata& error)
    {
        // The message is the code itself in UTF-8, where U+00E9 is the bytes c3 a9.
        EXPECT_STREQ(error.what(), "gone \xc3\xa9");
    }
    metadata_spec_list mutable_list = three_fields();
    // The writable overload throws as well, and the exception can be caught as std::runtime_error.
    // The failed lookup adds no field.
    EXPECT_THROW(mutable_list.at(QStringLiteral("gone")), std::runtime_error);
    EXPECT_EQ(mutable_list, three_fields());
}

TEST(MetadataSpecList, SettersByCode)
{
    metadata_spec_list list = three_fields();
    // The type follows the value: a string turns the integer field into a string field, and an
    // empty value makes it invalid. The display name stays.
    list.set_value("count", QStringLiteral("many"));
    EXPECT_EQ(list.at(QStringLiteral("count")).type, metadata_type::string);
    EXPECT_EQ(list.at(QStringLiteral("count")).display_name, "Count");
    list.set_value("count", metadata_value());
    EXPECT_EQ(list.at(QStringLiteral("count")).type, metadata_type::invalid);

    list.set_read_only_value("new", 2.5);
    ASSERT_EQ(list.size(), 4);
    // This refers into the list, so it is read before the calls below change the list.
    const metadata_spec& added = list[3];
    EXPECT_EQ(added.code, "new");
    EXPECT_TRUE(added.display_name.isEmpty());
    EXPECT_TRUE(added.read_only);
    EXPECT_TRUE(added.auto_reset);
    EXPECT_EQ(added.type, metadata_type::decimal);
    EXPECT_EQ(added.value, metadata_value(2.5));

    metadata_spec replacement("Tone", "tint", metadata_type::boolean);
    // The code "tint" is known, so the field is replaced in place at index 2 and marked read-only,
    // though the given spec is not. An unknown code is appended.
    list.set_read_only_spec(replacement);
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list[2].display_name, "Tone");
    EXPECT_TRUE(list[2].read_only);
    list.set_spec(metadata_spec("Other", "other", metadata_type::string));
    EXPECT_EQ(list.size(), 5);
    EXPECT_FALSE(list[4].read_only);
}

TEST(MetadataSpecList, ResetHonoursAutoReset)
{
    metadata_spec_list list;
    list.append(metadata_spec("R", "r", metadata_type::rectangle));
    list.append(metadata_spec("C", "c", metadata_type::color));
    list.append(metadata_spec("B", "b", metadata_type::boolean));
    list[0].value = QRect(1, 1, 5, 5);
    list[1].value = QColor(Qt::red);
    list[1].auto_reset = false;
    list[2].value = true;

    // With false, fields whose auto_reset is off keep their values; true resets them too. A reset
    // gives the type's default, such as QRect() or false, not the empty state.
    list.reset_values(false);
    EXPECT_EQ(list[0].value, metadata_value(QRect()));
    EXPECT_EQ(list[1].value, metadata_value(QColor(Qt::red)));
    EXPECT_EQ(list[2].value, metadata_value(false));

    list.reset_values(true);
    EXPECT_FALSE(std::get<QColor>(list[1].value).isValid());

    list[2].value = true;
    // The list has three fields, so 5 and -1 are out of range and must change nothing.
    list.reset_value(5, true);
    list.reset_value(-1, true);
    EXPECT_EQ(list[2].value, metadata_value(true));
    list.reset_value(2, false);
    EXPECT_EQ(list[2].value, metadata_value(false));
}

TEST(MetadataSpecList, TravelsInQVariant)
{
    const metadata_spec_list list = three_fields();
    const QVariant variant = QVariant::fromValue(list);
    // value() returns an empty list when the type does not match, which would differ from these
    // three fields.
    EXPECT_EQ(variant.value<metadata_spec_list>(), list);
}
}  // namespace
}  // namespace zev
