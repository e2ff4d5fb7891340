/*
 * Checks how MLServiceIODef::fromJson turns the JSON description of a network's input and output
 * into sizes, image types and parameters. Each test feeds a JSON literal through two small helpers
 * and looks at the optional result. Two outcomes are kept apart: a bad or missing size that is
 * needed gives no value, while an unknown type gives a definition without an image and a warning.
 * The warnings are read through a message capture that must be alive before the JSON is read.
 */
#include "ml/ml_service_io_def.h"

#include <ostream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "ml/ml_direct_log.h"
#include "tests/ml/ml_test_support.h"

namespace
{
// Malformed text gives an empty object instead of an error, so a typing mistake in a literal shows
// up as an empty definition.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Fixes the name and the two member keys for all tests here; "CarSegNet" is the name the expected
// log messages contain.
std::optional<MLServiceIODef> read(const QJsonObject& object)
{
    return MLServiceIODef::fromJson(ml_direct_log(), object, "CarSegNet", "input", "output");
}

TEST(MLServiceIODef, ReadsRgbInputAndSegmentationOutput)
{
    const auto definition = read(parse(R"({"input":{"image_type":"image_rgb","image_size":[512,512],
        "parameters":{"set_alpha_mask_to_0_below":5}},"output":{"output_type":"segmentation_result"}})"));
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->input.width, 512);
    EXPECT_EQ(definition->input.height, 512);
    EXPECT_EQ(definition->input.image_type, 2);
    EXPECT_EQ(definition->input.parameters, (QVariantMap{{"set_alpha_mask_to_0_below", 5.0}}));
    // The output names no size of its own, so 512 can only come from the input.
    EXPECT_EQ(definition->output.width, 512);
    EXPECT_EQ(definition->output.height, 512);
    EXPECT_EQ(definition->output.image_type, 3);
    EXPECT_EQ(definition->output.output_type, "segmentation_result");
}

// The output states 64 by 64 but the input's 256 by 256 wins, so a size given for this output type
// is not used.
TEST(MLServiceIODef, GeneratedMaskOutputTakesTheInputSize)
{
    const auto definition = read(parse(R"({"input":{"image_type":"image_rgb","image_size":[256,256]},
        "output":{"output_type":"generated_mask_result","image_size":[64,64]}})"));
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->output.width, 256);
    EXPECT_EQ(definition->output.image_type, 3);
}

// The image_size is raw JSON text, spliced unquoted into the document, so a case can hold any JSON
// value. The message is only the end of the expected log line.
struct bad_size_case
{
    const char* image_size;
    const char* message;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// bad_size_case. It makes a failing case print its JSON text instead of the raw bytes of the
// struct.
void PrintTo(const bad_size_case& row, std::ostream* stream)
{
    *stream << row.image_size;
}

class MLServiceIODefBadSize : public testing::TestWithParam<bad_size_case>
{
};

TEST_P(MLServiceIODefBadSize, GivesNoValueAndNamesTheProblem)
{
    // Constructed before the read, since it collects only messages logged while it lives.
    ml_test::message_capture capture;
    const QByteArray json = QByteArray(R"({"input":{"image_type":"image_rgb","image_size":)") + GetParam().image_size +
                            R"(},"output":{"output_type":"segmentation_result"}})";
    EXPECT_FALSE(read(parse(json.constData())));
    EXPECT_TRUE(capture.contains(QString("Invalid CarSegNet for input image_size: ") + GetParam().message))
        << capture.messages().join('\n').toStdString();
}

// The first five cases are pairs of numbers with a wrong value: unequal, zero, negative,
// fractional, or, like 1e12, beyond a 32-bit integer. The last four fail on form: one element,
// strings in place of numbers, three elements, or no array.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MLServiceIODefBadSize,
    testing::Values(bad_size_case{"[512,256]", "Values must be equal and > 0."},
                    bad_size_case{"[0,0]", "Values must be equal and > 0."},
                    bad_size_case{"[-4,-4]", "Values must be equal and > 0."},
                    bad_size_case{"[512.5,512.5]", "Values must be equal and > 0."},
                    bad_size_case{"[1e12,1e12]", "Values must be equal and > 0."},
                    bad_size_case{"[512]", "Must contain two numbers."},
                    bad_size_case{"[\"512\",\"512\"]", "Must contain two numbers."},
                    bad_size_case{"[512,512,512]", "Must contain two numbers."},
                    bad_size_case{"\"512x512\"", "Must contain two numbers."}));

// Unknown types are tolerated, unlike bad sizes: the definition exists, the sizes stay at -1, and
// the unknown output type is still kept as text.
TEST(MLServiceIODef, UnknownTypesWarnAndGiveNoImage)
{
    ml_test::message_capture capture;
    const auto definition =
        read(parse(R"({"input":{"image_type":"image_gray"},"output":{"output_type":"boxes"}})"));
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->input.image_type, 0);
    EXPECT_EQ(definition->input.width, -1);
    EXPECT_EQ(definition->output.image_type, 0);
    EXPECT_EQ(definition->output.width, -1);
    EXPECT_EQ(definition->output.output_type, "boxes");
    EXPECT_TRUE(capture.contains("Order code CarSegNet has image_type=image_gray. Assuming no image."));
    EXPECT_TRUE(capture.contains("Order code CarSegNet has output_type=boxes. Ignoring."));
}

// An input without an image has no size to hand on, and a segmentation output cannot do without
// one, so no definition results.
TEST(MLServiceIODef, AcceptedOutputStillNeedsTheInputSize)
{
    EXPECT_FALSE(read(parse(R"({"input":{"image_type":"none"},"output":{"output_type":"segmentation_result"}})")));
}

// Missing members read as empty type names, which is why nothing stands between the equals sign
// and the full stop in the expected messages.
TEST(MLServiceIODef, ObjectWithoutMembersGivesAnEmptyDefinition)
{
    ml_test::message_capture capture;
    const auto definition = read(QJsonObject{});
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->input.image_type, 0);
    EXPECT_TRUE(definition->input.parameters.isEmpty());
    EXPECT_EQ(definition->output.image_type, 0);
    EXPECT_TRUE(capture.contains("Order code CarSegNet has image_type=. Assuming no image."));
    EXPECT_TRUE(capture.contains("Order code CarSegNet has output_type=. Ignoring."));
}
}  // namespace
