// A Qt object that runs queued functions one per call of its slot.
// Nothing in the system creates one; it is part of the toolkit's offer.
#pragma once

#include <functional>
#include <vector>

#include <QObject>

namespace zev
{
class task_queue : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    std::vector<std::function<void()>> tasks;

public slots:
    // With a non-empty list: calls the first function, removes it from the
    // list, then lets Qt process pending events. With an empty list: nothing.
    void execute_task();
};
}  // namespace zev
