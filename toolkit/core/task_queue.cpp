#include "toolkit/core/task_queue.h"

#include <QCoreApplication>

namespace zev
{
void task_queue::execute_task()
{
    if (tasks.empty())
        return;
    // A copy runs, so a task that adds to the list cannot destroy itself.
    const auto task = tasks.front();
    task();
    if (!tasks.empty())
        tasks.erase(tasks.begin());
    QCoreApplication::processEvents();
}
}  // namespace zev
