/*
 * Checks how two predicates sort paths by what they lead to once links are followed. The fixture
 * fills a temporary folder with a plain file, a FIFO, a folder and links, and the test asks both
 * predicates about each name in its table. Paths outside that folder add an empty name and a
 * device.
 */
#include "toolkit/core/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The two flags are not opposites: a missing file or a dangling link is neither regular nor
// irregular, so both are false.
struct regular_file_case
{
    const char* name;
    bool regular;
    bool irregular;
};

class RegularFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile file(path("plain.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the
        // test.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.brush")).constData(), 0600), 0);
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.cube")));
        ASSERT_TRUE(QFile::link(path("plain.png"), path("link_to_plain.png")));
        ASSERT_TRUE(QFile::link(path("fifo.brush"), path("link_to_fifo.brush")));
        // A symbolic link can be made to a name that does not exist, which gives the dangling
        // case.
        ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling.brush")));
    }

    QString path(const char* name) const { return folder.path() + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir folder;
};

TEST_F(RegularFile, OnlyRegularFilesAfterLinksAreReadable)
{
    const regular_file_case cases[] = {
        {"plain.png", true, false},          {"link_to_plain.png", true, false}, {"fifo.brush", false, true},
        {"link_to_fifo.brush", false, true}, {"folder.cube", false, true},       {"dangling.brush", false, false},
        {"missing.png", false, false},
    };
    for (const regular_file_case& row : cases)
    {
        EXPECT_EQ(zev::is_regular_file(path(row.name)), row.regular) << row.name;
        EXPECT_EQ(zev::names_irregular_file(path(row.name)), row.irregular) << row.name;
    }
    EXPECT_FALSE(zev::is_regular_file(QString()));
    EXPECT_FALSE(zev::is_regular_file(QStringLiteral("/dev/null")));
    EXPECT_TRUE(zev::names_irregular_file(QStringLiteral("/dev/null")));
}
}  // namespace
