// Opening a photo: the size wait, the watched folder, the image buffer, the
// read with its Retry/Cancel box, the working photo and what depends on it.
#include "src/document/photo_browser.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "src/document/file_stamp.h"
#include "src/document/folder_listing.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/photo_path_kind.h"
#include "src/document/load_marker.h"
#include "src/document/newcomer_watch.h"
#include "src/document/next_step_ready.h"
#include "src/document/operation_guard.h"
#include "src/document/output_saver.h"
#include "src/document/path_look.h"
#include "src/document/retry_default.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "src/views/start_timeline.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/timer.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/load.h"
#include "toolkit/widgets/message_box.h"

vel::browse_host::~browse_host() = default;

vel::photo_browser::photo_browser(browse_host& host, window_services& services, editing_state& editing,
                                  mask_pipeline& pipeline, operation_guard& operations, side_file_keeper& brushes,
                                  output_saver& outputs, settings_keeper& stored, shown_photo& shown,
                                  newcomer_watch& newcomers)
    : host(host), services(services), editing(editing), pipeline(pipeline), operations(operations),
      brushes(brushes), outputs(outputs), stored(stored), shown(shown), newcomers(newcomers)
{
}

vel::photo_browser::~photo_browser()
{
    newcomers.follow_photo_folder(QString());
}

void vel::photo_browser::take_photo_folder(const QString& folder)
{
    photo_dir = folder;
    newcomers.follow_photo_folder(photo_dir);
}

bool vel::photo_browser::ask_retry_open(const QString& path, vel::photo_path_kind kind, const vel::path_look& now,
                                        const QString& reason, int failed_retries)
{
    // Only the path's name is taken apart here; what the drive says came
    // from the look beside the window.
    const QFileInfo info(path);
    // Whole, however deep its folder: only a value from a settings file
    // anybody can edit is cut, its file name kept. The reason names it as
    // the reader was given it.
    const QString named = zev::path_excerpt(info.absoluteFilePath());
    const QString why = named == info.absoluteFilePath() ? reason : QString(reason).replace(path, named);
    // Gone, or there but giving no bytes: a drive plugged in again or a copy
    // that has arrived brings it back. A file that was read and is no
    // picture the reader can decode stays so: reading it again would not help.
    const bool gone = kind == vel::photo_path_kind::other && !now.exists;
    const bool unreadable = kind == vel::photo_path_kind::file && !(now.readable && now.stamp.size > 0);
    QString text;
    if (gone || reason.isEmpty())
        text = tr("Couldn't open: %1\nDoes it still exist? Is the drive plugged in / reachable?").arg(named);
    else if (unreadable)
        text = tr("Couldn't open: %1\n%2\nCan it be read? Is the drive plugged in / reachable?").arg(named, why);
    else
        text = tr("Couldn't open: %1\n%2").arg(named, why);
    const int answer = zev::message_box::critical(nullptr,
                                                  tr("Error: Couldn't open %1").arg(zev::log_excerpt(info.baseName())),
                                                  text,
                                                  QMessageBox::Retry | QMessageBox::Cancel,
                                                  vel::retry_default(gone || unreadable, failed_retries));
    return answer == QMessageBox::Retry;
}

bool vel::photo_browser::ask_retry_unanswered(const QString& path, int failed_retries, bool cancelled)
{
    // Nobody asked: a look whose wait was cancelled (a stop gives every wait
    // up) is told in the answer or summary as a read so cancelled is.
    if (cancelled && unasked_depth > 0)
    {
        zev::report_load_failure(QStringLiteral("Can't load %1. Cancelled.").arg(path));
        ++unasked_failures;
        return false;
    }
    // Nothing here looks at the path again: that would hold the window.
    const QString why = zev::did_not_answer_within(tr("The drive"), vel::outside_read_wait()) + QLatin1Char('.');
    if (unasked_depth > 0)
    {
        zev::keep_load_failure(tr("Can't load %1. %2").arg(zev::path_excerpt(path), why));
        qWarning("Couldn't open '%s': its drive did not answer; nobody is asked.",
                 qUtf8Printable(zev::log_excerpt(path)));
        ++unasked_failures;
        return false;
    }
    const int answer = zev::message_box::critical(
        nullptr, tr("Error: Couldn't open %1").arg(zev::log_excerpt(QFileInfo(path).baseName())),
        tr("Couldn't open: %1\n%2\nIs the drive plugged in / reachable?").arg(zev::path_excerpt(path), why),
        QMessageBox::Retry | QMessageBox::Cancel, vel::retry_default(true, failed_retries));
    return answer == QMessageBox::Retry;
}

