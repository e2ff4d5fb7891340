// The window's side of the AI requests and of the pipeline's folder-wide
// run: the control values they run with, how a failure is told, the folder's
// photos, and the loads and saves the run asks of the window.
#include "src/settings/settings_keys.h"
#include "src/window/pipeline_hosting.h"

#include <memory>

#include <QCoreApplication>

#include "ml/ml_service_interface.h"
#include "src/document/folder_listing.h"
#include "src/document/run_memory.h"
#include "src/document/wait_beside.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/application_config.h"
#include "src/window/main_window.h"
#include "toolkit/widgets/button_dark.h"

void vel::pipeline_hosting::set_main_view_scene_rect(const QRectF& rect)
{
    emit main_view_scene_rect_asked(rect);
}

QWidget* vel::pipeline_hosting::box_parent() const
{
    return &window;
}

bool vel::pipeline_hosting::unattended() const
{
    return later.side_files != nullptr && later.side_files->unattended();
}

void vel::pipeline_hosting::tell_ai_failure(const QString& title, const QString& text)
{
    if (!unattended())
    {
        vel::pipeline_window::tell_ai_failure(title, text);
        return;
    }
    // Nobody watches an unattended run: a box would hold it, the partner's
    // commands and the window's close until someone came by.
    qWarning("%s (%s); nobody is asked, the run goes on.", qUtf8Printable(text), qUtf8Printable(editing.photo_path()));
    emit summary_line_told(MainWindow::tr("- %1: %2").arg(editing.photo_path(), text));
}

QFileInfoList vel::pipeline_hosting::folder_photos(const QString& folder)
{
    // Listed beside the window: a folder on a drive that stopped answering
    // ends the run at its start, and whoever started it is told. The same
    // listing tells the run's summary of the names that cannot be opened.
    struct listing
    {
        QFileInfoList entries;
        QStringList undecodable;
    };
    const auto listed = std::make_shared<listing>();
    if (vel::wait_beside(MainWindow::tr("Listing the folder \"%1\".").arg(folder), [listed, folder] {
            listed->entries = vel::photo_entries(folder);
            listed->undecodable = vel::undecodable_image_names(folder);
        }))
    {
        emit undecodable_photos_told(listed->undecodable);
        return listed->entries;
    }
    qWarning("The folder run does not start: the folder '%s' did not answer its listing.", qUtf8Printable(folder));
    tell_ai_failure(MainWindow::tr("Error"),
                    MainWindow::tr("The folder \"%1\" did not answer its listing; the run did not start.").arg(folder));
    return {};
}

bool vel::pipeline_hosting::save_current_brush()
{
    MainWindow::observe(QStringLiteral("save_brush"));
    return later.side_files == nullptr || later.side_files->save_before_leaving(false).may_leave();
}

void vel::pipeline_hosting::load_photo_for_folder_run(const QString& path, const vel::mask_pipeline& pipeline)
{
    MainWindow::observe(QStringLiteral("load_photo ") + path);
    // The photo's load weighs its AI requests with its picture: one that
    // would not fit is refused before it is decoded.
    const zev::work_scope work(vel::ai_run_work(vel::held_copies_per_pixel(pipeline)));
    operations.run_own_step([&] { emit folder_run_photo_load_asked(path); });
}

bool vel::pipeline_hosting::saving_cancelled() const
{
    return later.outputs != nullptr && later.outputs->saving_cancelled();
}

void vel::pipeline_hosting::clear_saving_cancelled()
{
    emit saving_cancel_clear_asked();
}

void vel::pipeline_hosting::enable_ai_buttons()
{
    emit ai_buttons_enable_asked();
}


vel::automatic_mask_wait::calls MainWindow::start_mask_wait_calls()
{
    vel::automatic_mask_wait::calls how;
    how.window_shown = [this] { return pipeline.construction_finished && isVisible(); };
    // A front not started has no service to wait for: the request then says
    // there is none, as it does later.
    how.service_ready = [this] { return !ml.is_started() || (ml.service() != nullptr && ml.service()->isAvailable()); };
    how.ask = [this] { side_files_host.start_automatic_ai_mask(); };
    return how;
}
