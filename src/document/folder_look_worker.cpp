#include "src/document/folder_look_worker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "src/document/path_look.h"
#include "toolkit/core/detached_thread.h"

namespace vel
{
namespace
{
std::atomic<int> started_threads{0};
}  // namespace

struct folder_look_worker::state
{
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    bool closed = false;
    bool thread_running = false;
    bool asked = false;
    std::set<QString> folders;
    QObject* receiver = nullptr;
    answer_function answer;
};

folder_look_worker::folder_look_worker() : shared(std::make_shared<state>()) {}

folder_look_worker::~folder_look_worker()
{
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->closed = true;
    shared->answer = nullptr;
    shared->changed.notify_all();
}

int folder_look_worker::threads_started()
{
    return started_threads.load();
}

bool folder_look_worker::look(const std::set<QString>& folders, QObject* receiver, answer_function answer)
{
    if (waiting_for_answer)
        return false;
    waiting_for_answer = true;
    // The answer clears the flag on the receiver's thread before it is told.
    answer_function told = [this, answer = std::move(answer)](const std::map<QString, bool>& exists) {
        waiting_for_answer = false;
        answer(exists);
    };
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->folders = folders;
    shared->receiver = receiver;
    shared->answer = std::move(told);
    shared->asked = true;
    shared->changed.notify_all();
    if (shared->thread_running)
        return true;
    shared->thread_running = true;
    ++started_threads;
    // Detached: a look held by a stalled share may outlast this worker and
    // the window; it owns the state it uses.
    const bool started = zev::start_detached([shared = shared] {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;)
        {
            shared->changed.wait(lock, [&shared] { return shared->asked || shared->closed; });
            if (shared->closed)
                return;
            shared->asked = false;
            const std::set<QString> folders = shared->folders;
            lock.unlock();
            // Through the child kept for looks: a folder that stalls holds
            // that child, and this thread waits on its socket. A look not
            // answered in time is no answer: the round is told nothing.
            std::map<QString, bool> exists;
            bool answered = true;
            for (const QString& folder : folders)
            {
                const path_look look = look_at_path_here(folder);
                answered = answered && look.answered;
                exists[folder] = look.is_dir;
            }
            lock.lock();
            if (shared->closed)
                return;
            if (!answered)
                continue;
            // Posted under the lock: the worker's end clears the answer
            // first, and a queued answer finds it cleared.
            QObject* receiver = shared->receiver;
            if (receiver == nullptr)
                continue;
            QMetaObject::invokeMethod(
                receiver,
                [shared, exists] {
                    answer_function answer;
                    {
                        const std::lock_guard<std::mutex> guard(shared->mutex);
                        if (shared->closed)
                            return;
                        answer = shared->answer;
                    }
                    if (answer)
                        answer(exists);
                },
                Qt::QueuedConnection);
        }
    });
    if (started)
        return true;
    // No thread could start (an address-space limit): nothing is asked.
    shared->thread_running = false;
    --started_threads;
    shared->asked = false;
    shared->answer = nullptr;
    waiting_for_answer = false;
    return false;
}
}  // namespace vel
