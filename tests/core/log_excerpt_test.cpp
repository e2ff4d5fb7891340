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
    };
    for (const row& case_row : rows)
        EXPECT_EQ(zev::log_excerpt(case_row.text, case_row.max_bytes), case_row.expected) << case_row.text.left(20).data();

    EXPECT_EQ(zev::log_excerpt(QString(3000000, QLatin1Char('q')), 3), "qqq... (3000000 characters)");
    EXPECT_EQ(zev::log_excerpt(QStringLiteral("kurz"), 3), "kur... (4 characters)");
    EXPECT_EQ(zev::log_excerpt(QString::fromUtf8("a\xf0\x9f\x98\x80"), 2), "a... (3 characters)");
    EXPECT_EQ(zev::log_excerpt(QByteArray(600, 'y')).size(), zev::log_excerpt_bytes + int(sizeof("... (600 bytes)")) - 1);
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
