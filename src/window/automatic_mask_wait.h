// The automatic AI mask of a photo opened while the window is being built
// (the last run's photo, one named on the command line) cannot be asked for
// then: the window is not shown yet and the service may still be connecting.
// That request waits, without a loop, for the window's first show and for the
// service to take orders (or for there to be none to wait for); then it is
// asked for once, for the photo current then, if that photo still wants one.
#pragma once

#include <functional>

#include <QObject>

namespace vel
{
class automatic_mask_wait : public QObject
{
public:
    struct calls
    {
        std::function<bool()> window_shown;
        // The service takes orders now, or no service was started.
        std::function<bool()> service_ready;
        // Asks for the current photo's automatic mask, if it still wants one.
        std::function<void()> ask;
    };
    explicit automatic_mask_wait(calls how, QObject* parent = nullptr);

    // A request that came before the window was ready.
    void hold();
    bool holds() const { return held; }
    // The window was shown or the service's state changed: a held request
    // is asked for from the event loop once both are ready.
    void readiness_changed();

private:
    bool ready() const;

    calls how;
    bool held = false;
    bool ask_queued = false;
};
}  // namespace vel