bool vel::photo_browser::read_photo_file(const QString& path, bool ignore_orientation, vel::photo_image& image,
                                         const char* load_marker_key, vel::picture_identity* read,
                                         bool* tags_provisional)
{
    for (int failed_retries = 0;; ++failed_retries)
    {
        if (read != nullptr)
            *read = vel::picture_identity();
        // What the path is, and after a failed read what it has become, is
        // asked beside the window: a drive that stopped answering holds that
        // look, and is told as such.
        const QString looking = tr("Looking at \"%1\".").arg(QFileInfo(path).fileName());
        bool cancelled = false;
        const vel::path_look before = vel::look_at_path(path, looking, &cancelled);
        if (!before.answered)
        {
            if (!ask_retry_unanswered(path, failed_retries, cancelled))
                return false;
            continue;
        }
        const vel::photo_path_kind kind = before.kind();
        if (kind == vel::photo_path_kind::folder)
        {
            image = vel::photo_image();
            return true;
        }
        // FIFOs, devices and sockets would block the reader: they count as
        // unreadable, like a missing file.
        zev::forget_load_failure();
        if (kind == vel::photo_path_kind::file)
        {
            {
                std::optional<vel::load_marker> marker;
                if (load_marker_key != nullptr)
                    marker.emplace(stored.settings, load_marker_key, path);
                image = vel::photo_image();
                image.load(path, false, false, !ignore_orientation, read, tags_provisional);
            }
            if (!image.empty())
                return true;
        }
        if (!ask_retry_failed_read(path, kind, failed_retries))
            return false;
    }
}

bool vel::photo_browser::ask_retry_failed_read(const QString& path, vel::photo_path_kind kind, int failed_retries)
{
    // Nobody watches the partner's command or run, nor the newcomer
    // queue: the failure goes to its answer or summary, or the file is
    // looked at again later, never to a box that would hold it.
    if (unasked_depth > 0)
    {
        if (kind != vel::photo_path_kind::file)
            zev::keep_load_failure(tr("Can't load %1. It does not exist or is not a file.").arg(zev::path_excerpt(path)));
        qWarning("Couldn't open '%s'; nobody is asked.", qUtf8Printable(zev::log_excerpt(path)));
        ++unasked_failures;
        return false;
    }
    const QString reason = kind == vel::photo_path_kind::file ? zev::last_load_failure() : QString();
    bool cancelled = false;
    const vel::path_look after =
        vel::look_at_path(path, tr("Looking at \"%1\".").arg(QFileInfo(path).fileName()), &cancelled);
    return !after.answered ? ask_retry_unanswered(path, failed_retries, cancelled)
                           : ask_retry_open(path, kind, after, reason, failed_retries);
}

bool vel::photo_browser::read_photo_after_early(const QString& path, vel::early_take early, bool ignore_orientation,
                                                vel::photo_image& image, vel::picture_identity& identity,
                                                bool* tags_provisional)
{
    // The early read that did not answer, or whose wait was cancelled, is
    // told as the load's own read so ended is; only Retry reads again.
    if (early == vel::early_take::unanswered && !ask_retry_unanswered(path, 0, false))
        return false;
    if (early == vel::early_take::cancelled)
    {
        zev::report_load_failure(QStringLiteral("Can't load %1. Cancelled.").arg(path));
        if (!ask_retry_failed_read(path, vel::photo_path_kind::file, 0))
            return false;
    }
    return read_photo(path, ignore_orientation, image, identity, tags_provisional);
}

