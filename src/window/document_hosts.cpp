// The main window's side of the document keepers' seams: what every keeper
// asks alike, and what the side-file keeper, the output saver, the newcomer
// watch, the shown photo and the lookup-table keeper ask besides.
#include "src/window/document_hosting.h"

#include "src/window/main_window.h"

#include <optional>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>

#include "src/document/output_guard.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/core/scope.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/widgets/button_dark.h"

// ---- the side-file keeper ----

void vel::side_file_hosting::buffer_brush_planes(vel::plane&& brush, vel::plane&& ai_mask, vel::plane&& ai_shadow,
                                                 const QString& side_file, const vel::file_identity& identity)
{
    images_buffer.store(vel::image_buffer::brush_planes{std::move(brush), std::move(ai_mask), std::move(ai_shadow)},
                        side_file,
                        vel::picture_identity{identity, QString()}, vel::image_buffer::brush);
}

bool vel::side_file_hosting::find_buffered_brush_planes(const QString& side_file, const vel::file_identity& now,
                                                        vel::plane& brush, vel::plane& ai_mask, vel::plane& ai_shadow,
                                                        vel::file_identity& identity)
{
    vel::picture_identity found_identity;
    vel::image_buffer::brush_planes found =
        images_buffer.find_planes(side_file, now, found_identity, vel::image_buffer::brush);
    if (found.brush.empty())
        return false;
    brush = std::move(found.brush);
    ai_mask = std::move(found.ai_mask);
    ai_shadow = std::move(found.ai_shadow);
    identity = found_identity.file;
    return true;
}

bool vel::side_file_hosting::start_automatic_ai_mask()
{
    if (later.ai == nullptr)
        return false;
    vel::ai_requester& ai = *later.ai;
    if (!editing.edits().auto_ai_mask || pipeline.ai_mask_present || pipeline.image_input.empty() ||
        !pipeline.allow_auto_ai_mask || !ai.mask_request)
        return false;
    // A photo opened while the window is built asks once the window is
    // shown and the service takes orders.
    if (!pipeline.construction_finished)
    {
        later.start_mask_wait->hold();
        return false;
    }
    // The partner's load is answered first: the request follows it.
    if (later.remote->owes_automatic_ai_request())
        return false;
    ai.mask_request();
    return true;
}

// ---- the output saver ----

void vel::output_hosting::show_outputs_not_saved(int count)
{
    const QString name = QStringLiteral("outputs_not_saved");
    auto* note = window.findChild<QLabel*>(name);
    if (note == nullptr)
    {
        if (count == 0)
            return;
        // A lasting part of the status line: passing messages do not hide it.
        note = new QLabel(vel::status_line(window));
        note->setObjectName(name);
        vel::status_line(window)->addPermanentWidget(note);
    }
    note->setText(count == 0 ? QString()
                  : count == 1
                      ? MainWindow::tr("1 output not saved \u2014 Ctrl+Shift+L shows why")
                      : MainWindow::tr("%1 outputs not saved \u2014 Ctrl+Shift+L shows why").arg(count));
    note->setVisible(count != 0);
}

vel::view_mode vel::output_hosting::current_view_mode() const
{
    return viewing.view_mode;
}

void vel::output_hosting::load_photo_for_folder_save(vel::photo_browser& browser, const QString& path,
                                                     bool for_partner)
{
    // The partner's run asks nobody about a photo it cannot read; its
    // summary says why the photo was passed over.
    std::optional<vel::photo_browser::unasked_reads> unasked;
    if (for_partner)
        unasked.emplace(browser);
    // The run visits each photo once: the photos it leaves are let go, not
    // kept in the image buffer, nor their large blocks kept for reuse, so
    // that what the next photo's step is weighed against is what it can have.
    images_buffer.clear();
    zev::block_pool::release_cached();
    const int64_t budget = std::exchange(images_buffer.byte_budget, 0);
    browser.load_photo(path, vel::full_photo_load);
    images_buffer.byte_budget = budget;
}

QObject* vel::output_hosting::timer_owner()
{
    return &window;
}

bool vel::output_hosting::ready_output_folder(QString& why, bool& unanswered)
{
    if (later.saving == nullptr)
        return false;
    // A photo read from its file has a fingerprint.
    return later.saving->make_output_folder_ready(
        !later.photo_file->read_fingerprint_of(later.editing->photo_path()).isEmpty(), why, &unanswered);
}

bool vel::output_hosting::ai_mask_for_save()
{
    if (later.ai == nullptr || !later.ai->mask_for_save)
        return true;
    return later.ai->mask_for_save();
}

bool vel::output_hosting::ai_mask_on_its_way_for_save()
{
    if (later.ai == nullptr || !later.ai->mask_on_its_way_for_save)
        return true;
    return later.ai->mask_on_its_way_for_save();
}

// The photo panel's keys click its step buttons, as the window's own
// shortcuts do.
vel::step_key_list vel::output_hosting::step_keys() const
{
    vel::step_key_list keys;
    if (later.photo == nullptr)
        return keys;
    for (const MainWindow::key_binding& binding : later.photo->key_bindings())
        if (binding.button != nullptr)
            keys.emplace_back(binding.key, [button = QPointer<QAbstractButton>(binding.button)] {
                if (button != nullptr)
                    button->click();
            });
    return keys;
}

// ---- the newcomer watch ----

QObject* vel::newcomer_hosting::timer_owner()
{
    return &window;
}

bool vel::newcomer_hosting::load_newcomer(const QString& file)
{
    if (later_browser == nullptr)
        return true;
    vel::photo_browser& browser = *later_browser;
    const vel::photo_browser::unasked_reads unasked(browser);
    browser.load_photo(file, vel::photo_load::with_brush);
    return !unasked.failed();
}

void vel::newcomer_hosting::show_newcomer_waits(const QString& text)
{
    const QString name = QStringLiteral("newcomer_waits");
    auto* note = window.findChild<QLabel*>(name);
    if (note == nullptr)
    {
        if (text.isEmpty())
            return;
        // A lasting part of the status line: passing messages do not hide it.
        note = new QLabel(vel::status_line(window));
        note->setObjectName(name);
        vel::status_line(window)->addPermanentWidget(note);
    }
    note->setText(text);
    note->setVisible(!text.isEmpty());
}

// ---- the shown photo ----

// ---- the window's own ----

void MainWindow::newcomer_detector()
{
    newcomers.detect();
}

void MainWindow::qtimer_every_half_second()
{
    newcomers.look_after_watched_folders();
}
