#include "toolkit/core/unanswered_text.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;

TEST(UnansweredText, SaysWhatStayedSilentAndForHowLong)
{
    EXPECT_EQ(zev::did_not_answer_within(QStringLiteral("The drive"), 20s), "The drive did not answer within 20 s");
    EXPECT_EQ(zev::did_not_answer_within(QStringLiteral("ExifTool"), 300ms), "ExifTool did not answer within 300 ms");
    EXPECT_EQ(zev::did_not_answer_within(QStringLiteral("The session bus"), 0ms),
              "The session bus did not answer within 0 ms");
    // A name on a line of its own is followed by no space.
    EXPECT_EQ(zev::did_not_answer_within(QStringLiteral("The drive of\n\"/a\"\n"), 30s),
              "The drive of\n\"/a\"\ndid not answer within 30 s");
    // A place marker in a name is part of the name, not a place for the wait.
    EXPECT_EQ(zev::did_not_answer_within(QStringLiteral("The drive of \"/a/%1%2\""), 2s),
              "The drive of \"/a/%1%2\" did not answer within 2 s");
}
}  // namespace
