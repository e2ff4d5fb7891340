#include "src/document/step_target.h"

namespace vel
{
QString step_target(const std::set<QString>& files, const QString& current, step_direction direction)
{
    return step_target(files, current, direction, [](const QString&) { return true; });
}

QString step_target(const std::set<QString>& files, const QString& current, step_direction direction,
                    const std::function<bool(const QString&)>& keep)
{
    const auto found = files.find(current);
    const bool forwards = direction == step_direction::next;
    if (found == files.end() || !keep(*found))
    {
        // Not in the list: the first file going forwards, the last going backwards.
        if (forwards)
        {
            for (auto it = files.begin(); it != files.end(); ++it)
                if (keep(*it))
                    return *it;
        }
        else
        {
            for (auto it = files.rbegin(); it != files.rend(); ++it)
                if (keep(*it))
                    return *it;
        }
        return QString();
    }
    // Around the list from current, wrapping at both ends; current itself
    // when no other file is kept.
    auto it = found;
    do
    {
        if (forwards)
        {
            ++it;
            if (it == files.end())
                it = files.begin();
        }
        else
        {
            if (it == files.begin())
                it = files.end();
            --it;
        }
    } while (it != found && !keep(*it));
    return *it;
}
}  // namespace vel
