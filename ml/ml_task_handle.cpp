/*
 * Forwards the caller's requests to the attached task and answers with an empty result or state 1
 * when there is none.
 */
#include "ml/ml_task_handle.h"

#include "ml/ml_task.h"

namespace zev
{
ml_task_handle::ml_task_handle(ml_api::ml_task* attached, QObject* parent) : QObject(parent), task(attached) {}

ml_task_handle::~ml_task_handle()
{
    if (!task)
        return;
    // Cleared first, so that the task's destructor, run later from the event loop, does not write
    // into the destroyed handle.
    task->handle = nullptr;
    task->deleteLater();
}

std::any ml_task_handle::result() const
{
    return task ? task->result() : std::any();
}

std::any ml_task_handle::take_result()
{
    return task ? task->take_result() : std::any();
}

int ml_task_handle::task_state() const
{
    return task ? task->task_state() : 1;
}

void ml_task_handle::cancel()
{
    if (task && task->can_cancel())
        task->cancel();
}
}  // namespace zev
