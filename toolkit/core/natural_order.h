// The order in which people expect numbered names.
#pragma once

#include <QString>

namespace zev
{
// Walks both texts by UTF-16 unit: runs of digits ("0" to "9", and above
// U+007F any decimal digit) compare as numbers (a01 and a1 are equivalent), a
// digit sorts before a non-digit, other units compare by value (case-sensitive:
// "B" before "a"); a text that runs out first sorts first. So img2 < img10.
bool natural_less(const QString& a, const QString& b);
}  // namespace zev
