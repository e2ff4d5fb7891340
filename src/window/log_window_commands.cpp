// The main window's side of the application log (the shortcuts' window and
// the console commands the window registers) and of the settings dialog.
#include "src/window/main_window.h"

#include <QScreen>

#include "src/dialogs/vel_dialog_settings.h"
#include "src/document/path_look.h"
#include "src/window/application_config.h"
#include "toolkit/log/application_log.h"

void MainWindow::open_log_window()
{
    zev::application_log* log = zev::application_log::instance();
    if (log == nullptr)
        return;
    // Opened, it stands over the lower part of the window, leaving the
    // header's buttons free (without a window manager nobody moves it).
    QWidget* const shown = log->built_window();
    if (!shown->isVisible())
    {
        const QRect main = frameGeometry();
        QRect placed(QPoint(0, 0), shown->size());
        placed.moveCenter(main.center());
        placed.moveBottom(main.bottom() - 10);
        if (placed.top() > main.top() + 120 && screen() != nullptr && screen()->availableGeometry().contains(placed))
            shown->move(placed.topLeft());
    }
    log->open_log_window();
}

void MainWindow::register_console_command(const QString& name, std::function<void(QString)> command)
{
    if (zev::application_log* log = zev::application_log::instance())
        log->add_command(name, [command](const QString& argument) { command(argument); }, false);
}

void MainWindow::run_settings_dialog()
{
    settings_dialog_context context;
    context.allow_hd_mode_toggle = application_config::instance()->allow_hd_mode_toggle;
    context.buffered_image_bytes = [this] { return qint64(images_buffer.bytes()); };
    context.dialog_start_folder = [](const QString& folder, const QString& otherwise) {
        return vel::dialog_start_folder(folder, otherwise);
    };
    vel_dialog_settings dialog(this, settings.settings, context);

    // Centred over the window when the screen shows all of it there.
    const QRect main = geometry();
    QRect placed = dialog.geometry();
    placed.moveTo((main.left() + main.right()) / 2 - (placed.right() - placed.left()) / 2,
                  (main.top() + main.bottom()) / 2 - (placed.bottom() - placed.top()) / 2);
    if (QScreen* screen = this->screen(); screen != nullptr && screen->availableGeometry().contains(placed))
        dialog.setGeometry(placed);
    dialog.run();
}
