// The caller's handle of one machine-learning task: it reports the start,
// the progress and the end of the task as signals and gives its result. The
// caller owns it (it is a Qt child of the front until then) and must keep it
// at least until finished; deleting it takes the task with it.
//
// Signals in order: started; progress after each step; then finished(true),
// or finished(false) followed by failed. A shadow request on a process that
// makes no shadows gives failed, then finished(false), without started. No
// signal comes before the request has returned to the event loop.
#pragma once

#include <any>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "ml/task_info.h"

namespace zev
{
namespace ml_api
{
class ml_task;
}

class ml_task_handle : public QObject
{
    Q_OBJECT

public:
    explicit ml_task_handle(ml_api::ml_task* task, QObject* parent = nullptr);
    // Detaches the task and deletes it later.
    ~ml_task_handle() override;

    // The task's result (a std::any holding a zev::image_unified<zev::image_simple<1>>,
    // 0 by 0 until the task has finished); empty without a task.
    std::any result() const;
    // The same moved out of the task, which holds none afterwards.
    std::any take_result();
    // The task's state; 1 without a task.
    int task_state() const;

    ml_api::ml_task* task = nullptr;  // not owned here in the Qt sense; cleared by the task's destructor
    // Set before failed: the service took the order and gave no result
    // within its time (an error of the task all the same).
    bool no_answer_in_time = false;

signals:
    void started();
    void finished(bool success);
    void failed(zev::ml_task_error error, QString error_detail);
    void ready();
    void progress(int steps_done, int steps_total);

public slots:
    // Cancels when the task can; no task of this system can.
    void cancel();
};
}  // namespace zev

Q_DECLARE_METATYPE(zev::ml_task_error)
