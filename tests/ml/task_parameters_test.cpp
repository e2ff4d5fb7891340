// Network parameters as the service clients hand them over, read by number.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "ml/ml_service_io_def.h"
#include "ml/task_parameters.h"

namespace
{
Q_LOGGING_CATEGORY(test_category, "ml.test")

// The parameters of a definition line whose "parameters" hold {"value": json_value}.
QVariantMap parameters_of(const QString& json_value)
{
    // The text goes into the line verbatim, so a JSON string has to bring its own quotes: "\"5\""
    // gives {"value":"5"}, while "5" gives the number 5.
    const QString line = QStringLiteral(R"({"type":"parameters","input":{"image_type":"image_rgb","image_size":[64,64],)"
                                        R"("parameters":{"value":%1}},"output":{"output_type":"segmentation_result"}})")
                             .arg(json_value);
    const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
    const auto definition = MLServiceIODef::fromJson(test_category(), object, "net", "input", "output");
    // A definition that is refused gives an empty map, in which the lookup ends as for a missing
    // key; a row that expects a value then fails.
    return definition ? definition->input.parameters : QVariantMap();
}

struct typed_case
{
    const char* json_value;
    QMetaType::Type asked;
    QVariant expected;  // invalid: the step's default applies
};

// GoogleTest finds this function by argument-dependent lookup and names a failing row by it, such
// as "5.5 as int", in place of the raw bytes of the struct.
void PrintTo(const typed_case& row, std::ostream* stream)
{
    *stream << row.json_value << " as " << QMetaType::typeName(row.asked);
}

class TypedParameter : public testing::TestWithParam<typed_case>
{
};

TEST_P(TypedParameter, DecidesByTheNumber)
{
    const typed_case& row = GetParam();
    const QVariant value = typed_parameter(parameters_of(row.json_value), "value", row.asked);
    ASSERT_EQ(value.isValid(), row.expected.isValid());
    if (row.expected.isValid())
    {
        // QVariant compares numbers across types, so an int 5 would equal a double 5.0; the type
        // needs a check of its own.
        EXPECT_EQ(value.userType(), int(row.asked));
        EXPECT_EQ(value, row.expected);
    }
}

// Int takes 5.0, a whole number, but neither 5.5 nor 1e10, which is beyond an int's 2147483647.
// Strings and null are not converted, nor are numbers and booleans into each other.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedParameter,
    testing::Values(typed_case{"5", QMetaType::Int, 5}, typed_case{"5.0", QMetaType::Int, 5},
                    typed_case{"-3", QMetaType::Int, -3}, typed_case{"5.5", QMetaType::Int, QVariant()},
                    typed_case{"1e10", QMetaType::Int, QVariant()}, typed_case{"\"5\"", QMetaType::Int, QVariant()},
                    typed_case{"true", QMetaType::Int, QVariant()}, typed_case{"null", QMetaType::Int, QVariant()},
                    typed_case{"0.95", QMetaType::Double, 0.95}, typed_case{"1", QMetaType::Double, 1.0},
                    typed_case{"\"0.5\"", QMetaType::Double, QVariant()},
                    typed_case{"true", QMetaType::Bool, true}, typed_case{"false", QMetaType::Bool, false},
                    typed_case{"1", QMetaType::Bool, QVariant()}, typed_case{"\"true\"", QMetaType::Bool, QVariant()}));

TEST(TypedParameter, AMissingKeyGivesNothing)
{
    EXPECT_FALSE(typed_parameter(parameters_of("1"), "other", QMetaType::Int).isValid());
}

TEST(RangedParameter, OutOfRangeValuesTakeTheFallback)
{
    const QVariantMap parameters = parameters_of("300");
    // 300 is above 256, so the fallback 16 comes back and not the nearest bound. The next line
    // raises the bound to 300, and as it is inclusive the value passes.
    EXPECT_EQ(int_parameter(parameters, "value", 16, 0, 256), 16);
    EXPECT_EQ(int_parameter(parameters, "value", 16, 0, 300), 300);
    EXPECT_EQ(double_parameter(parameters_of("-0.5"), "value", 0.95, 0.0, 1.0), 0.95);
    EXPECT_EQ(double_parameter(parameters_of("0.5"), "value", 0.95, 0.0, 1.0), 0.5);
    EXPECT_EQ(bool_parameter(parameters_of("1"), "value", true), true);
    EXPECT_EQ(bool_parameter(parameters_of("false"), "value", true), false);
}
}  // namespace
