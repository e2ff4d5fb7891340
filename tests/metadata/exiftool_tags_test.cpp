// Tag reading and writing against the installed exiftool.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
using tags_test = real_exiftool_test;

// Reads every value back twice: a separate exiftool run must give the exact text stored, while
// read_tags may return the flattened form in read_back.
TEST_F(tags_test, WritesAndReadsBackAwkwardValues)
{
    struct row
    {
        const char* tag;
        QString value;
        // What the stay-open reader returns: its argument form prints line
        // feeds as "." and trims.
        QString read_back;
    };
    // In Title the line feed becomes ".", the "\r\n" becomes "..", and "{ready0}" looks like the
    // stay-open end marker, so a reader that stopped at it would lose the rest. Subject loses its
    // leading blank and shows its tab as ".".
    const row rows[] = {
        {"Comment", "a=b==c 100% %1 %s", "a=b==c 100% %1 %s"},
        {"Description", QString::fromUtf8("Zürich – 東京 \"quoted\" 'single'"),
         QString::fromUtf8("Zürich – 東京 \"quoted\" 'single'")},
        {"Title", "first line\nsecond line\r\n{ready0}\nback\\slash \"q\"", "first line.second line..{ready0}.back\\slash \"q\""},
        {"Subject", " leading blank\ttab", "leading blank.tab"},
        {"Artist", "$dollar @at <=/etc/hostname -execute", "$dollar @at <=/etc/hostname -execute"},
    };
    for (const char* format : {"JPG", "PNG"})
    {
        const QString file = make_image(QStringLiteral("awkward.") + format, format);
        exif_tag_map tags;
        for (const row& r : rows)
            tags[r.tag] = r.value;
        ASSERT_TRUE(exiftool::write_tags(file, tags)) << format;

        const QJsonObject json = read_with_separate_exiftool(file);
        const exif_tag_map read = exiftool::read_tags(file);
        for (const row& r : rows)
        {
            EXPECT_EQ(json.value(r.tag).toString(), r.value) << format << " " << r.tag;
            // at() throws on an absent key, so the count is asserted first.
            ASSERT_EQ(read.count(r.tag), 1u) << format << " " << r.tag;
            EXPECT_EQ(read.at(r.tag), r.read_back) << format << " " << r.tag;
        }
    }
}

// One refused value does not hold back the others: the call returns false, yet Artist is in the
// file. A false result therefore does not mean that the file is unchanged.
TEST_F(tags_test, ValueThatCannotBeCarriedIsLeftOutAndReported)
{
    // ExifTool's C-string lines would insert a backslash before "$".
    const QString file = make_image("refused.jpg", "JPG");
    // It takes both a line break and "$" to be refused. The test above writes "$dollar" without a
    // line break and a multi-line Title without "$", and both arrive.
    EXPECT_FALSE(exiftool::write_tags(file, {{"Comment", "line\n$HOME"}, {"Artist", "kept"}}));
    const QJsonObject json = read_with_separate_exiftool(file);
    EXPECT_FALSE(json.contains("Comment"));
    EXPECT_EQ(json.value("Artist").toString(), "kept");
}

TEST_F(tags_test, AwkwardFileNames)
{
    // In an exiftool argument file a leading "-" reads as an option, a leading "#" as a comment
    // line, and leading blanks are dropped; "%d" and "%s" are format codes.
    const QString names[] = {
        QString::fromUtf8("blank and quote\" ' é ü 東京.jpg"),
        "-overwrite_original.jpg",
        "#comment.jpg",
        " leading blank.jpg",
        "%d %s.jpg",
    };
    for (const QString& name : names)
    {
        const QString file = make_image(name, "JPG");
        // The name doubles as the comment, so reading it back also shows that the right file was
        // written.
        ASSERT_TRUE(exiftool::write_tags(file, {{"Comment", name}})) << name.toStdString();
        EXPECT_EQ(read_with_separate_exiftool(file).value("Comment").toString(), name);
        EXPECT_EQ(exiftool::read_tags(file)[QStringLiteral("Comment")], name.trimmed());
    }
    // Relative names, even those that look like options, are the files in
    // the current folder.
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back before the expectation
    // below.
    QDir::setCurrent(folder.path());
    const exif_tag_map relative = exiftool::read_tags("-overwrite_original.jpg");
    QDir::setCurrent(previous);
    EXPECT_EQ(relative.count("Comment"), 1u);
}