bool vel::photo_browser::read_photo(const QString& path, bool ignore_orientation, vel::photo_image& image,
                                    vel::picture_identity& identity, bool* tags_provisional)
{
    // The photo a step or a load opens: the memory readied ahead is its.
    const zev::decoder::takes_readied_memory readied;
    for (int attempt = 1;; ++attempt)
    {
        // The decoder fingerprints the very bytes it decodes; the tags count
        // only when read from that same file.
        if (!read_photo_file(path, ignore_orientation, image, nullptr, &identity, tags_provisional))
            return false;
        if (image.empty() || identity.pinned())
            return true;
        if (attempt == unpinned_read_attempts)
        {
            qWarning("'%s' kept changing while it was read; it is shown as last read, and nothing is written to "
                     "disk for it.",
                     qUtf8Printable(zev::log_excerpt(path)));
            return true;
        }
        qInfo("'%s' changed while it was read; it is read again.", qUtf8Printable(zev::log_excerpt(path)));
    }
}

vel::photo_image vel::photo_browser::take_buffered_photo(const QString& path, const vel::file_identity& now,
                                                         vel::picture_identity& identity)
{
    vel::photo_image buffered = host.find_buffered_photo(path, now, identity);
    // A photo read but never pinned is read afresh: it may have settled since.
    if (!buffered.empty() && identity.file.exists() && !identity.pinned())
    {
        identity = vel::picture_identity();
        return vel::photo_image();
    }
    return buffered;
}

vel::photo_image vel::photo_browser::take_buffered_photo(const QString& path, vel::picture_identity& identity)
{
    const vel::path_look now = vel::look_at_path(path, tr("Looking at \"%1\".").arg(QFileInfo(path).fileName()));
    return take_buffered_photo(path, now.identity, identity);
}

void vel::photo_browser::build_working_photo()
{
    pipeline.turn_working_photo(pipeline.current_rotation(), editing.edits().rotation_bilinear);
    if (!pipeline.image_input_rotated.empty())
        host.aim_at_screen(pipeline.image_input_rotated);
}

void vel::photo_browser::read_named_photo_early(const QString& path)
{
    // The options the load will take, as stored: a control changed before
    // the load leaves the read untaken.
    const bool saved_as_loaded = read_setting(stored, vel::setting::auto_save_only_when_loading);
    early_read.start(path, read_setting(stored, vel::setting::ignore_orientation), !saved_as_loaded);
}

