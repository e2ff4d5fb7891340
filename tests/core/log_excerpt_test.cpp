#include "toolkit/core/log_excerpt.h"

#include <gtest/gtest.h>

namespace
{
TEST(LogExcerpt, OutsideTextIsCutToAShortExcerptThatSaysItsFullSize)
{
    struct row
    {
        QByteArray text;
        int max_bytes;
        QString expected;
    };
    const row rows[] = {
        {"", 8, ""},
        {"short", 8, "short"},
        {"exactly8", 8, "exactly8"},
        {"nine char", 8, "nine cha... (9 bytes)"},
        // A character cut in two is left out whole.
        {"ab\xc3\xa9\xc3\xa9", 3, "ab... (6 bytes)"},
        {"ab\xc3\xa9\xc3\xa9", 4, QString::fromUtf8("ab\xc3\xa9... (6 bytes)")},
        {QByteArray(8 * 1024 * 1024, 'x'), 4, "xxxx... (8388608 bytes)"},
        // Placeholders in the text stay as they are.
        {"%2 %3 %1 and more", 8, "%2 %3 %1... (17 bytes)"},
    };
    for (const row& case_row : rows)
        EXPECT_EQ(zev::log_excerpt(case_row.text, case_row.max_bytes), case_row.expected) << case_row.text.left(20).data();

    EXPECT_EQ(zev::log_excerpt(QString(3000000, QLatin1Char('q')), 3), "qqq... (3000000 characters)");
    EXPECT_EQ(zev::log_excerpt(QStringLiteral("kurz"), 3), "kur... (4 characters)");
    EXPECT_EQ(zev::log_excerpt(QString::fromUtf8("a\xf0\x9f\x98\x80"), 2), "a... (3 characters)");
    EXPECT_EQ(zev::log_excerpt(QByteArray(600, 'y')).size(), zev::log_excerpt_bytes + int(sizeof("... (600 bytes)")) - 1);
}

// A path is shown whole as long as a path can be; a longer value is cut but
// for its file name, unless the name is longer than any can be.
TEST(LogExcerpt, PathsAreWholeOrKeepTheirFileName)
{
    const QString deep = "/" + QString(5000, QLatin1Char('d')) + "/IMG_0001.JPG";
    // The excerpt's end falls inside a two-byte character.
    const QString accented = "/" + QString(510, QLatin1Char('d')) + QString(2000, QChar(0xe9)) + "/a.jpg";
    struct row
    {
        const char* name;
        QString path;
        QString expected;
    };
    const row rows[] = {
        {"short", "/photos/a.jpg", "/photos/a.jpg"},
        {"as long as a path can be", deep.left(4096), deep.left(4096)},
        {"longer", deep, deep.left(512) + ".../IMG_0001.JPG"},
        {"a character cut in two is left out", accented, "/" + QString(510, QLatin1Char('d')) + ".../a.jpg"},
        {"a name as long as one can be", "/p/" + QString(4000, QLatin1Char('p')) + "/" + QString(255, QLatin1Char('n')),
         "/p/" + QString(509, QLatin1Char('p')) + ".../" + QString(255, QLatin1Char('n'))},
        {"a name longer than one can be", "/p/" + QString(5000, QLatin1Char('n')),
         "/p/" + QString(509, QLatin1Char('n')) + "... (5003 bytes)"},
        {"no folder", QString(5000, QLatin1Char('n')), QString(512, QLatin1Char('n')) + "... (5000 bytes)"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zev::path_excerpt(r.path), r.expected);
    }
}

// Secrets are blotted out wherever the excerpt would show them, one that the
// cut would halve included, while the size stays that of the whole text.
TEST(LogExcerpt, SecretsInTheExcerptAreBlottedOut)
{
    const QStringList secrets{"TOKEN-1234", "ACC-9", ""};
    struct row
    {
        QByteArray text;
        int max_bytes;
        QString expected;
    };
    const row rows[] = {
        {"no secret here", 32, "no secret here"},
        {"a TOKEN-1234 and ACC-9 twice: TOKEN-1234", 64, "a *** and *** twice: ***"},
        // The cut falls inside the token.
        {"abc TOKEN-1234 tail", 8, "abc *** ... (19 bytes)"},
        {"abc TOKEN-1234" + QByteArray(100, 'z'), 6, "abc **... (114 bytes)"},
        {QByteArray(50, 'x') + "TOKEN-1234", 4, "xxxx... (60 bytes)"},
        // A second copy halved where the search would stop, drawn into the
        // excerpt by the first one's shorter stand-in.
        {"TOKEN-1234" + QByteArray(503, 'x') + "TOKEN-1234" + QByteArray(20, 'y'), 512,
         "***" + QString(503, 'x') + "***" + QString(3, 'y') + "... (543 bytes)"},
    };
    for (const row& case_row : rows)
    {
        EXPECT_EQ(zev::log_excerpt(case_row.text, secrets, case_row.max_bytes), case_row.expected) << case_row.text.data();
        EXPECT_EQ(zev::log_excerpt(QString::fromUtf8(case_row.text), secrets, case_row.max_bytes),
                  QString(case_row.expected).replace("bytes", "characters"));
    }
    const QString huge = QString(60 * 1024 * 1024, QLatin1Char('m'));
    EXPECT_EQ(zev::log_excerpt(huge, secrets, 3), "mmm... (62914560 characters)");
}

TEST(LogExcerpt, RefusedLinesBeyondTheFirstFewAreCountedInTheSummary)
{
    zev::refused_lines lines(QStringLiteral("lines of unknown type"), 3);
    EXPECT_EQ(lines.take_summary(), "");
    int logged = 0;
    for (int i = 0; i < 1237; ++i)
        logged += lines.note() ? 1 : 0;
    EXPECT_EQ(logged, 3);
    EXPECT_FALSE(lines.summary_due());
    EXPECT_EQ(lines.take_summary(), "... and 1,234 more lines of unknown type");
    // The count starts again.
    EXPECT_TRUE(lines.note());
    EXPECT_EQ(lines.take_summary(), "");
    for (int i = 0; i < 10003; ++i)
        lines.note();
    EXPECT_TRUE(lines.summary_due());
}
}  // namespace
