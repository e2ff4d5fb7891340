// The window's side of the settings store: the restore of the controls
// during construction and of the last run's files, the result of
// the settings dialog, and the console command "multithreading".
#include "src/window/main_window.h"

#include <iostream>

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "src/document/load_marker.h"
#include "src/views/zev_graphics_view.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/usable_cores.h"
#include "toolkit/image/load.h"
#include "toolkit/log/language.h"
#include "toolkit/widgets/message_box.h"

// Takes the rows in the order settings_restore_order() gives them. The images buffer row is the
// exception: its value goes straight into images_buffer and not through restore_bound().
void MainWindow::restore_control_values()
{
    const vel::editing_state::restoring restored(editing);
    for (const vel::settings_key* row : vel::settings_restore_order())
    {
        const QString key = QString::fromLatin1(row->key);
        if (key == vel::setting::settings_images_buffer.name())
        {
            // The setting counts units of 1048576 bytes. The cast comes before the multiplication
            // because 2048 * 1048576 = 2147483648 no longer fits a 32-bit int.
            images_buffer.byte_budget = static_cast<qint64>(stored_setting(key).toInt()) * 1048576;
            continue;
        }
        settings.restore_bound(key);
    }
}

// The scale and shift are read first and the views fitted last, with the loads of the background,
// the photo and the lookup table between them. A background or lookup table that fails to load is
// forgotten, unless a stop from outside ended the read.
void MainWindow::reopen_previous_run()
{
    const vel::editing_state::restoring restored(editing);
    // Stored in millionths: 1250000 gives a scale of 1.25.
    editing.set_photo_scale(read_setting(*this, vel::setting::settings_file_last_scale) / 1000000.0f);
    const int shift_x = read_setting(*this, vel::setting::settings_file_last_offset_x);
    const int shift_y = read_setting(*this, vel::setting::settings_file_last_offset_y);
    photo.set_photo_shift(shift_x, shift_y);

    // Stays set until the erase near the end, so it spans the three loads. There is no return in
    // between; one added there would have to erase it too.
    zev::named_parameter<bool>::set("vel_dont_save_settings", true);
    // The local hides the member of the same name, hence the this-> further down. closing_by is
    // tested after the load has returned, so a stop that came during the read counts.
    const QString background = remembered_file(vel::setting::settings_file_last_background.name(),
                                                vel::background_load_marker, tr("background"));
    // A read that a stop from outside cancelled says nothing of the file:
    // it stays remembered for the next start.
    if (!background.isEmpty() && !browser.load_background(background, false, false) &&
        closing_by != close_origin::stop)
        forget_remembered_file(vel::setting::settings_file_last_background.name(), background);
    // Before the photo: its side file's type, when it has one, wins.
    this->background.select_stored_type();
    // In remote mode the stored photo is left alone, while the background and the lookup table are
    // still loaded.
    if (!zev::named_parameter<bool>::get("in_remote_mode", false))
    {
        // Read directly, without the marker check of remembered_file(), and the key is kept
        // whatever the load does.
        const QString photo = read_setting(*this, vel::setting::settings_file_last_photo);
        observe(QStringLiteral("load_photo ") + photo);
        browser.load_photo(photo, vel::photo_load::with_brush);
    }
    // Applies when the load brought no brush but there is an image. The brush takes the size of
    // the rotated image; without an image there is no size to give it.
    if (pipeline.document.brush().empty() && !pipeline.image_input_rotated.empty())
        pipeline.document.fill_empty_brush(pipeline.image_input_rotated.width(), pipeline.image_input_rotated.height());
    const QString lut_path =
        remembered_file(vel::setting::path_lut.name(), vel::lut_load_marker, tr("lookup table"));
    if (!lut_path.isEmpty() && !luts.load_lut(lut_path) && closing_by != close_origin::stop)
        forget_remembered_file(vel::setting::path_lut.name(), lut_path);
    viewing.commit_image_shift();
    // Passes on the shift read at the top, before the loads, and not a fresh reading of the
    // settings.
    editing.set_shown_photo_shift(QPoint(shift_x, shift_y));
    zev::named_parameter<bool>::erase("vel_dont_save_settings");
    viewing.fit_views(false);
}

