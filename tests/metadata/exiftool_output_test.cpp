/*
 * Checks how ExifTool's raw output becomes tags: the buffer collects bytes in whatever pieces they
 * arrive and gives up an answer once its marker line is complete, and the parser turns such text
 * into a tag map. The buffer tests share one rule: a taken answer leaves the buffer together with
 * its marker, and later bytes stay.
 */
#include "toolkit/metadata/exiftool_output.h"

#include <gtest/gtest.h>

namespace zev
{
namespace
{
TEST(ExiftoolOutputBuffer, MarkerCompletesOnlyWhenItsLineEndArrives)
{
    // Fed one byte at a time, the answer appears exactly with the last byte.
    for (const QByteArray& line_end : {QByteArray("\n"), QByteArray("\r\n")})
    {
        const QByteArray stream = "-A=1\n-B={ready7}\n{ready7}" + line_end + "rest";
        // With "\n" this is 26 (5 + 12 + 8 + 1), with "\r\n" 27, so the answer is due at i = 25 or
        // 26.
        const int complete_at = stream.indexOf("rest");
        exiftool_output_buffer buffer;
        for (int i = 0; i < stream.size(); ++i)
        {
            buffer.append(stream.mid(i, 1));
            const auto answer = buffer.take_answer("{ready7}");
            if (i + 1 == complete_at)
            {
                ASSERT_TRUE(answer.has_value());
                EXPECT_EQ(*answer, "-A=1\n-B={ready7}\n");
            }
            else
                EXPECT_FALSE(answer.has_value()) << i;
        }
        EXPECT_EQ(buffer.bytes(), "rest");
    }
}

TEST(ExiftoolOutputBuffer, IgnoresMarkersOfOtherShapes)
{
    struct row
    {
        const char* bytes;
        const char* answer;  // nullptr: not complete
    };
    // A marker counts only as a whole line: the closing brace tells {ready3} from {ready31}, and a
    // lone "\r" still waits for its "\n". Another command's marker line is kept as part of the
    // answer.
    const row rows[] = {
        {"{ready3}\n", ""},
        {"x{ready3}\n", nullptr},
        {"{ready3}x\n", nullptr},
        {"{ready3}\r", nullptr},
        {"{ready3}\rx\n", nullptr},
        {"{ready31}\n", nullptr},
        {"a\n{ready31}\n{ready3}\n", "a\n{ready31}\n"},
        {"{ready3", nullptr},
    };
    for (const row& r : rows)
    {
        exiftool_output_buffer buffer;
        buffer.append(r.bytes);
        const auto answer = buffer.take_answer("{ready3}");
        EXPECT_EQ(answer.has_value(), r.answer != nullptr) << r.bytes;
        // Either side may be empty here; a mismatch has already been reported above.
        if (answer && r.answer)
        {
            EXPECT_EQ(*answer, r.answer);
        }
    }
}

TEST(ExiftoolOutputBuffer, EveryCommandHasItsOwnMarker)
{
    exiftool_output_buffer buffer;
    buffer.append("one\n{ready1}\ntwo\n");
    EXPECT_EQ(buffer.take_answer("{ready1}").value(), "one\n");
    // A failed take must leave "two\n" in place, since the next answer is made of it.
    EXPECT_FALSE(buffer.take_answer("{ready2}").has_value());
    buffer.append("{ready2}\n");
    EXPECT_EQ(buffer.take_answer("{ready2}").value(), "two\n");
    EXPECT_TRUE(buffer.bytes().isEmpty());
}

TEST(ExiftoolTagLines, ParsesArgumentForm)
{
    const QByteArray output = "-Description=a=b=c\n"
                              "\n"
                              "no equals sign\n"
                              "  -Spaced  =  value with blanks  \r\n"
                              "-Twice=first\n"
                              "-Twice=second\r\n"
                              "=orphan\n"
                              "-Empty=\n"
                              "-Utf8=\xc3\xa9\n"
                              "-AfterNul=x\0-Hidden=y\n";
    const exif_tag_map tags = parse_exiftool_tag_lines(QByteArray(output.constData(), output.size()));
    // Names end at the first "=", a line without one gives no entry, and the later of two equal
    // names wins.
    const exif_tag_map expected = {
        // The first character goes before trimming, as ExifTool never indents.
        {"Description", "a=b=c"}, {"-Spaced", "value with blanks"}, {"Twice", "second"}, {"", "orphan"},
        {"Empty", ""},           {"Utf8", QString::fromUtf8("é")}, {"AfterNul", "x"},
    };
    EXPECT_EQ(tags, expected);
    EXPECT_TRUE(parse_exiftool_tag_lines("").empty());
}
}  // namespace
}  // namespace zev
