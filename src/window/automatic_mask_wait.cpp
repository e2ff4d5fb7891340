#include "src/window/automatic_mask_wait.h"

#include <QTimer>

vel::automatic_mask_wait::automatic_mask_wait(calls how, QObject* parent) : QObject(parent), how(std::move(how)) {}

void vel::automatic_mask_wait::hold()
{
    if (!held)
        qInfo("The automatic AI mask waits until the window is shown and the service takes orders.");
    held = true;
    readiness_changed();
}

bool vel::automatic_mask_wait::ready() const
{
    return how.window_shown() && how.service_ready();
}

void vel::automatic_mask_wait::readiness_changed()
{
    if (!held || ask_queued || !ready())
        return;
    // Not from inside the show or the service's signal: the request waits
    // for its answer in an event loop of its own.
    ask_queued = true;
    QTimer::singleShot(0, this, [this] {
        ask_queued = false;
        if (!held || !ready())
            return;
        held = false;
        how.ask();
    });
}
