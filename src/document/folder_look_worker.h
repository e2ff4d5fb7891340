// Whether folders exist, looked at on one thread kept for the purpose, one
// look at a time: a folder on a share that stopped answering holds that
// thread, never the window's, and a look asked every half second starts no
// thread of its own. The answer comes back through the receiver's event loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>

#include <QString>

class QObject;

namespace vel
{
class folder_look_worker
{
public:
    folder_look_worker();
    // A look still running is left to end on its own; its answer goes nowhere.
    ~folder_look_worker();
    folder_look_worker(const folder_look_worker&) = delete;
    folder_look_worker& operator=(const folder_look_worker&) = delete;

    // Looks whether each folder exists; answer is called with what was found
    // on receiver's thread, unless this worker ended first (the receiver
    // outlives the worker).
    // False (nothing asked) while the previous look has not answered.
    using answer_function = std::function<void(const std::map<QString, bool>& exists)>;
    bool look(const std::set<QString>& folders, QObject* receiver, answer_function answer);
    // A look was asked and its answer has not come back yet.
    bool looking() const { return waiting_for_answer; }

    // How many threads workers have started in this process.
    static int threads_started();

private:
    struct state;
    std::shared_ptr<state> shared;
    bool waiting_for_answer = false;
};
}  // namespace vel