TEST_F(tags_test, PathWithLineBreakIsRefused)
{
    const QString file = make_image("two\nlines.jpg", "JPG");
    // Without the file in place, the refusals below could come from its absence instead of its
    // name.
    ASSERT_TRUE(QFileInfo::exists(file));
    // The local QFile closes when the lambda returns, so no handle is open during the write.
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(exiftool::write_tags(file, {{"Comment", "x"}}));
    EXPECT_TRUE(exiftool::read_tags(file).empty());
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(tags_test, ReadsAllSelectedAndGroupedTags)
{
    const QString file = make_image("read.jpg", "JPG");
    // The "#" suffix means the raw value: 6 is stored, a plain read gives "Rotate 90 CW", and
    // "Orientation#" gives "6" again.
    ASSERT_TRUE(exiftool::write_tags(file, {{"XMP-dc:Description", "grouped"}, {"Orientation#", "6"}}));

    const exif_tag_map all = exiftool::read_tags(file);
    EXPECT_EQ(all.at("Description"), "grouped");
    EXPECT_EQ(all.at("Orientation"), "Rotate 90 CW");
    EXPECT_EQ(all.at("FileName"), "read.jpg");
    EXPECT_EQ(all.at("ImageWidth"), "8");

    // With true the keys carry their group, so the bare "Description" is gone.
    const exif_tag_map grouped = exiftool::read_tags(file, true);
    EXPECT_EQ(grouped.at("XMP-dc:Description"), "grouped");
    EXPECT_EQ(grouped.count("Description"), 0u);

    const exif_tag_map selected = exiftool::read_selected_tags(file, {"ImageWidth", "Orientation#", "Execute"});
    // The whole map is compared: "Execute" is asked for but must add no entry. A name with a blank
    // in it yields an empty map.
    EXPECT_EQ(selected, (exif_tag_map{{"ImageWidth", "8"}, {"Orientation#", "6"}}));
    EXPECT_TRUE(exiftool::read_selected_tags(file, {"bad name"}).empty());
}

TEST_F(tags_test, ReportsFilesExifToolCannotUpdate)
{
    const QString file = folder.filePath("plain.txt");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image\n");
    // Closing flushes the text, so exiftool sees the full content.
    text.close();
    EXPECT_FALSE(exiftool::write_tags(file, {{"Comment", "x"}}));
    // A file without write errors but nothing to write succeeds.
    EXPECT_TRUE(exiftool::write_tags(make_image("empty.jpg", "JPG"), {}));
    EXPECT_TRUE(exiftool::read_tags(folder.filePath("missing.jpg")).empty());
}

// ExifTool treats these names as file operations: writing them changes the mode, creates links or
// moves the file. strip_tags has to drop them before the write, while Artist passes through.
TEST_F(tags_test, CopiedTagsNeverTouchTheFileSystem)
{
    const QString source = make_image("source.jpg", "JPG");
    const QString target = make_image("target.jpg", "JPG");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    exif_tag_map tags = exiftool::read_tags(source);
    // Shows that a plain read really returns such a tag, so copying what was read would carry it
    // along.
    ASSERT_EQ(tags.count("FilePermissions"), 1u);
    tags["Artist"] = "copied";
    tags["FilePermissions"] = "rwxrwxrwx";
    tags["SymLink"] = folder.filePath("link.jpg");
    tags["HardLink"] = folder.filePath("hard.jpg");
    tags["Directory"] = folder.filePath("moved");

    EXPECT_TRUE(exiftool::write_tags(target, exiftool::strip_tags(tags, false)));
    EXPECT_EQ(read_with_separate_exiftool(target).value("Artist").toString(), "copied");
    // The mask drops the owner bits, which Qt reports beside the user bits: 0x6600 becomes 0x0600.
    // An applied "rwxrwxrwx" would leave 0x0777.
    EXPECT_EQ(QFile::permissions(target) & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("link.jpg")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("hard.jpg")));
    EXPECT_TRUE(QFileInfo::exists(target));
}

// One call fills both tags with the same text, built here from the application's own names.
TEST_F(tags_test, SoftwareTagsAreWritten)
{
    const QString file = make_image("software.png", "PNG");
    ASSERT_TRUE(exiftool::write_software_tags(file));
    const QString expected = QCoreApplication::organizationName() + " - " + QCoreApplication::applicationName();
    const QJsonObject json = read_with_separate_exiftool(file);
    EXPECT_EQ(json.value("Software").toString(), expected);
    EXPECT_EQ(json.value("CreatorTool").toString(), expected);
}
}  // namespace
}  // namespace zev::test
