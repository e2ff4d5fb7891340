#include "toolkit/core/json.h"

#include <clocale>
#include <cmath>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{
using zev::json::value;
using zev::json::value_type;

// A compact, exact description of a tree to compare against.
std::string compact(const value& v)
{
    return v.to_json(false, 0, "%g");
}

TEST(JsonRead, TableOfTexts)
{
    struct row
    {
        std::string text;
        value_type type;
        std::string expected;
    };
    const row rows[] = {
        {"{}", value_type::object, "{}"},
        {"[]", value_type::array, "[]"},
        {"", value_type::null, "null"},
        {"abc", value_type::null, "null"},
        {"null", value_type::null, "null"},
        {"+1", value_type::null, "null"},
        {"'x'", value_type::null, "null"},
        {"12", value_type::integer, "12"},
        {"1 2", value_type::integer, "12"},                // blank removal joins tokens
        {"tr ue", value_type::boolean, "true"},
        {"false", value_type::boolean, "false"},
        {"12.5", value_type::real, "12.5"},
        {"-.5", value_type::real, "-0.5"},
        {"-", value_type::integer, "0"},
        {"-2147483648", value_type::integer, "-2147483648"},
        {"2147483648", value_type::real, "2.14748e+09"},   // beyond 32 bits the value is kept as a real
        {"1.5e3", value_type::real, "1500"},
        {"[1e5]", value_type::array, "[1,5]"},             // the exponent is no part of an integer
        {"[1,2,]", value_type::array, "[1,2]"},
        {"[1;2]", value_type::array, "[1,2]"},             // one separator passed over, whatever it is
        {"{\"a\":1;\"b\":2}", value_type::object, "{\"a\":1,\"b\":2}"},
        {"[1,2", value_type::array, "[1,2]"},
        {"[null,true,false,-7,\"s\"]", value_type::array, "[null,true,false,-7,\"s\"]"},
        {" [ 1 , [ 2 , [ 3 ] ] ] trailing", value_type::array, "[1,[2,[3]]]"},
        {"{\"a\":1,\"a\":2}", value_type::object, "{\"a\":1,\"a\":2}"},
        {"{\"a\":{\"b\":[1,{\"c\":true}]},\"d\":\"x\"}", value_type::object, "{\"a\":{\"b\":[1,{\"c\":true}]},\"d\":\"x\"}"},
        {"{\"a\":1", value_type::object, "{}"},            // no closing brace
        {"{\"a\":1,\"b\"}", value_type::object, "{\"a\":1}"},  // a key without ':' ends the object
        {"{\"a\":1,\"b", value_type::object, "{}"},
        {"[\"a]\",2]", value_type::array, "[\"a]\"]"},     // a bracket in a string ends the array
        {"{\"k\":\"}\",\"m\":1}", value_type::object, "{\"k\":\"}\"}"},
        {"\"a b\tc\"", value_type::string, "\"a b\tc\""},
        {"\"abc", value_type::string, "\"\""},             // no closing quote
        {"[\"abc", value_type::array, "[\"\"]"},
        {"{\"a\\\"b\":1}", value_type::object, "{\"a\\\"b\":1}"},  // keys are not decoded
        // Reading never goes back over text an element has read past, even where
        // that lies beyond its container's closing character.
        {"[[x],5]", value_type::array, "[[null]]"},
        // A blank kept by an unclosed quote stands before a number: the number
        // is read past it, and the position stays.
        {"[1' 5]", value_type::array, "[1,5,5]"},
    };
    for (const row& r : rows)
    {
        const value v = value::parse(r.text);
        EXPECT_EQ(v.type, r.type) << r.text;
        EXPECT_EQ(compact(v), r.expected) << r.text;
    }
}

