/*
 * Both overloads hand their count and unit to one helper, which joins the sentence by
 * concatenation, so place markers inside what are not substituted. The amount is not converted:
 * 1500 ms reads "1500 ms".
 */
#include "toolkit/core/unanswered_text.h"

namespace zev
{
namespace
{
QString unanswered(const QString& what, long long amount, QLatin1String unit)
{
    const QLatin1String gap = what.endsWith(QLatin1Char('\n')) ? QLatin1String("") : QLatin1String(" ");
    return what + gap + QLatin1String("did not answer within ") + QString::number(amount) + QLatin1Char(' ') + unit;
}
}  // namespace

QString did_not_answer_within(const QString& what, std::chrono::seconds wait)
{
    return unanswered(what, static_cast<long long>(wait.count()), QLatin1String("s"));
}

QString did_not_answer_within(const QString& what, std::chrono::milliseconds wait)
{
    return unanswered(what, static_cast<long long>(wait.count()), QLatin1String("ms"));
}
}  // namespace zev
