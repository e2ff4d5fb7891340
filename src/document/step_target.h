// Choosing the neighbour of a photo in a folder's listing, as stepping does.
#pragma once

#include <functional>
#include <set>

#include <QString>

namespace vel
{
// Which way a step through a folder goes, in the listing's order.
enum class step_direction
{
    next,
    previous,
};

// The file after (next) or before (previous) current in files, wrapping at
// both ends. A current path not in the list gives the first file going
// forwards and the last going backwards; an empty list gives an empty path.
QString step_target(const std::set<QString>& files, const QString& current, step_direction direction);
// The same over the files that keep accepts only, as if the others were not
// in the list.
QString step_target(const std::set<QString>& files, const QString& current, step_direction direction,
                    const std::function<bool(const QString&)>& keep);
}  // namespace vel
