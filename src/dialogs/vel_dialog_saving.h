// The small window shown while photos are saved: a progress bar, the elapsed
// and estimated seconds and a Cancel button. It does no work itself: the
// saving code drives its members, pumps the event loop between its steps and
// polls the cancel flag.
#pragma once

#include <chrono>
#include <functional>

#include <QDialog>

#include "toolkit/core/timer.h"

class QLabel;
class QProgressBar;

namespace zev
{
class button_dark;
}

class vel_dialog_saving : public QDialog
{
    Q_OBJECT

public:
    explicit vel_dialog_saving(QWidget* parent);

    // Shows the dialog and restarts the stopwatch; without progress the bar is
    // a busy indicator and Cancel and the time are hidden. The cancel flag is
    // left as it is.
    void start(bool with_progress);
    // "elapsed s / ~projected total s" from the stopwatch and the bar; only the
    // elapsed time while the bar shows no progress yet.
    void update_time_estimate();

    QProgressBar* progress_bar;
    zev::button_dark* cancel_button;
    QLabel* time_label;
    bool cancelled = false;
    zev::timer stopwatch;

    // Where the stopwatch reads the time; tests set their own.
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
};
