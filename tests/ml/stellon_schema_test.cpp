/*
 * Pins down what checkSchema and parseReply return for given JSON: the valid flag plus the exact
 * error and detail strings. Most tests run a table of cases through one of the two functions. The
 * checkSchema test builds its own field list, while the parseReply tests share a small schema that
 * asks for a "data" object, so their differences come from the envelope fields around it.
 */
#include "ml/stellon_schema.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include "toolkit/core/qt_stream.h"

using namespace stellon;

namespace
{
// Text that does not parse yields an empty object instead of a failure, so a typo in a literal
// behaves like "{}".
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

const Schema data_schema = {{QStringLiteral("data"), QJsonValue::Object, true, true}};
}  // namespace

TEST(StellonSchema, ChecksPresenceTypeNullAndNestedObjects)
{
    // The last flag lets an optional field be null: "note" passes with null, "strict" does not. It
    // gives "id" no such freedom, because a required field fails on null even with the flag set.
    const Schema schema = {
        {QStringLiteral("id"), QJsonValue::String, true, true},
        {QStringLiteral("note"), QJsonValue::String, false, true},
        {QStringLiteral("strict"), QJsonValue::Double, false, false},
        {QStringLiteral("size"), Schema{{QStringLiteral("w"), QJsonValue::Double, true, false}}, false, false},
    };
    // Type numbers in the expected details are QJsonValue::Type values: 0 null, 1 bool, 2 double,
    // 3 string, 4 array, 5 object. For {"id": 5} the text therefore says 3 was expected and 2 was
    // found.
    struct Case
    {
        const char* json;
        bool valid;
        const char* error;
        const char* detail;
    } cases[] = {
        {R"({"id": "a", "extra": [1]})", true, "", ""},
        {R"({"id": "a", "note": null})", true, "", ""},
        {R"({})", false, "Missing required field", "id"},
        {R"({"id": null})", false, "Field has wrong type", "Expected id to have type 3 but it has 0"},
        {R"({"id": 5})", false, "Field has wrong type", "Expected id to have type 3 but it has 2"},
        {R"({"id": "a", "strict": null})", false, "Field has wrong type", "Expected strict to have type 2 but it has 0"},
        {R"({"id": "a", "size": {"w": 3}})", true, "", ""},
        {R"({"id": "a", "size": []})", false, "Field has wrong type", "Expected size to have type 5 but it has 4"},
        {R"({"id": "a", "size": {}})", false, "Subobject is invalid",
         "Subobject in 'size' is invalid: Missing required field (w)."},
        // The first failure in list order is the one reported.
        {R"({"id": 1, "size": {}})", false, "Field has wrong type", "Expected id to have type 3 but it has 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ValidationResult result = checkSchema(object(c.json), schema);
        EXPECT_EQ(result.valid, c.valid);
        EXPECT_EQ(result.error, QString(c.error));
        EXPECT_EQ(result.detail, QString(c.detail));
    }
}

// The cases also fix the order of checks: empty body, then non-object, then the envelope's own
// fields, then the endpoint schema. A wrongly typed "message_id" is thus reported even though
// "data" is missing too.
TEST(StellonSchema, ParsesTheEnvelopeOrSaysWhyNot)
{
    struct Case
    {
        QByteArray body;
        bool valid;
        const char* error;
        const char* detail;
    } cases[] = {
        {"", false, "Empty reply", ""},
        {"[]", false, "Response is not an object", ""},
        {"{}", false, "Missing required field", "ok"},
        {R"({"ok": "yes"})", false, "Field has wrong type", "Expected ok to have type 1 but it has 3"},
        {R"({"ok": null})", false, "Field has wrong type", "Expected ok to have type 1 but it has 0"},
        {R"({"ok": true, "message_id": "7"})", false, "Field has wrong type",
         "Expected message_id to have type 2 but it has 3"},
        {R"({"ok": true})", false, "Missing required field", "data"},
        {R"({"ok": true, "data": null})", false, "Field has wrong type", "Expected data to have type 5 but it has 0"},
        {R"({"ok": true, "data": {}})", true, "", ""},
        // With "ok" false the endpoint schema is not checked.
        {R"({"ok": false})", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.constData());
        const ParsedReply parsed = parseReply(c.body, data_schema);
        EXPECT_EQ(parsed.valid, c.valid);
        EXPECT_EQ(parsed.error, QString(c.error));
        EXPECT_EQ(parsed.detail, QString(c.detail));
    }
    // Kept out of the table because the detail only has to be non-empty; its wording is left open.
    const ParsedReply broken = parseReply("{\"ok\": tru", data_schema);
    EXPECT_FALSE(broken.valid);
    EXPECT_EQ(broken.error, "Failed to parse response");
    EXPECT_FALSE(broken.detail.isEmpty());
}

TEST(StellonSchema, TakesTheEnvelopeFieldsOutOfTheData)
{
    const ParsedReply parsed = parseReply(
        R"({"ok": false, "message_id": 703, "message_text": "busy", "retry_delay": 2500, "data": {"a": 1}})", data_schema);
    ASSERT_TRUE(parsed.valid);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.message_id, 703);
    EXPECT_EQ(parsed.message_text, QStringLiteral("busy"));
    EXPECT_EQ(parsed.retry_delay, 2500);
    // "ok" and "data" stay in the object; the message and retry fields are taken out once they are
    // read.
    EXPECT_EQ(parsed.data, object(R"({"ok": false, "data": {"a": 1}})"));

    // An absent field leaves its optional empty, unlike an explicit null, which the next test
    // expects as a present 0 or empty string.
    const ParsedReply plain = parseReply(R"({"ok": true, "data": {}})", data_schema);
    EXPECT_FALSE(plain.message_id.has_value());
    EXPECT_FALSE(plain.message_text.has_value());
    EXPECT_FALSE(plain.retry_delay.has_value());
}

// A message_id that is null, fractional or outside the int range becomes 0 and the reply stays
// valid; a whole negative such as -3 is kept.
TEST(StellonSchema, ReadsOnlyWholeNumbersThatFitAnInt)
{
    struct Case
    {
        const char* json;
        int message_id;
        const char* text;
    } cases[] = {
        {R"({"ok": true, "data": {}, "message_id": null, "message_text": null})", 0, ""},
        {R"({"ok": true, "data": {}, "message_id": 12.5, "message_text": "x"})", 0, "x"},
        {R"({"ok": true, "data": {}, "message_id": -3, "message_text": ""})", -3, ""},
        {R"({"ok": true, "data": {}, "message_id": 1e300, "message_text": ""})", 0, ""},
        {R"({"ok": true, "data": {}, "message_id": 4294967296, "message_text": ""})", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ParsedReply parsed = parseReply(c.json, data_schema);
        ASSERT_TRUE(parsed.valid);
        EXPECT_EQ(parsed.message_id, c.message_id);
        EXPECT_EQ(parsed.message_text, QString(c.text));
    }
}
