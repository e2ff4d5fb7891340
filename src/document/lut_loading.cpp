// Opening a lookup table and expanding it into the full table the
// composition applies.
#include "src/document/lut_keeper.h"

#include <new>
#include <vector>

#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QVariant>

#include "src/document/load_marker.h"
#include "src/document/retry_default.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/out_of_memory.h"
#include "toolkit/widgets/message_box.h"

vel::lut_host::~lut_host() = default;

bool vel::lut_keeper::load_lut(QString path)
{
    if (!lut_last_modified_set)
    {
        const QString shown = host.lut_path_text();
        lut_last_modified = shown.isEmpty() ? QDateTime() : QFileInfo(shown).lastModified();
        lut_last_modified_set = true;
    }
    int failed_retries = 0;
    for (;;)
    {
        const QString shown = host.lut_path_text();
        const QDateTime shown_modified = shown.isEmpty() ? QDateTime() : QFileInfo(shown).lastModified();
        if (path.isEmpty())
            break;
        const QFileInfo file(path);
        if (zev::is_regular_file(path))
        {
            if (shown == path && !(shown_modified > lut_last_modified))
                return true;
            try
            {
                const vel::load_marker marker(stored.settings, vel::lut_load_marker, path);
                if (path.endsWith(QLatin1String(".zevlut")))
                    lut.load_zevlut(path);
                else if (path.endsWith(QLatin1String(".cube")))
                    lut.load_cube(path);
                else
                    lut.load_3dl(path);
            }
            catch (const zev::exception& error)
            {
                zev::message_box::critical(services.window_widget(), tr("Error"), QString::fromStdString(error.message),
                                           QMessageBox::Ok);
                return false;
            }
            lut_last_modified = file.lastModified();
            host.set_lut_path_text(path);
            // Remembered only once read: the next start opens it again.
            write_setting(stored, vel::setting::path_lut, path);
            calc_lut_full();
            return true;
        }
        const int answer = zev::message_box::critical(
            nullptr, tr("Error: Couldn't open %1").arg(path),
            tr("Couldn't open: %1\nDoes it still exist? Is the drive plugged in / reachable?").arg(path),
            QMessageBox::Retry | QMessageBox::Cancel, vel::retry_default(true, failed_retries++));
        if (answer != QMessageBox::Retry)
            break;
    }
    host.set_lut_path_text(QString());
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
