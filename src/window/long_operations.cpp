// What may run while a long operation keeps the event loop turning on the
// GUI thread: requests made meanwhile are refused or wait, and a close waits
// until the operations have stopped after their current photo.
#include "src/window/main_window.h"

#include <algorithm>
#include <utility>

#include <QDebug>
#include <QTimer>

#include "src/window/window_environment.h"
#include "toolkit/widgets/message_box.h"

void MainWindow::begin_operation(const char* name, std::function<void()> stop)
{
    running_operations.push_back({name, std::move(stop)});
}

void MainWindow::end_operation(const char* name)
{
    const auto found = std::find_if(running_operations.rbegin(), running_operations.rend(),
                                    [name](const running_operation& operation) { return operation.name == name; });
    if (found != running_operations.rend())
        running_operations.erase(std::next(found).base());
    if (!running_operations.empty())
        return;
    // A window about to close opens no more new files.
    if (std::exchange(newcomer_check_owed, false) && !close_waiting && !quit_after_operations)
        QTimer::singleShot(0, this, [this] { newcomer_detector(); });
    if (std::exchange(close_after_operations, false))
        QTimer::singleShot(0, this, [this] { close(); });
    if (std::exchange(quit_after_operations, false))
        QTimer::singleShot(0, this, [] { vel::main_window_environment().quit_application(); });
}

bool MainWindow::long_operation_running() const
{
    return !running_operations.empty() || photo_file_wait.running();
}

bool MainWindow::refuses_request(const char* request)
{
    const bool permitted = std::exchange(own_step_permitted, false);
    if (photo_file_wait.running())
    {
        qInfo("%s: refused while a photo is still arriving.", request);
        return true;
    }
    if (running_operations.empty() || permitted)
        return false;
    qInfo("%s: refused while %s runs.", request, running_operations.back().name);
    return true;
}

bool MainWindow::holds_remote_command(const QString& name, const QVariantMap& arguments) const
{
    if (!long_operation_running())
        return false;
    // Questions, raising the window and quitting are answered at once; the
    // quit closes the window once the operations have stopped.
    if (name == QLatin1String("Query"))
        return false;
    if (name == QLatin1String("DoAction"))
    {
        const QString action = arguments.value(QStringLiteral("Name")).toString();
        return action != QLatin1String("ActivateWindow") && action != QLatin1String("Quit");
    }
    return true;
}

bool MainWindow::defer_close_to_operations()
{
    // A photo still arriving is given up rather than waited for.
    photo_file_wait.end();
    if (running_operations.empty())
        return false;
    close_after_operations = true;
    close_waiting = true;
    for (const running_operation& operation : running_operations)
        if (operation.stop)
            operation.stop();
    qInfo("The window closes once %s has stopped.", running_operations.front().name);
    return true;
}

bool MainWindow::close_unattended(close_origin origin)
{
    zev::message_box::responder previous = zev::message_box::answer_all_as_cancel();
    closing_by = origin;
    if (close() || close_after_operations)
        return true;
    // The window stays: its boxes are the user's to answer again.
    qWarning("The window was not closed; boxes are shown again.");
    zev::message_box::set_responder(std::move(previous));
    closing_by = close_origin::user;
    return false;
}

void MainWindow::close_on_stop(int signal)
{
    qInfo("Signal %d: closing the window.", signal);
    if (!isVisible())
    {
        zev::message_box::answer_all_as_cancel();
        closing_by = close_origin::stop;
        vel::main_window_environment().quit_application();
        return;
    }
    if (close_unattended(close_origin::stop) && !close_after_operations)
        vel::main_window_environment().quit_application();
}