TEST(JsonRead, DecodesOnlyItsOwnEscapes)
{
    const value v = value::parse(R"("\\ \' \" \n \r \v \b \f \t \u0041 \/")");
    EXPECT_EQ(v.string_value, "\\ ' \" \n \r \v \b \f \\t \\u0041 \\/");
}

TEST(JsonRead, NumbersOutsideTheRangeOfADouble)
{
    const value huge = value::parse("-1.0e999");
    ASSERT_EQ(huge.type, value_type::real);
    EXPECT_TRUE(std::isinf(huge.real_value) && huge.real_value < 0);
    const value tiny = value::parse("1.0e-999");
    ASSERT_EQ(tiny.type, value_type::real);
    EXPECT_EQ(tiny.real_value, 0.0);
    EXPECT_EQ(value::parse("99999999999999999999999").real_value, 1e23);
}

int array_depth(const value& v)
{
    int depth = 0;
    const value* at = &v;
    while (at->type == value_type::array && !at->elements.empty())
    {
        ++depth;
        at = &at->elements[0];
    }
    return depth + (at->type == value_type::array ? 1 : 0);
}

TEST(JsonRead, NestingIsCapped)
{
    const int levels = zev::json::max_depth + 100;
    const value deep = value::parse(std::string(levels, '[') + "1" + std::string(levels, ']'));
    EXPECT_EQ(array_depth(deep), zev::json::max_depth);

    const int allowed = zev::json::max_depth;
    const value fits = value::parse(std::string(allowed - 1, '[') + "[1]" + std::string(allowed - 1, ']'));
    EXPECT_EQ(array_depth(fits), allowed);

    // Unclosed and mixed nesting far past the cap reads without running out of stack.
    EXPECT_EQ(value::parse(std::string(20000, '[')).type, value_type::array);
    std::string objects;
    for (int i = 0; i < 20000; ++i)
        objects += "{\"a\":[";
    EXPECT_EQ(value::parse(objects).type, value_type::object);
}

size_t node_count(const value& v)
{
    size_t count = 1;
    for (const auto& member : v.members)
        count += node_count(member.second);
    for (const value& element : v.elements)
        count += node_count(element);
    return count;
}

TEST(JsonRead, DamagedTextIsReadOnce)
{
    // Each array runs to the end of the text while its object closes after it.
    // Going back to the brace after each array would read the rest of the
    // text again at every level, doubling the tree every few repetitions
    // (and the time: a few hundred bytes would never finish).
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "{\"a\":[}";
    const value read = value::parse(text);
    EXPECT_EQ(read.type, value_type::object);
    EXPECT_EQ(node_count(read), 20u);  // four levels of an object, an array and three nulls
}

TEST(JsonRead, StepsNeverReadPastTheText)
{
    // Each step called at or past the end, as a damaged text can make them.
    const std::string text = "[1";
    using step_function = value (*)(const std::string&, uint64_t&);
    const struct
    {
        const char* name;
        step_function step;
        bool always_moves;  // a string or a boolean step moves at least one character
    } steps[] = {
        {"parse_at", [](const std::string& t, uint64_t& p) { return value::parse_at(t, p); }, false},
        {"parse_string", [](const std::string& t, uint64_t& p) { return value::parse_string(t, p); }, true},
        {"parse_object", [](const std::string& t, uint64_t& p) { return value::parse_object(t, p); }, false},
        {"parse_array", [](const std::string& t, uint64_t& p) { return value::parse_array(t, p); }, false},
        {"parse_number", [](const std::string& t, uint64_t& p) { return value::parse_number(t, p); }, false},
        {"parse_bool", [](const std::string& t, uint64_t& p) { return value::parse_bool(t, p); }, true},
    };
    for (uint64_t start : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(5)})
    {
        for (const auto& row : steps)
        {
            uint64_t position = start;
            row.step(text, position);
            if (row.always_moves)
                EXPECT_GT(position, start) << row.name << " from " << start;
            else
                EXPECT_GE(position, start) << row.name << " from " << start;
        }
    }
    uint64_t position = 0;
    EXPECT_EQ(value::parse_at(std::string(), position).type, value_type::null);
}

// A number reads as far as the C library's atoi or strtod reads from the
// position, while the position moves only over the characters of a number.
TEST(JsonRead, NumberStep)
{
    const struct
    {
        std::string text;
        value_type type;
        double number;
        uint64_t position_after;
    } rows[] = {
        {"12,", value_type::integer, 12, 2},
        {"+7]", value_type::integer, 7, 2},
        {"1.5e3", value_type::real, 1500, 3},
        {" 5", value_type::integer, 5, 0},
        {"\n-12x", value_type::integer, -12, 0},
        {" .5", value_type::integer, 0, 0},
        {"x", value_type::integer, 0, 0},
    };
    for (const auto& row : rows)
    {
        uint64_t position = 0;
        const value number = value::parse_number(row.text, position);
        ASSERT_EQ(number.type, row.type) << row.text;
        EXPECT_EQ(number.type == value_type::integer ? number.int_value : number.real_value, row.number) << row.text;
        EXPECT_EQ(position, row.position_after) << row.text;
    }
}

TEST(JsonRead, DetectType)
{
    EXPECT_EQ(zev::json::detect_type(" \r\n{"), value_type::object);
    EXPECT_EQ(zev::json::detect_type("[1"), value_type::array);
    EXPECT_EQ(zev::json::detect_type("\"x"), value_type::string);
    EXPECT_EQ(zev::json::detect_type("-"), value_type::integer);
    EXPECT_EQ(zev::json::detect_type("7"), value_type::integer);
    EXPECT_EQ(zev::json::detect_type("true"), value_type::boolean);
    EXPECT_EQ(zev::json::detect_type("false"), value_type::boolean);
    EXPECT_EQ(zev::json::detect_type("fals"), value_type::null);
    EXPECT_EQ(zev::json::detect_type("\t1"), value_type::null);  // tabs are not stripped here
    EXPECT_EQ(zev::json::detect_type(""), value_type::null);
}

