// The folder-wide AI run behind "Calculate All in Folder".
#include "src/pipeline/mask_pipeline.h"

#include <functional>

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "toolkit/core/scope.h"

namespace vel
{
void mask_pipeline::calculate_all_in_folder()
{
    // Pressed again while the run goes on: the press sets the abort flag,
    // and the run in progress ends itself.
    if (folder_run_active)
        return;
    if (ai_calls_running > 0)
    {
        qDebug() << "An AI request is waiting; the folder run does not start.";
        window.enable_ai_buttons();
        return;
    }
    folder_run_active = true;
    zev::scope_exit restore([this] {
        folder_run_active = false;
        allow_auto_ai_mask = true;
        window.enable_ai_buttons();
    });

    const QString current = photo_path();
    if (current.isEmpty())
        return;
    // Hidden files take part only when the current photo is one of them.
    const bool current_hidden = QFileInfo(current).fileName().startsWith(QLatin1Char('.'));

    window.clear_saving_cancelled();
    const QFileInfoList entries = window.folder_photos(QFileInfo(current).absolutePath());
    allow_auto_ai_mask = false;
    // One photo a step, each step started by a timer of this loop, so that
    // Abort, Cancel and repaints are handled between the photos; quitting the
    // application ends the loop, and with it the run.
    QEventLoop loop;
    int next = 0;
    std::function<void()> step = [&] {
        const QFileInfo& entry = entries[next++];
        if (!entry.fileName().startsWith(QLatin1Char('.')) || current_hidden)
        {
            // Edits that cannot be written end the run at their photo.
            if (!window.save_current_brush())
            {
                loop.quit();
                return;
            }
            window.load_photo_for_folder_run(entry.absoluteFilePath(), *this);
            calc_ai_mask([] {}, false);
        }
        if (next >= entries.size() || batch_abort_requested || window.saving_cancelled())
            loop.quit();
        else
            QTimer::singleShot(0, &loop, step);
    };
    if (entries.isEmpty())
        return;
    QTimer::singleShot(0, &loop, step);
    loop.exec();
}
}  // namespace vel
