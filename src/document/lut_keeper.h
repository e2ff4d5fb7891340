// The lookup table in force: opened from its file (".zevlut", ".cube",
// ".3dl"), its file time at that read, and its full table expanded for the
// composition, now or on a worker. The window it serves answers through
// lut_host.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include "src/document/lut_table_job.h"
#include "toolkit/files/lut_rgba_variable.h"

class QObject;
class QSettings;
class QVariant;
class QWidget;

namespace vel
{
class mask_pipeline;

// What the lookup-table keeper asks of the window whose table it keeps.
class lut_host
{
public:
    virtual ~lut_host();

    // The pipeline whose full table the composition reads.
    virtual mask_pipeline& photo_pipeline() = 0;
    virtual QSettings& settings_store() = 0;
    virtual bool store_setting(const QString& key, const QVariant& value) = 0;
    // The parent of the boxes shown.
    virtual QWidget* box_parent() const = 0;
    // The table's path as the photo panel shows it.
    virtual QString lut_path_text() const = 0;
    virtual void set_lut_path_text(const QString& text) = 0;
    // The receiver of the worker's finished table: it ends with the window.
    virtual QObject* timer_owner() = 0;
};

class lut_keeper
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    explicit lut_keeper(lut_host& host) : host(host) {}
    lut_keeper(const lut_keeper&) = delete;
    lut_keeper& operator=(const lut_keeper&) = delete;

    // Opens the table at path, asking Retry/Cancel while it cannot be read;
    // an empty path (or Cancel) leaves the identity. True when the file's
    // table is in force (read now, or already and unchanged since).
    bool load_lut(QString path);
    // Expands lut into the pipeline's full table now; an expansion still
    // running on the worker is dropped first.
    void calc_lut_full();
    // The same on a worker thread: the table is taken over on the GUI thread
    // once it is ready, unless calc_lut_full ran meanwhile. Until then the
    // table in force stays (the composition reads it only while a lookup
    // table is loaded, and loading one expands it at once). A held
    // expansion waits for lut_table_job.release().
    void calc_lut_full_in_background(bool held = false);
    // Makes lut the identity; its full table is expanded only when the one
    // in force (or on its way) is not already the identity's.
    void use_identity_lut();

    zev::lut_rgba_variable lut;
    vel::lut_table_job lut_table_job;
    // Whether the pipeline's full table holds (or the job is expanding) the identity.
    bool lut_full_is_identity = false;
    // The lookup table's file time at the last load (invalid before one).
    QDateTime lut_last_modified;
    bool lut_last_modified_set = false;

private:
    lut_host& host;
};
}  // namespace vel
