// The window's side of the AI requests and of the pipeline's folder-wide
// run: the control values they run with, how a failure is told, the folder's
// photos, and the loads and saves the run asks of the window.
#include "src/window/main_window.h"

#include <QCoreApplication>

#include "src/views/zev_graphics_view.h"
#include "src/window/application_config.h"
#include "toolkit/widgets/button_dark.h"

void MainWindow::refresh_controls(vel::pipeline_controls& controls)
{
    controls = pipeline_controls_snapshot();
    controls.allow_hd_mode_toggle = config && config->allow_hd_mode_toggle;
    controls.use_hd_mode = stored_setting(QStringLiteral("use_hd_mode_for_bgr_when_available")).toBool();
}

void MainWindow::set_main_view_scene_rect(const QRectF& rect)
{
    if (viewing.view_main != nullptr && viewing.view_main->sceneRect() != rect)
        viewing.view_main->setSceneRect(rect);
}

QWidget* MainWindow::box_parent() const
{
    return const_cast<MainWindow*>(this);
}

void MainWindow::tell_ai_failure(const QString& title, const QString& text)
{
    if (!brushes.unattended())
    {
        vel::pipeline_window::tell_ai_failure(title, text);
        return;
    }
    // Nobody watches an unattended run: a box would hold it, the partner's
    // commands and the window's close until someone came by.
    qWarning("%s (%s); nobody is asked, the run goes on.", qUtf8Printable(text), qUtf8Printable(photo_field_text()));
    if (collects_run_summary())
        add_run_summary_line(tr("- %1: %2").arg(photo_field_text(), text));
}

QFileInfoList MainWindow::folder_photos(const QString& folder) const
{
    return vel::photo_entries(folder);
}

bool MainWindow::save_current_brush()
{
    observe(QStringLiteral("save_brush"));
    return brushes.save_brush_or_ask(false);
}

void MainWindow::load_photo_for_folder_run(const QString& path)
{
    observe(QStringLiteral("load_photo ") + path);
    operations.run_own_step([&] { browsing.load_photo(path, true, true, true, true); });
}

void MainWindow::enable_ai_buttons()
{
    mask.enable_ai_buttons();
}
