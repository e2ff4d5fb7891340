// How long the window's thread went without handling its events during a
// piece of work: a thread beside posts it a ping every 5 ms, and each ping
// handled notes the time since the one before. The longest such gap while
// the watch runs is the longest the window froze (no paint, no timer, no
// answer to the partner); a wait that lets events run ends a gap.
//
//   bench::freeze_watch watch;          // on the window's thread
//   watch.start();
//   step();                             // the work, its events processed after
//   const double longest_ms = watch.stop();
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace bench
{
class freeze_watch
{
public:
    freeze_watch()
        : pinger([this] {
              while (running.load())
              {
                  QMetaObject::invokeMethod(&receiver, [this] { pinged(); }, Qt::QueuedConnection);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~freeze_watch()
    {
        running.store(false);
        pinger.join();
        // The pings still posted go with the receiver.
    }
    freeze_watch(const freeze_watch&) = delete;
    freeze_watch& operator=(const freeze_watch&) = delete;

    // From now on (the pings already posted handled first).
    void start()
    {
        QCoreApplication::processEvents();
        last = clock::now();
        longest = clock::duration::zero();
        watching = true;
    }
    // The longest gap since start in milliseconds, the pings posted by now
    // handled first (the gap before them ends only when they are).
    double stop()
    {
        QCoreApplication::processEvents();
        watching = false;
        return std::chrono::duration<double, std::milli>(longest).count();
    }

private:
    using clock = std::chrono::steady_clock;

    void pinged()
    {
        const clock::time_point now = clock::now();
        if (watching)
            longest = std::max(longest, now - last);
        last = now;
    }

    QObject receiver;
    clock::time_point last = clock::now();
    clock::duration longest = clock::duration::zero();
    bool watching = false;
    std::atomic<bool> running{true};
    std::thread pinger;
};
}  // namespace bench
