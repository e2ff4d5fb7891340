// Saving the current photo's output: the composite written once per enabled
// format, only over files that are the photo's own; what a save left out and
// what a folder run did not save, told once. The window it serves answers
// through output_host.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QSettings;
class QWidget;

namespace vel
{
class mask_pipeline;
struct pipeline_controls;
struct update_images_parameters;
enum class output_write;

// What the output saver asks of the window whose photo it saves.
class output_host
{
public:
    virtual ~output_host();

    virtual mask_pipeline& photo_pipeline() = 0;
    virtual QSettings& settings_store() = 0;
    // The parent of the questions asked.
    virtual QWidget* box_parent() const = 0;
    virtual QString photo_field_text() const = 0;
    // The fingerprint of the picture read when photo is the photo shown, else empty.
    virtual QString read_fingerprint_of(const QString& photo) const = 0;
    virtual void check_shown_photo_before_saving() = 0;
    virtual pipeline_controls pipeline_controls_snapshot() const = 0;
    // Nobody watches: nobody is asked, what is left is logged and told once.
    virtual bool unattended_now() const = 0;

    // The output folder as the save panel shows it (ending in "/").
    virtual QString output_folder() const = 0;
    // The output base path of the current photo in its output folder, the
    // folder made when missing.
    virtual QString default_output_base() = 0;
    virtual void border_shrink(bool fast_mode, bool forced) = 0;
    // Composes the record's region (the record stays the caller's).
    virtual void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode) = 0;
    // The saving dialog's Cancel was pressed.
    virtual bool saving_cancelled() const = 0;
    // The saving dialog counts one photo more as saved.
    virtual void advance_saving_progress() = 0;
    // An output is about to be written at file: the new-file watcher does
    // not take it for a newcomer.
    virtual void note_own_output(const QString& file) = 0;
    // The partner hears of a finished action.
    virtual void send_action_done(const QString& name) = 0;
};

class output_saver
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    explicit output_saver(output_host& host) : host(host) {}
    output_saver(const output_saver&) = delete;
    output_saver& operator=(const output_saver&) = delete;

    // Saving the output (output_saving.cpp). A file of the output that
    // exists and is not the photo's own is asked about when
    // ask_before_replacing, else left out and told (output_conflicts.cpp).
    void save(QString path, bool ask_before_replacing = false);
    bool may_write_output(const QString& file, const QString& photo, bool ask);
    // The files this save left out, with whose they are: told in one box
    // after the save, or added to the running folder run's summary.
    std::vector<std::pair<QString, QString>> left_out_outputs;
    void tell_left_out();
    // While a folder run goes on, its lines of what was not saved and why,
    // shown in one box when it ends; the box of a run the partner started
    // is not waited for, since nobody may be there to answer it.
    bool collecting_run_summary = false;
    QStringList run_summary;
    void begin_run_summary();
    void end_run_summary();
    // A close sets folder_run_stopping and the folder-wide save ends after
    // the photo in hand.
    bool folder_run_stopping = false;
    // A folder-wide save the partner started is the partner's to its end.
    bool folder_run_for_partner = false;
    // Adds the photos of the folder that Qt cannot open by name to the summary.
    void note_undecodable_photos(const QString& folder);
    // Tells why an output was not written (its pixels could not be written,
    // no room on its drive, or its tags could not be written); the file at
    // its path stays as it was. An unattended run only logs it and names it
    // in its summary (output_writing.cpp).
    void report_unwritten_output(const QString& file, output_write result);
    bool busy_saving = false;

private:
    output_host& host;
};
}  // namespace vel
