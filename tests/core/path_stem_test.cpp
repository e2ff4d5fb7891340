/*
 * Runs one table of paths through path_without_extension and file_stem, where the second result is
 * the part of the first after its last slash.
 */
#include "toolkit/core/path_stem.h"

#include <gtest/gtest.h>

TEST(PathStem, CutsOnlyTheFileNamesLastExtension)
{
    struct row
    {
        const char* path;
        const char* without_extension;
        const char* stem;
    };
    // A dot in a folder's name cuts nothing, so "/x.d/photo" stays whole, while the leading dot of
    // ".hidden" counts as an extension and leaves an empty stem.
    const row rows[] = {
        {"/x/a.tar.gz", "/x/a.tar", "a.tar"},
        {"/x/photo", "/x/photo", "photo"},
        {"/x.d/photo", "/x.d/photo", "photo"},
        {"/x/.hidden", "/x/", ""},
        {"IMG_0001.JPG", "IMG_0001", "IMG_0001"},
        {"/x/name.", "/x/name", "name"},
        {"", "", ""},
    };
    for (const row& r : rows)
    {
        EXPECT_EQ(zev::path_without_extension(QString::fromUtf8(r.path)), QString::fromUtf8(r.without_extension)) << r.path;
        EXPECT_EQ(zev::file_stem(QString::fromUtf8(r.path)), QString::fromUtf8(r.stem)) << r.path;
    }
}