// Returns the stored path, or an empty string when that very file was left unfinished. If the
// marker names a.png and the key holds b.png, the user is told of a.png and b.png is returned.
QString MainWindow::remembered_file(const QString& key, const char* marker_key, const QString& kind)
{
    // Read before anything is removed, since the comparisons below still need it.
    const QString path = stored_setting(key).toString();
    const QString unfinished = vel::unfinished_load(settings.settings, marker_key);
    if (unfinished.isEmpty())
        return path;
    // The last run did not get to the end of reading it: reading it again
    // would likely end this run the same way.
    settings.settings.remove(QString::fromLatin1(marker_key));
    // A path stored since the unfinished read is kept.
    if (unfinished == path)
        settings.settings.remove(key);
    // Done before the box opens, which may stand for as long as the user leaves it.
    settings.settings.sync();
    // The path comes from the settings file, which anybody may have edited:
    // only an excerpt of it reaches the log and the box.
    const QString named = zev::log_excerpt(unfinished);
    qWarning("The %s \"%s\" is not opened again: reading it did not finish last time.", qUtf8Printable(kind),
             qUtf8Printable(named));
    // In remote mode the log line above is the whole notice, and no box waits for an answer.
    if (!zev::named_parameter<bool>::get("in_remote_mode", false))
        zev::message_box::warning(
            nullptr, tr("Not opened again: %1").arg(zev::log_excerpt(QFileInfo(unfinished).fileName())),
            tr("The %1 \"%2\" was not opened again: reading it did not finish when the program last tried.\n"
               "Open it again by hand if you still need it.")
                .arg(kind, named),
            QMessageBox::Ok);
    return unfinished == path ? QString() : path;
}

void MainWindow::forget_remembered_file(const QString& key, const QString& path)
{
    qWarning("The remembered file \"%s\" could not be opened; it is forgotten.",
             qUtf8Printable(zev::log_excerpt(path)));
    // The key may hold another path by now; only the one that failed is removed.
    if (stored_setting(key).toString() == path)
        settings.settings.remove(key);
}

void MainWindow::open_settings_dialog()
{
    // Taken before the dialog runs, as the dialog may store another language and the two are
    // compared afterwards.
    const QString language_before = zev::current_language(vel::setting::lang.name());
    run_settings_dialog();
    apply_settings_dialog_result(language_before);
}

// The steps above the language question take effect even when the user chooses to quit; those
// below it, the new buffer budget among them, only when work goes on.
void MainWindow::apply_settings_dialog_result(const QString& language_before)
{
    // A stored count below 1 is raised to 1, so 0 gives one core. With the custom count off, the
    // number of usable cores is set instead.
    if (read_setting(*this, vel::setting::settings_custom_core_count_enabled))
        zev::named_parameter<int>::set("custom_core_count",
                                       std::max(1, read_setting(*this, vel::setting::settings_custom_core_count)));
    else
        zev::named_parameter<int>::set("custom_core_count", zev::usable_core_count());

    if (viewing.view_main != nullptr)
        viewing.view_main->update_grid();

    screens.set_color_managed(read_setting(*this, vel::setting::color_managed_external_view));
    screens.apply_external_view_color_management();

    zev::d50_fallback_profile = zev::d50_fallback_profile_from_setting(
        read_setting(*this, vel::setting::d50_fallback_profile), zev::d50_fallback_profile);
    screens.set_monitor_profile(nullptr);

    // A new language takes a restart; "Quit now" ends the program here.
    if (zev::confirm_language_change(
            this, language_before,
            {tr("Application language changed"),
             tr("The application language has been changed.\nThe application needs to be restarted to use the new "
                "language."),
             tr("Continue working"), tr("Quit now")}))
        return;

    update_output_file_name();
    // Marked before update_images(), so that the update finds the flag set.
    if (screens.color_managed())
        pipeline.background_dirty = true;
    update_images(false);
    images_buffer.byte_budget =
        static_cast<qint64>(read_setting(*this, vel::setting::settings_images_buffer)) * 1048576;
}

// Each call flips the mode; the argument is not used.
void MainWindow::console_multithreading(const QString& /*argument*/)
{
    multithreading_enabled = !multithreading_enabled;
    if (!multithreading_enabled)
    {
        zev::named_parameter<int>::set("custom_core_count", 1);
        std::cout << "Multithreading mode has been disabled." << std::endl;
    }
    else
    {
        // The parameter is erased, not put back: a count of 6 from the settings dialog becomes 1
        // on the first call and is gone after the second.
        zev::named_parameter<int>::erase("custom_core_count");
        std::cout << "Multithreading mode has been enabled." << std::endl;
    }
}
