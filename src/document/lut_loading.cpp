// Opening a lookup table and expanding it into the full table the
// composition applies.
#include "src/document/lut_keeper.h"

#include <memory>
#include <new>
#include <vector>

#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QVariant>

#include "src/document/load_marker.h"
#include "src/document/output_saver.h"
#include "src/document/retry_default.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/out_of_memory.h"
#include "toolkit/widgets/message_box.h"


namespace
{
// What the look at the table's file and at the one the field shows finds,
// beside the window. Owned by the job: one given up still writes here.
struct lut_look
{
    QDateTime shown_modified;
    QDateTime path_modified;
    bool is_file = false;
};

// The table read beside the window, and the reader's message when it
// refused the file.
struct lut_read
{
    zev::lut_rgba_variable table;
    QString error;
};
}  // namespace

bool vel::lut_keeper::load_lut(QString path)
{
    int failed_retries = 0;
    for (;;)
    {
        const QString shown = editing.edits().lut_path;
        if (path.isEmpty())
            break;
        // The times of both files and what the path is come from one look
        // beside the window, the read from a second, while the load note is
        // in the store: a drive that stops answering holds those threads,
        // never the window, and is told by the box below.
        const auto look = std::make_shared<lut_look>();
        const bool looked = vel::wait_beside(tr("Looking at \"%1\".").arg(QFileInfo(path).fileName()),
                                             [look, shown, path] {
                                                 if (!shown.isEmpty())
                                                     look->shown_modified = QFileInfo(shown).lastModified();
                                                 look->is_file = zev::is_regular_file(path);
                                                 if (look->is_file)
                                                     look->path_modified = QFileInfo(path).lastModified();
                                             });
        if (looked && !lut_last_modified_set)
        {
            lut_last_modified = look->shown_modified;
            lut_last_modified_set = true;
        }
        bool read = false;
        const auto table = std::make_shared<lut_read>();
        if (looked && look->is_file)
        {
            if (shown == path && !(look->shown_modified > lut_last_modified))
                return true;
            const vel::load_marker marker(stored.settings, vel::lut_load_marker, path);
            read = vel::wait_beside(tr("Reading \"%1\".").arg(QFileInfo(path).fileName()), [table, path] {
                try
                {
                    if (path.endsWith(QLatin1String(".zevlut")))
                        table->table.load_zevlut(path);
                    else if (path.endsWith(QLatin1String(".cube")))
                        table->table.load_cube(path);
                    else
                        table->table.load_3dl(path);
                }
                catch (const zev::exception& error)
                {
                    table->error = QString::fromStdString(error.message);
                }
            });
        }
        if (read)
        {
            if (!table->error.isEmpty())
            {
                if (outputs.tell_unasked_load_failure(path, table->error))
                    return false;
                zev::message_box::critical(services.window_widget(), tr("Error"), table->error, QMessageBox::Ok);
                return false;
            }
            lut = std::move(table->table);
            lut_last_modified = look->path_modified;
            editing.set_edit(&vel::photo_edits::lut_path, path);
            // Remembered only once read: the next start opens it again.
            write_setting(stored, vel::setting::path_lut, path);
            calc_lut_full();
            return true;
        }
        // Nobody at the window started the load: nobody answers a box, and
        // the photo loads without the table, as after Cancel.
        if (outputs.tell_unasked_load_failure(
                path, !looked || look->is_file
                          ? tr("Couldn't open it: the drive did not answer (is it plugged in / reachable?)")
                          : tr("Couldn't open it: it does not exist")))
            break;
        // The path may come from a settings file anybody can edit.
        const QString named = zev::log_excerpt(path);
        const int answer = zev::message_box::critical(
            nullptr, tr("Error: Couldn't open %1").arg(named),
            tr("Couldn't open: %1\nDoes it still exist? Is the drive plugged in / reachable?").arg(named),
            QMessageBox::Retry | QMessageBox::Cancel, vel::retry_default(true, failed_retries++));
        if (answer != QMessageBox::Retry)
            break;
    }
    editing.set_edit(&vel::photo_edits::lut_path, QString());
    write_setting(stored, vel::setting::path_lut, QString());
    use_identity_lut();
    return path.isEmpty();
}

void vel::lut_keeper::use_identity_lut()
{
    lut.reset(1.0f);
    // The composition reads the full table only while a file's table is
    // loaded, and loading one expands it: the identity's 64 MB are never
    // made, and a cleared table gives its memory back.
    std::vector<zev::pixel_argb>().swap(pipeline.lut_full);
}

void vel::lut_keeper::calc_lut_full()
{
    zev::timer timer("calc_lut_full");
    try
    {
        auto& full = pipeline.lut_full;
        if (full.size() == zev::lut_rgba_variable::packed_entry_count)
            lut.expand(reinterpret_cast<uint32_t*>(full.data()));
        else
        {
            std::vector<zev::pixel_argb> expanded(zev::lut_rgba_variable::packed_entry_count);
            lut.expand(reinterpret_cast<uint32_t*>(expanded.data()));
            full.swap(expanded);
        }
    }
    catch (const std::bad_alloc&)
    {
        // The previous table stays in force.
        zev::show_out_of_memory_message(QSize(4096, 4096));
    }
}
