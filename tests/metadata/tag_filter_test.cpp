/*
 * Checks which tags strip_tags drops, what add_software_tags writes, and the tables of known tags
 * behind them. The filter test runs one map through both settings of the file name switch. The
 * table test guards the sorting that a binary search needs, as well as sizes and spot entries, so
 * an edit to a table shows up here.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "toolkit/metadata/exiftool.h"
#include "toolkit/metadata/known_tags.h"

namespace zev
{
namespace
{
TEST(TagFilter, KeepsAndRemoves)
{
    const char* removed[] = {
        "FileSize", "MIMEType", "ImageSize", "FileAccessDate", "ExifToolVersion", "Megapixels", "StripOffsets",
        "LookName", "OverrideLookVignette", "ThumbnailLength", "ThumbnailOffset", "PhotoshopThumbnail", "Compression",
        "FilePermissions", "FileUserID", "FileGroupID", "HardLink", "SymLink", "TestName", "Geotag", "iTunesU",
        "A100DataOffset",
    };
    // The last six are near misses: a name must match whole and in its exact case, so "filesize",
    // "System:FileSize" and "FileSize " with its trailing space all stay.
    const char* kept[] = {
        "Make", "Model", "Artist", "DateTimeOriginal", "Keywords", "Orientation", "Description", "UserComment",
        "FileModifyDate", "FileCreateDate", "ExifImageWidth", "ExifImageHeight",
        "filesize", "XMP-dc:Description", "Orientation#", "System:FileSize", "FileSize ", "File\xc3\xa9",
    };
    exif_tag_map tags;
    for (const char* name : removed)
        tags[name] = "r";
    for (const char* name : kept)
        tags[QString::fromUtf8(name)] = "k";
    // These two stand outside both lists because their fate depends on keep_file_names.
    tags["FileName"] = "a.jpg";
    tags["Directory"] = "/tmp";
    const exif_tag_map original = tags;

    for (const bool keep_file_names : {false, true})
    {
        const exif_tag_map stripped = exiftool::strip_tags(tags, keep_file_names);
        exif_tag_map expected;
        for (const char* name : kept)
            expected[QString::fromUtf8(name)] = "k";
        if (keep_file_names)
        {
            expected["FileName"] = "a.jpg";
            expected["Directory"] = "/tmp";
        }
        EXPECT_EQ(stripped, expected) << keep_file_names;
        // Stripping a second time must change nothing.
        EXPECT_EQ(exiftool::strip_tags(stripped, keep_file_names), stripped);
    }
    EXPECT_EQ(tags, original);
    EXPECT_TRUE(exiftool::strip_tags({}, false).empty());
}

TEST(SoftwareTags, StampsOrganizationAndApplication)
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();

    struct row
    {
        const char* organization;
        const char* application;
        const char* text;
    };
    // An empty organization still leaves the separator. The last row holds place markers that must
    // come out as they are: filling "%1 - %2" with one arg() call after another would first give
    // "%2 Org - %2" and then "App %1 Org - App %1".
    const row rows[] = {
        {"Kestrune", "Veltrim", "Kestrune - Veltrim"},
        {"", "Veltrim", " - Veltrim"},
        {"%2 Org", "App %1", "%2 Org - App %1"},
    };
    for (const row& r : rows)
    {
        QCoreApplication::setOrganizationName(r.organization);
        QCoreApplication::setApplicationName(r.application);
        exif_tag_map tags{{"Software", "old"}, {"Make", "kept"}};
        exiftool::add_software_tags(tags);
        EXPECT_EQ(tags, (exif_tag_map{{"Software", r.text}, {"CreatorTool", r.text}, {"Make", "kept"}}));
        exif_tag_map empty;
        exiftool::add_software_tags(empty);
        // Both Software and CreatorTool are added even when neither was there.
        EXPECT_EQ(empty.size(), 2u);
    }
    // The names belong to the whole process, so later tests would otherwise see those of the last
    // row.
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}

TEST(KnownTags, TablesHoldWhatTheFilterExpects)
{
    // An assertion that stops the test, because front() and back() below are undefined on an empty
    // table.
    ASSERT_EQ(uncopied_tags.size(), 10836u);
    EXPECT_EQ(uncopied_tags.front(), "A100DataOffset");
    EXPECT_EQ(uncopied_tags.back(), "iTunesU");
    // The order is by byte value, capitals before small letters, which is why "iTunesU" comes
    // last.
    EXPECT_TRUE(std::is_sorted(uncopied_tags.begin(), uncopied_tags.end()));
    // In a sorted table equal names lie side by side, so comparing neighbours finds any duplicate.
    EXPECT_EQ(std::adjacent_find(uncopied_tags.begin(), uncopied_tags.end()), uncopied_tags.end());
    for (std::string_view name : uncopied_tags)
    {
        EXPECT_GE(name.size(), 2u);
        EXPECT_LE(name.size(), 43u);
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string_view::npos)
            << name;
    }
    const auto holds = [](std::string_view name) {
        return std::binary_search(uncopied_tags.begin(), uncopied_tags.end(), name);
    };
    EXPECT_TRUE(holds("FileAccessDate"));
    // Compression and LookName are absent here although strip_tags removes them in the first test,
    // so the filter does not rest on this table alone.
    for (const char* name : {"FileCreateDate", "FileModifyDate", "FileName", "Directory", "Compression", "LookName",
                             "Make", "Orientation", "Description"})
        EXPECT_FALSE(holds(name)) << name;

    EXPECT_EQ(metadata_file_extensions.size(), 104u);
    // Digits sort before letters, which puts "360" first.
    EXPECT_EQ(*metadata_file_extensions.begin(), "360");
    EXPECT_EQ(*metadata_file_extensions.rbegin(), "xmp");
    EXPECT_EQ(metadata_file_extensions.count("jpg"), 1u);
    EXPECT_EQ(file_date_tags, (std::vector<std::string_view>{"FileAccessDate", "FileCreateDate", "FileModifyDate"}));
}
}  // namespace
}  // namespace zev