// Numbers keep their "." while the process reads numbers with a comma, and the
// reader and writer leave the locale as they found it.
TEST(JsonNumbers, IgnoreACommaLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here";
    const value read = value::parse("[0.5, -1.25, 3]");
    const std::string written = value(0.5).to_json(true, 0, "%f");
    const std::string locale_after = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, saved.c_str());

    ASSERT_EQ(read.elements.size(), 3u);
    EXPECT_EQ(read.elements[0].real_value, 0.5);
    EXPECT_EQ(read.elements[1].real_value, -1.25);
    EXPECT_EQ(written, "0.500000");
    EXPECT_EQ(locale_after, "de_DE.UTF-8");
}

// Compares a tree with what Qt's reader made of the same text.
void expect_same(const value& ours, const QJsonValue& qt, const std::string& where)
{
    switch (qt.type())
    {
    case QJsonValue::Null: EXPECT_EQ(ours.type, value_type::null) << where; break;
    case QJsonValue::Bool:
        ASSERT_EQ(ours.type, value_type::boolean) << where;
        EXPECT_EQ(ours.bool_value, qt.toBool()) << where;
        break;
    case QJsonValue::Double:
        ASSERT_TRUE(ours.type == value_type::integer || ours.type == value_type::real) << where;
        EXPECT_DOUBLE_EQ(ours.type == value_type::integer ? ours.int_value : ours.real_value, qt.toDouble()) << where;
        break;
    case QJsonValue::String:
        ASSERT_EQ(ours.type, value_type::string) << where;
        EXPECT_EQ(ours.string_value, qt.toString().toStdString()) << where;
        break;
    case QJsonValue::Array:
    {
        ASSERT_EQ(ours.type, value_type::array) << where;
        const QJsonArray array = qt.toArray();
        ASSERT_EQ(ours.elements.size(), static_cast<size_t>(array.size())) << where;
        for (int i = 0; i < array.size(); ++i)
            expect_same(ours.elements[i], array[i], where + "[" + std::to_string(i) + "]");
        break;
    }
    case QJsonValue::Object:
    {
        ASSERT_EQ(ours.type, value_type::object) << where;
        const QJsonObject object = qt.toObject();
        ASSERT_EQ(ours.members.size(), static_cast<size_t>(object.size())) << where;
        for (const auto& member : ours.members)
        {
            const QString key = QString::fromStdString(member.first);
            ASSERT_TRUE(object.contains(key)) << where << "." << member.first;
            expect_same(member.second, object[key], where + "." + member.first);
        }
        break;
    }
    default: ADD_FAILURE() << where; break;
    }
}

TEST(JsonRead, QtIndentedTextReadsAsQtReadsIt)
{
    // Stored themes as the main window writes them, and a polygon list.
    QJsonArray themes;
    themes.append(QJsonObject{{"lut", "/home/anna/Looks/warm glow.cube"}, {"background", "/home/anna/Hintergründe/grau {1}.png"}});
    themes.append(QJsonObject{{"lut", ""}, {"background", "C:\\old\\path with \"quotes\".png"}});
    QJsonArray polygons;
    polygons.append(QJsonObject{{"white", true}, {"points", QJsonArray{QJsonArray{1.5, 2.25}, QJsonArray{-3.0, 4e3}}}});
    polygons.append(QJsonObject{{"white", false}, {"points", QJsonArray{}}});
    const QJsonObject nested{{"themes", themes}, {"polygons", polygons}, {"nothing", QJsonValue()}};

    for (const QJsonDocument& document : {QJsonDocument(themes), QJsonDocument(polygons), QJsonDocument(nested)})
    {
        const QByteArray text = document.toJson(QJsonDocument::Indented);
        const value ours = value::parse(text.toStdString());
        if (document.isArray())
            expect_same(ours, document.array(), text.toStdString());
        else
            expect_same(ours, document.object(), text.toStdString());
    }
}

TEST(JsonWrite, QtReadsThePrettyText)
{
    value polygon = value::make_object("white", true, "points", value(value_type::array));
    for (double x : {0.5, 12.25, -3.0})
    {
        value point(value_type::array);
        point.elements = {value(x), value(x * 2)};
        polygon.members[1].second.elements.push_back(point);
    }
    value list(value_type::array);
    list.elements = {polygon, value::make_object("white", false, "name", "a \"b\" \\ c\n", "count", -7)};
    const value document = value::make_object("polygons", list, "empty", value(value_type::object));

    const std::string text = document.to_json(true, 0, "%f");
    QJsonParseError error;
    const QJsonDocument qt = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
    expect_same(document, qt.object(), "document");
    EXPECT_EQ(compact(value::parse(text)), compact(document));
}
}  // namespace
