// The sentence every bounded wait tells when what it waited for stayed
// silent, so that the program says it one way wherever it gives up.
#pragma once

#include <chrono>

#include <QString>

namespace zev
{
// "<what> did not answer within <wait> s" (or "ms"), without a full stop:
// the caller ends the sentence or goes on with it. what is taken as it is
// (a "%1" in a path included); one that ends its line (a path on a line of
// its own in a box) is followed by no space. Not translated: the partner's
// answers carry it.
QString did_not_answer_within(const QString& what, std::chrono::seconds wait);
QString did_not_answer_within(const QString& what, std::chrono::milliseconds wait);
}  // namespace zev
