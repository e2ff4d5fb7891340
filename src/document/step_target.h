// Choosing the neighbour of a photo in a folder's listing, as stepping does.
#pragma once

#include <functional>
#include <set>

#include <QString>

namespace vel
{
// The file after (direction 0) or before (1) current in files, wrapping at
// both ends. A current path not in the list gives the first file going
// forwards and the last going backwards; an empty list gives an empty path.
QString step_target(const std::set<QString>& files, const QString& current, int direction);
// The same over the files that keep accepts only, as if the others were not
// in the list.
QString step_target(const std::set<QString>& files, const QString& current, int direction,
                    const std::function<bool(const QString&)>& keep);
}  // namespace vel