void vel::photo_browser::load_photo(QString path, photo_load_steps steps)
{
    const bool update = steps.testFlag(photo_load::update_images);
    const bool with_brush = steps.testFlag(photo_load::with_brush);
    const bool auto_save_allowed = steps.testFlag(photo_load::auto_save);
    if (operations.refuses(vel::operation_request::load_photo))
        return;
    const vel::operation_guard::scope operation(operations, vel::operation::photo_load);
    if (path.isEmpty())
        return;
    vel::next_step::drop();
    // The folder's listing is asked by several parts of the load (the known
    // files, the side file's neighbours, the strip): one that went
    // unanswered is not waited for again.
    const vel::listing_step listing_step;
    zev::timer timer("void MainWindow::load_photo(QString, bool, bool, bool, bool)");
    // The first look at the path is asked beside the window: a share that
    // stopped answering holds it there, and the load ends as a failure.
    vel::path_look look;
    bool cancelled = false;
    for (int failed_retries = 0;
         !(look = vel::look_at_path(path, tr("Looking for \"%1\".").arg(QFileInfo(path).fileName()), &cancelled))
              .answered;
         ++failed_retries)
        if (!ask_retry_unanswered(path, failed_retries, cancelled))
            return;
    const bool is_folder = look.is_dir;
    if (is_folder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');

    // The window stays live while the file is still arriving; closing it
    // gives this load up.
    const auto seen = std::find_if(files_seen_at_start.begin(), files_seen_at_start.end(),
                                   [&path](const vel::seen_file& file) { return file.path == path; });
    const std::optional<vel::seen_file> seen_before =
        seen != files_seen_at_start.end() ? std::optional<vel::seen_file>(*seen) : std::nullopt;
    if (seen != files_seen_at_start.end())
        files_seen_at_start.erase(seen);
    // A drive that stops answering while the file is waited for is told as
    // the first look's is.
    for (int failed_retries = 0;
         !operations.photo_file_wait.run(path, 60000, seen_before ? &*seen_before : nullptr); ++failed_retries)
        if (!operations.photo_file_wait.unanswered() || !ask_retry_unanswered(path, failed_retries, false))
            return;
    timer.checkpoint("init");
    views::mark_start_step("photo: size wait");
    // A photo of another size than the one shown is fitted into the view, on
    // every road that opens one (a step, a click in the strip, a folder run,
    // the partner), as the zoom of the last one may show none of it.
    const QSize shown_photo_size = pipeline.image_input_rotated.size();
    const QSize shown_mask_size = pipeline.image_mask_rotated.size();

    // The outgoing photo goes to the buffer when the incoming one is read;
    // first only when it is the one to read again.
    if (!pipeline.image_input.empty() && path == pipeline.editing.loaded_photo_path() && !reading_afresh)
    {
        host.buffer_current_photo();
        timer.checkpoint("store buffered", int32_t(pipeline.image_input.size_in_bytes()));
    }

    // The new photo is read beside the current one, which stays whole until
    // the read succeeds: Cancel leaves the outgoing photo current.
    vel::photo_image incoming;
    vel::picture_identity incoming_identity;
    const bool ignore_orientation = editing.edits().ignore_orientation;
    // An output saved as the photo loads takes the photo's tags with it:
    // they are ExifTool's then.
    const bool saved_as_loaded =
        auto_save_allowed && read_setting(stored, vel::setting::auto_save_only_when_loading);
    bool tags_provisional = false;
    std::optional<zev::timer> load_timer;
    load_timer.emplace("load photo");
    // The buffer's photo counts while the path leads to the file it was
    // read from, as the first look found it.
    if (!reading_afresh)
        incoming = take_buffered_photo(path, look.identity, incoming_identity);
    if (!incoming.empty())
        load_timer->name += " from buffered images";
    else
    {
        const bool may_confirm_later = tags_confirmed_later && !reading_afresh && !saved_as_loaded;
        bool* const provisional = may_confirm_later ? &tags_provisional : nullptr;
        const vel::early_take early =
            reading_afresh ? vel::early_take::not_taken
                           : early_read.take(path, ignore_orientation, may_confirm_later, incoming,
                                             incoming_identity, provisional);
        last_early = early;
        if (early != vel::early_take::taken &&
            !read_photo_after_early(path, early, ignore_orientation, incoming, incoming_identity, provisional))
            return;
        load_timer->name += " from drive";
    }

    vel::becoming_current photo(path, incoming, incoming_identity);
    photo.is_folder = is_folder;
    photo.with_brush = with_brush;
    photo.update = update;
    photo.auto_save = saved_as_loaded;
    photo.tags_provisional = tags_provisional;
    photo.ignore_orientation = ignore_orientation;
    photo.shown_photo_size = shown_photo_size;
    photo.shown_mask_size = shown_mask_size;
    photo.fit_only_composed = true;
    // The load's timers and the start's timeline mark where its steps end.
    make_current(vel::load_road, photo, [&](vel::current_step done) {
        switch (done)
        {
        case vel::current_step::hand_to_window:
            views::mark_start_step("photo: read");
            break;
        case vel::current_step::working_photo:
            load_timer.reset();
            timer.checkpoint("load photo");
            views::mark_start_step("photo: working photo");
            break;
        case vel::current_step::last_photo_setting:
            timer.checkpoint("optimizer");
            break;
        case vel::current_step::side_file:
            if (with_brush)
            {
                timer.checkpoint("load_brush");
                views::mark_start_step("photo: brush");
            }
            break;
        case vel::current_step::composition:
            views::mark_start_step("photo: composed");
            break;
        case vel::current_step::known_file:
            // The strip reads its tiles' previews itself, beside the window,
            // as they come into view: nothing of the folder is read here.
            timer.checkpoint("A");
            timer.checkpoint("load_thumbnails");
            break;
        case vel::current_step::recovered_edits_look:
        case vel::current_step::optimizer_histogram:
        case vel::current_step::photo_folder:
        case vel::current_step::photo_path:
        case vel::current_step::shared_stem_warning:
        case vel::current_step::output_file_name:
        case vel::current_step::owed_view:
        case vel::current_step::fit_if_resized:
        case vel::current_step::auto_save:
        case vel::current_step::composite_view:
        case vel::current_step::navigator_fit:
        case vel::current_step::colour_tables:
        case vel::current_step::tag_confirmation:
        case vel::current_step::next_step_readied:
        case vel::current_step::optimizer_midrange:
        case vel::current_step::values_as_read:
            break;
        }
    });
}
