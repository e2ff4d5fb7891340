// The lookup table in force: opened from its file (".zevlut", ".cube",
// ".3dl"), its file time at that read, and its full table expanded for the
// composition while a file's table is loaded; beside it the bundled
// desaturation tables. The table's path is the editing state's edit value,
// which the photo panel shows.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include "src/document/desaturation_tables.h"
#include "src/document/window_services.h"
#include "toolkit/files/lut_rgba_variable.h"

class QSettings;
class QVariant;
class QWidget;

namespace vel
{
class editing_state;
class mask_pipeline;
class output_saver;
class settings_keeper;

class lut_keeper
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // outputs tells why a table is not loaded to whoever started a load
    // nobody at the window answers for (the partner's answer, a folder run's
    // summary).
    // editing holds the table's path (photo_edits::lut_path).
    lut_keeper(editing_state& editing, window_services& services, mask_pipeline& pipeline, settings_keeper& stored,
               output_saver& outputs)
        : editing(editing), services(services), pipeline(pipeline), stored(stored), outputs(outputs)
    {
    }
    lut_keeper(const lut_keeper&) = delete;
    lut_keeper& operator=(const lut_keeper&) = delete;

    // Opens the table at path, asking Retry/Cancel while it cannot be read;
    // an empty path (or Cancel) leaves the identity. A load nobody at the
    // window started asks nothing: the output saver tells the failure (a
    // folder run's summary, the partner's answer or the status line), and
    // the table ends as after Cancel (or, for a file the reader refuses,
    // Ok). True when the file's table is in force (read now, or already and
    // unchanged since).
    bool load_lut(QString path);
    // Expands lut into the pipeline's full table, for a table loaded from a file.
    void calc_lut_full();
    // Makes lut the identity and drops the pipeline's full table: without a
    // loaded table the composition reads none.
    void use_identity_lut();

    zev::lut_rgba_variable lut;
    // The lookup table's file time at the last load (invalid before one).
    QDateTime lut_last_modified;
    bool lut_last_modified_set = false;
    // Read once the window's main view has first painted.
    desaturation_tables desaturation;

private:
    editing_state& editing;
    window_services& services;
    mask_pipeline& pipeline;
    settings_keeper& stored;
    output_saver& outputs;
};
}  // namespace vel
