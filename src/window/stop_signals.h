// Stops asked for from outside the program (TERM, INT, HUP): the signal
// handler only writes the signal's number into a pipe, which is all a handler
// may safely do; a notifier on the pipe's other end hands the stop to the
// event loop, where the window closes as it always does.
#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace vel
{
class stop_signals : public QObject
{
public:
    // Installs the handlers; stop runs on the event loop once per arrival
    // (signals that arrive together run it once, with the last of them).
    // One watcher at a time.
    explicit stop_signals(std::function<void(int signal)> stop, QObject* parent = nullptr);
    // Puts the previous handlers back and closes the pipe.
    ~stop_signals() override;

    stop_signals(const stop_signals&) = delete;
    stop_signals& operator=(const stop_signals&) = delete;

    // The signals handled.
    static const int handled[3];

    // Runs stop now for a signal that has arrived but not been handled yet
    // (for a caller that has not turned the event loop since); nothing
    // otherwise.
    void handle_pending();

private:

    std::function<void(int)> stop;
    int read_end = -1;
    QSocketNotifier* notifier = nullptr;
};
}  // namespace vel
