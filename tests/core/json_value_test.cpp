/*
 * Checks that a JSON value keeps what it is given, through building, lookup, copying, moving and
 * assignment. Values come from make_object, the parser or a type set by hand, and are then read
 * through their public fields or compared as compact text.
 */
#include "toolkit/core/json.h"

#include <string>

#include <gtest/gtest.h>

namespace
{
using zev::json::value;
using zev::json::value_type;

TEST(JsonValue, MakeObjectKeepsOrderAndRepeatedKeys)
{
    const std::string key = "title";
    const value object = value::make_object("name", "lut", key, std::string("Warm"), "edge_length", 64, "scale", 0.5,
                                            "on", true, "name", value());
    ASSERT_EQ(object.type, value_type::object);
    // Twelve arguments make six pairs: the second "name" is kept, not merged. The assertion stops
    // the test before the indexing below could pass the end.
    ASSERT_EQ(object.members.size(), 6u);
    EXPECT_EQ(object.members[1].first, "title");
    EXPECT_EQ(object.members[1].second.string_value, "Warm");
    EXPECT_EQ(object.members[2].second.type, value_type::integer);
    EXPECT_EQ(object.members[3].second.type, value_type::real);
    EXPECT_EQ(object.members[4].second.type, value_type::boolean);
    // The first of repeated keys is found; a missing key gives null.
    EXPECT_EQ(object["name"].string_value, "lut");
    EXPECT_EQ(object.find("missing"), nullptr);
    EXPECT_EQ(object["missing"].type, value_type::null);
    // Looking up a key in a value that is no object gives null as well.
    EXPECT_EQ(value(3)["name"].type, value_type::null);
}

TEST(JsonValue, CopiesAreDeepAndMovesLeaveAnEmptyPayload)
{
    value original = value::parse(R"({"list":[1,"two",{"three":3.5}],"text":"abc"})");
    value copy = original;
    copy.members[0].second.elements[2].members[0].second.real_value = 9;
    EXPECT_EQ(original.members[0].second.elements[2].members[0].second.real_value, 3.5);

    value moved = std::move(original.members[0].second);
    EXPECT_EQ(moved.elements.size(), 3u);
    // A moved-from value keeps its type and loses only its content, so it reads as an empty array.
    EXPECT_EQ(original.members[0].second.type, value_type::array);
    EXPECT_TRUE(original.members[0].second.elements.empty());

    value text("abc");
    value taken(std::move(text));
    EXPECT_EQ(text.type, value_type::string);
    EXPECT_TRUE(text.string_value.empty());
    EXPECT_EQ(taken.string_value, "abc");
}

TEST(JsonValue, AssigningAPartOfItself)
{
    value tree = value::parse(R"([[1,[2]],3])");
    // The source lies inside the value being overwritten, so it must outlive the release of the
    // old elements.
    tree = tree.elements[0];
    EXPECT_EQ(tree.to_json(false, 0, "%g"), "[1,[2]]");
    tree = std::move(tree.elements[1]);
    EXPECT_EQ(tree.to_json(false, 0, "%g"), "[2]");
}

TEST(JsonValue, EmptyContainersBySettingTheType)
{
    value array;
    array.type = value_type::array;
    array.elements.push_back(value(1));
    value object;
    object.type = value_type::object;
    object.members.emplace_back("a", array);
    EXPECT_EQ(object.to_json(false, 0, "%g"), "{\"a\":[1]}");
}
}  // namespace
