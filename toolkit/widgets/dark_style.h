// Rules of the dark look that many toolkit sheets share.
#pragma once

namespace zev
{
// Ends nearly every toolkit sheet, so that tool tips of a widget and its
// children are dark too.
constexpr const char tooltip_rule[] =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
}  // namespace zev
