#include "toolkit/core/input_hold.h"

#include <QAbstractEventDispatcher>

namespace zev
{
namespace
{
// GUI thread only, as the waits are.
int holds = 0;
}  // namespace

input_hold::input_hold()
{
    ++holds;
}

input_hold::~input_hold()
{
    if (--holds > 0)
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

bool input_held()
{
    return holds > 0;
}
}  // namespace zev
