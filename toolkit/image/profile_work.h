// How much work Little CMS would do with a profile. Building a transform
// evaluates every stage of a profile's tables at each node of the combined
// table: a profile of a few MiB made of thousands of stages keeps a core
// busy for minutes, and a build cannot be stopped once it runs. Even reading
// such a table takes that long (Little CMS's reading of a multi-process
// element table grows with the square of its elements), so the stages are
// counted in the profile's bytes, before Little CMS sees it. Real profiles
// have a handful of stages a table (Little CMS itself refuses curves of more
// than 65530 entries).
#pragma once

#include <QByteArray>
#include <QString>

#include <lcms2.h>

namespace zev::colour_transforms
{
// Stages in one of a profile's tables.
constexpr cmsUInt32Number default_most_stages = 64;

// Why building a transform with the profile is refused ("its table D2B0 has
// 20000 stages, more than 64"); empty when it is not. Reads the tag table
// and the tables' own headers only: linear in the number of tags, whatever
// the tables hold. Bytes that are no profile are left to Little CMS.
QString work_refusal(const QByteArray& profile);

// Replaces the bound (tests of the time limit lift it); returns the previous one.
cmsUInt32Number set_most_stages(cmsUInt32Number stages);
}  // namespace zev::colour_transforms
