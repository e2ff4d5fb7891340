/*
 * Builds the save window in its constructor; start() then picks the bar's mode and resets the
 * stopwatch, and update_time_estimate() turns the time since then and the bar's position into the
 * label's text. All three read the time through clock. For a run with progress the bar's range and
 * value must be set from outside, as no method here does so.
 */
#include "src/dialogs/vel_dialog_saving.h"

#include <QLabel>
#include <QProgressBar>

#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/cell_properties.h"
#include "toolkit/widgets/dark_bars.h"
#include "toolkit/widgets/layout.h"

vel_dialog_saving::vel_dialog_saving(QWidget* parent) : QDialog(parent), stopwatch("", true)
{
    // The start is taken from clock as well, so that an estimate asked for before start()
    // subtracts two readings of the same clock.
    stopwatch.start = clock();
    setStyleSheet(QStringLiteral("background-color:rgb(47,47,47);                   color:rgb(198,213,210);"
                                 "                   border-color:rgb(99,99,99);                   font: bold 12px;"
                                 "                  "));
    setFixedSize(285, 130);

    auto* outer = new zev::qt::layout(1, false);
    setLayout(outer);
    auto* inner = new zev::qt::layout(1, false);
    outer->add(inner, zev::qt::margin(15, 10));

    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setSizeGripEnabled(false);
    setWindowTitle(tr("Saving..."));

    auto* title = new QLabel(tr("Saving... please wait."));
    title->setAlignment(Qt::AlignHCenter);
    inner->add(title, zev::qt::content_style(QStringLiteral("font-size:14px;")));
    inner->set_last_row_height(20);

    progress_bar = new QProgressBar;
    zev::apply_dark_progressbar_style(progress_bar);
    inner->add(progress_bar, zev::qt::margin_left(0), zev::qt::margin_top(0));

    auto* bottom = new zev::qt::layout(1, true);
    inner->add(bottom, zev::qt::margin_left(0), zev::qt::height(30));
    time_label = new QLabel;
    time_label->setAlignment(Qt::AlignCenter);
    bottom->add(time_label);
    cancel_button = new zev::button_dark(tr("Cancel"), nullptr);
    bottom->add(cancel_button, zev::qt::margin_right(0), zev::qt::width(100));

    // The flag stays true through a later start(), so whoever reuses the window clears it first.
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        cancelled = true;
        hide();
    });
}

void vel_dialog_saving::start(bool with_progress)
{
    cancel_button->setVisible(with_progress);
    time_label->setVisible(with_progress);
    if (!with_progress)
    {
        // Qt draws a bar with the range 0 to 0 as busy. A later start(true) does not undo this
        // range.
        progress_bar->setRange(0, 0);
        progress_bar->reset();
    }
    time_label->setText(QString());
    show();
    // Taken after show(), so the time spent on showing the window is not counted as saving.
    stopwatch.start = clock();
}

void vel_dialog_saving::update_time_estimate()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(clock() - stopwatch.start).count();
    const float elapsed = static_cast<float>(micros) / 1000000.0f;
    // A busy bar (range 0 to 0) or a run without progress yet has nothing to
    // project from.
    if (progress_bar->maximum() <= 0 || progress_bar->value() <= 0)
    {
        time_label->setText(tr("%1s").arg(double(elapsed), 0, 'f', 1));
        return;
    }
    // With the bar at 5 of 20 after 3 seconds the fraction is 0.25 and the estimate 12, shown as
    // "3.0s / ~12.0s".
    const float fraction = static_cast<float>(progress_bar->value()) / static_cast<float>(progress_bar->maximum());
    const float estimate = elapsed / fraction;
    const float shown = elapsed > estimate ? elapsed : estimate;
    time_label->setText(tr("%1s / ~%2s").arg(double(elapsed), 0, 'f', 1).arg(double(shown), 0, 'f', 1));
}
