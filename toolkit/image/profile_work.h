// How much work Little CMS would do with a profile. Building a transform
// evaluates every stage of a profile's tables at each node of the combined
// table: a profile of a few MiB made of thousands of stages keeps a core
// busy for minutes, and a build cannot be stopped once it runs. Real
// profiles have a handful of stages a table (Little CMS itself refuses
// curves of more than 65530 entries), so such a profile is refused before
// anything is built.
#pragma once

#include <QString>

#include <lcms2.h>

namespace zev::colour_transforms
{
// Stages in one of a profile's tables (Little CMS adds a few of its own
// when it reads one).
constexpr cmsUInt32Number default_most_stages = 64;

// Why building a transform with the profile is refused ("its table D2B0 has
// 20000 stages, more than 64"); empty when it is not. Reads the profile's
// tables, which takes time in proportion to the profile's size only.
QString work_refusal(cmsHPROFILE profile);

// Replaces the bound (tests of the time limit lift it); returns the previous one.
cmsUInt32Number set_most_stages(cmsUInt32Number stages);
}  // namespace zev::colour_transforms
