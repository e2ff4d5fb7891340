/*
 * Tests how exiftool_arguments builds the lines of an ExifTool argument file from tag assignments,
 * file paths and tag requests. Each accepted call adds one line to the command, and a refused call
 * adds nothing and returns false. Because ExifTool takes every line as one argument, the checks
 * centre on input that could break a line in two or turn it into an option.
 */
#include "toolkit/metadata/exiftool_arguments.h"

#include <QDir>

#include <gtest/gtest.h>

namespace zev
{
namespace
{
TEST(ExiftoolArguments, AssignmentLines)
{
    struct row
    {
        QString name;
        QString value;
        const char* line;  // nullptr: refused
    };
    // A value with a line break, tab or other control character, or a leading space, takes the
    // #[CSTR] form, in which a line break is written as a backslash and n. In that form "$" and
    // "@" are refused, though a plain value may hold them. Names are refused if they are ExifTool
    // options such as csv, end in "-", or contain "all" as a whole part in any case; "Allow" and
    // "AllDates" pass.
    const row rows[] = {
        {"Comment", "plain = 100% $x @y", "-Comment=plain = 100% $x @y\n"},
        {"XMP-dc:Description", QString::fromUtf8("é東"), "-XMP-dc:Description=\xc3\xa9\xe6\x9d\xb1\n"},
        {"Orientation#", "1", "-Orientation#=1\n"},
        {"Comment", "", "-Comment=\n"},
        {"Comment", "a\nb", "#[CSTR]-Comment=a\\nb\n"},
        {"Comment", "a\r\n\tb\\c\"d", "#[CSTR]-Comment=a\\r\\n\\tb\\\\c\"d\n"},
        {"Comment", " leading", "#[CSTR]-Comment= leading\n"},
        {"Comment", "bell\a", "#[CSTR]-Comment=bell\a\n"},
        {"Comment", "line\n$HOME", nullptr},
        {"Comment", "line\n@list", nullptr},
        {"Comment", QString("nul") + QChar(0), nullptr},
        {"", "x", nullptr},
        {"Bad Name", "x", nullptr},
        {"Name=x", "x", nullptr},
        {"Name\n-o", "x", nullptr},
        {"-Name", "x", nullptr},
        {"Title-", "x", nullptr},
        {"XMP-dc:Subject-", "x", nullptr},
        {"Orientation#-", "1", nullptr},
        {"XMP-dc:Title", "x", "-XMP-dc:Title=x\n"},
        {"TagsFromFile", "/etc/passwd", nullptr},
        {"csv", "/tmp/x.csv", nullptr},
        {"J", "/tmp/x.json", nullptr},
        {"json", "/tmp/x.json", nullptr},
        {"All", "x", nullptr},
        {"ALL", "", nullptr},
        {"XMP:all", "x", nullptr},
        {"Xmp-all", "x", nullptr},
        {"all#", "x", nullptr},
        {"Allow", "x", "-Allow=x\n"},
        {"all_of", "x", "-all_of=x\n"},
        {"AllDates", "x", "-AllDates=x\n"},
    };
    for (const row& r : rows)
    {
        exiftool_arguments arguments;
        const bool added = arguments.add_assignment(r.name, r.value);
        EXPECT_EQ(added, r.line != nullptr) << r.name.toStdString() << " = " << r.value.toStdString();
        // A refused assignment must leave the command empty, with no partial line.
        EXPECT_EQ(arguments.command(), QByteArray(r.line ? r.line : "")) << r.name.toStdString();
        // The reason is set when the assignment is refused and empty when it is accepted.
        EXPECT_EQ(arguments.last_refusal().isEmpty(), added);
    }
}

TEST(ExiftoolArguments, FilePathsAreAbsoluteAndSingleLine)
{
    exiftool_arguments arguments;
    EXPECT_TRUE(arguments.add_file("/tmp/a b/#c.jpg"));
    // Made absolute, the path starts with a slash and cannot be taken for an option. In the same
    // way the "#" above, not being first in its line, starts no comment.
    EXPECT_TRUE(arguments.add_file("-x.jpg"));
    EXPECT_FALSE(arguments.add_file("/tmp/a\nb.jpg"));
    EXPECT_FALSE(arguments.add_file("/tmp/a\rb.jpg"));
    EXPECT_FALSE(arguments.add_file(QString("/tmp/a") + QChar(0) + "b.jpg"));
    EXPECT_FALSE(arguments.add_file(""));
    EXPECT_EQ(arguments.command(), "/tmp/a b/#c.jpg\n" + QDir::current().absoluteFilePath("-x.jpg").toUtf8() + "\n");
}

TEST(ExiftoolArguments, TagRequestsCannotBeOptions)
{
    exiftool_arguments arguments;
    // A name without a group gets "All:" in front, so "Execute" becomes -All:Execute and is not
    // read as the option -execute. A name that has a group, as below, stays as it is.
    EXPECT_TRUE(arguments.add_tag_request("Execute"));
    EXPECT_TRUE(arguments.add_tag_request("o"));
    EXPECT_TRUE(arguments.add_tag_request("XMP-dc:Title"));
    EXPECT_FALSE(arguments.add_tag_request("stay_open 0"));
    EXPECT_FALSE(arguments.add_tag_request("Title-"));
    EXPECT_EQ(arguments.command(), "-All:Execute\n-All:o\n-XMP-dc:Title\n");
}
}  // namespace
}  // namespace zev
