// The fonts the program brings along: each bundled face is added, a font
// outside the program still is, and what is no font is refused.
#include <QFile>
#include <QFontDatabase>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "src/window/bundled_fonts.h"

namespace
{
// The window's faces are handed over where they lie in the program: they
// are stored uncompressed.
TEST(BundledFonts, TheWindowsFacesAreStoredAsTheyAre)
{
    for (const char* path : {":/images/FreeSans.ttf", ":/images/FreeSansBold.ttf"})
    {
        const QResource font(QString::fromLatin1(path));
        ASSERT_TRUE(font.isValid()) << path;
        EXPECT_EQ(font.compressionAlgorithm(), QResource::NoCompression) << path;
    }
}

TEST(BundledFonts, EachFaceIsAddedFromWhereverItLiesAndWhatIsNoFontIsRefused)
{
    // A copy of a bundled face in a file of the test's own: no resource.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("copy.ttf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/images/FreeSansBold.ttf"), file));
    const QString not_a_font = folder.filePath(QStringLiteral("not_a_font.ttf"));
    {
        QFile text(not_a_font);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a font at all\n");
    }

    struct row
    {
        const char* name;
        QString path;
        QString family;  // empty: refused
    };
    const row rows[] = {
        {"the regular face in the program", QStringLiteral(":/images/FreeSans.ttf"), QStringLiteral("FreeSans")},
        {"the bold face in the program", QStringLiteral(":/images/FreeSansBold.ttf"), QStringLiteral("FreeSans")},
        {"a face in a file", file, QStringLiteral("FreeSans")},
        {"a resource that is no font", QStringLiteral(":/images/LUT_desaturate_red.3dl"), QString()},
        {"a file that is no font", not_a_font, QString()},
        {"no such resource", QStringLiteral(":/images/absent.ttf"), QString()},
    };
    std::vector<int> ids;
    for (const row& case_ : rows)
    {
        SCOPED_TRACE(case_.name);
        const int id = vel::add_bundled_font(case_.path);
        if (case_.family.isEmpty())
        {
            EXPECT_EQ(id, -1);
            continue;
        }
        ASSERT_GE(id, 0);
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{case_.family});
        for (const int earlier : ids)
            EXPECT_NE(id, earlier);
        ids.push_back(id);
    }
    for (const int id : ids)
        QFontDatabase::removeApplicationFont(id);
}
}  // namespace
