// The main window's life: construction in its fixed order, the window's
// events, closing and destruction.
#include "src/window/main_window.h"

#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFont>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QIcon>
#include <QMetaEnum>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ml/direct_ml_service.h"
#include "src/document/file_stamp.h"
#include "src/document/path_look.h"
#include "src/document/photo_path_kind.h"
#include "src/document/recovered_edits.h"
#include "src/document/side_file.h"
#include "src/document/start_files.h"
#include "src/document/thumbnail_strip_view.h"
#include "src/document/wait_beside.h"
#include "src/settings/settings_keys.h"
#include "src/window/window_thumbnail_source.h"
#include "src/views/first_paint_mark.h"
#include "src/views/start_timeline.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/after_first_paint.h"
#include "src/window/bundled_fonts.h"
#include "src/window/panel_field_keys.h"
#include "src/window/application_config.h"
#include "src/window/button_map.h"
#include "src/window/picked_color_sender.h"
#include "src/window/remote_command_target.h"
#include "src/window/service_account.h"
#include "src/window/window_environment.h"
#include "src/window/window_geometry.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/image/colour_identity.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/log/information_report.h"
#include "toolkit/log/language.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/sheet_art.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/cell_properties.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dark_bars.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/layout.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/widgets/panel.h"
#include "toolkit/widgets/widget_fold.h"

MainWindow* MainWindow::instance = nullptr;
std::function<void(const QString&)> MainWindow::call_observer;

namespace
{
const char central_style[] =
    "background-color:rgb(47,47,47);color:rgb(184,196,191);border-color:rgb(99,99,99);font-size:12px;";
constexpr int side_column_width = 412;
// The children for file calls the start asks at once once the window is
// built (the side file's look, the strip's looks, the output folder's look
// beside): started with the helpers, beside the building, a call that finds
// the kept one busy does not wait for another's start on the way to the
// first paint.
constexpr int start_path_children = 3;

bool window_in_remote_mode()
{
    return zev::named_parameter<bool>::get("in_remote_mode", false);
}

// The command line names one photo and nothing else.
bool names_photo_alone(const QStringList& arguments)
{
    return arguments.size() == 2 && arguments.at(1) != QLatin1String("--enable-remote");
}

// At the window's end, before its members go. The panels' widgets (fields,
// faders, the views, the strip) and the dialogs made as the window's children
// hold callbacks that reach the members: they go while those members are all
// there, not in QWidget's destructor, which runs after the members have gone.
void release_child_widgets(MainWindow& window, vel::mask_pipeline& pipeline)
{
    // Nothing is composed any more: a handler run below finds the updates held.
    pipeline.hold_image_updates();
    // Hidden while every widget is there: a field that had the focus loses it
    // now (a typed number moves its fader, whose callback writes the edits).
    if (window.isVisible())
        window.hide();
    const QList<QWidget*> children = window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<QPointer<QWidget>> owned(children.begin(), children.end());
    for (const QPointer<QWidget>& child : owned)
        delete child.data();
}
}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : zev::main_window(parent),
      settings(window_base(), [this](const QString& text) { status_line()->showMessage(text); }),
      last_file_open(zev::steady_now())
{
    views::mark_start_step("window members");
    // Before any widget takes its style sheet: the images sheets name are
    // then found in the pixmap cache rather than decoded for each widget.
    zev::serve_art_to_file_loads();
    connect_rooms();
    // Parameterless updates wait for the end of construction.
    pipeline.hold_image_updates();
    note_command_line_files();

    install_log_shortcuts();
    luts.lut.reset(1.0f);
    load_fonts();
    views::mark_start_step("fonts");
    load_configuration();
    views::mark_start_step("configuration");
    start_helper_programs();
    views::mark_start_step("helper programs");

    const QStringList arguments = vel::main_window_environment().arguments();
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--enable-remote") && !remote.start_remote_mode())
        return;
    // A photo named alone on the command line is read while the window is
    // built: its load, once the window is there, takes the read.
    if (names_photo_alone(arguments))
        browser.read_named_photo_early(QFileInfo(arguments.at(1)).absoluteFilePath());

    instance = this;
    vel::apply_initial_geometry(*this, vel::initial_geometry_for(screen()->availableGeometry()));
    build_central_widget();
    views::mark_start_step("central widget");
    read_early_settings();
    connect(&newcomers.watcher, &vel::folder_watch::directoryChanged, this, [this] { newcomer_detector(); });

    screens.follow_main_screen();

    start_machine_learning();
    views::mark_start_step("machine learning");
    pipeline.use_ml_front(&ml);
    ai.mask_request = [this] { ai.calc_ai_mask([] {}, false); };
    ai.mask_for_save = [this] { return pipeline.ai_mask_for_save(true); };
    ai.mask_on_its_way_for_save = [this] {
        // The automatic request a partner's load still owes is on its way
        // too: made now, it must bring the mask as one followed must.
        const vel::ai_request_tag tag = pipeline.current_photo_tag();
        if (remote.make_owed_ai_request())
            return tag == pipeline.current_photo_tag() && pipeline.has_ai_mask_answer();
        return pipeline.ai_mask_for_save(false);
    };

    auto* grid = static_cast<zev::qt::layout*>(centralWidget()->layout());
    // Built before its cell's properties are named: those are shared objects
    // that the header's own cells also set.
    QWidget* bar = header.build(centralWidget());
    viewing.on_view_mode_button = [this](vel::view_mode mode) { header.check_view_mode_button(mode); };
    grid->add(bar, zev::qt::row_height(98));
    views::mark_start_step("header bar");
    // Before the panels: they show the values restored where they are used.
    edit_values.bind();
    grid->add(build_body());
    // Each section takes its heights now, in the window and before the
    // stored values and the remembered files show or hide any of its
    // widgets: as it would have at its building, its widgets styled once.
    for (zev::widget_fold* fold : centralWidget()->findChildren<zev::widget_fold*>())
        fold->ensurePolished();
    views::mark_start_step("body");
    edit_values.write_keys_at_changes();
    photo.follow_taken_values(edit_values);
    mask.follow_taken_values(edit_values);
    background.follow_taken_values(edit_values);
    manipulations.follow_taken_values(edit_values);
    // A save that composes without the stains' highlight sets it off and
    // back: the setting keeps the user's tick all the while.
    edit_values.keep_setting_while(&vel::photo_edits::stains_highlighted,
                                   [this] { return outputs.view_switched_for_save(); });

    build_key_table();
    views::mark_start_step("key table");
    // The icon is decoded by the start's art worker, the last of its list:
    // asked for once the widgets are built, and still set before anything
    // below may open a box.
    QApplication::setWindowIcon(zev::art_icon(QStringLiteral(":/app.ico")));
    zev::install_application_information_shortcut(this, {});
    vel::install_button_map_writer(*this);
    last_file_open -= std::chrono::seconds(100);

    restore_control_values();
    views::mark_start_step("control values");
    if (read_setting(*this, vel::setting::settings_reopen))
    {
        // The partner's queue waits until the window is built: a box now
        // would hold its questions and its Quit with nobody to answer it.
        std::optional<vel::output_saver::partner_start> unasked;
        if (window_in_remote_mode())
            unasked.emplace(outputs);
        reopen_previous_run();
    }
    else
    {
        background.select_stored_type();
        QTimer::singleShot(10, this, [this] { background.show_plain_controls(); });
    }

    themes.restore_themes();
    views::mark_start_step("themes");
    // The widgets' styles and the native window (not shown) are made now,
    // while the photo named on the command line may still be settling:
    // showing the window then maps what is made.
    ensurePolished();
    create();
    views::mark_start_step("native window");
    open_command_line_files();
    browser.forget_early_read();
    views::mark_start_step("command-line files");
    mask.place_optimizer_midrange();
    newcomers.refresh_known_files();

    views::mark_start_step("known files");
    saving.sweep_output_leftovers();
    if (settings.settings.contains(vel::setting::window_geometry.name()))
        restoreGeometry(read_setting(*this, vel::setting::window_geometry));

    remote.resume_remote_queue();
    settings.settings_loaded_flag = true;

    auto* half_second = new QTimer(this);
    connect(half_second, &QTimer::timeout, this, &MainWindow::qtimer_every_half_second);
    half_second->start(500);
    QTimer::singleShot(1, this, [this] { browser.scroll_to_current_thumbnail(); });

    // Whether the photo's colours stay as they are on this screen is learnt
    // once the main view has painted: until then they are converted, and
    // the check's tenth of a second does not share the processors with the
    // window's building and first paint.
    zev::colour_transforms::hold_colour_checks();
    // The first composition runs whether or not one was asked meanwhile.
    pipeline.release_image_updates();
    // Restoring the controls marked nothing the user did; kept edits taken
    // at the reopened photo are its unsaved edits all the same: they reach
    // its side file when it is left. Marked by hand: the settings read back
    // are no read of the side file.
    pipeline.document.take_as_changed(side_files.showing_kept_edits());
    update_images(false);
    pipeline.construction_finished = true;
    thumbnail_strip->looks_waited_for = true;
    views::mark_start_step("first update");
    // Reading the bundled desaturation tables would hold the first paint up
    // by tens of milliseconds: they are read once the main view has painted.
    // ExifTool, when nothing before this paint needed it, loads from now on.
    new vel::after_first_paint(viewing.view_main->viewport(), [this] {
        if (metadata_tool_held)
            start_held_metadata_tool();
        luts.desaturation.load();
        views::mark_start_step("desaturation tables");
        zev::colour_transforms::release_colour_checks();
    });

    // The stored view (or the fit) comes when the window is shown, before
    // anything of it is painted (show_start_view); the subject's box once
    // the window has settled, and the view again only if that box changed
    // what the view frames. Started last: the loads above process events,
    // and the view must not be restored before the photo they open is in
    // the scene.
    QTimer::singleShot(100, this, [this] {
        pipeline.border_shrink(false, false);
        QTimer::singleShot(50, this, [this] {
            if (!viewing.view_restored || (viewing.scene_image_main != nullptr &&
                                           viewing.scene_image_main->boundingRect() != start_view_frame))
                viewing.restore_view();
            start_settled = true;
            views::mark_start_view_settled(viewing.view_main->viewportTransform());
        });
    });
}

void MainWindow::show_start_view()
{
    if (viewing.view_restored || start_settled)
        return;
    viewing.restore_view();
    if (viewing.scene_image_main != nullptr)
        start_view_frame = viewing.scene_image_main->boundingRect();
}

MainWindow::~MainWindow()
{
    observe(QStringLiteral("ml.stop"));
    ml.stop();
    // The side file first, while everything its writing may reach (a
    // background read back with the monitor profile, say) still exists.
    const bool written_at_close = !side_files.side_file_written_at_closing().isEmpty() &&
                                  side_files.side_file_written_at_closing() == editing.photo_path() &&
                                  !pipeline.document.changed();
    if (!window_in_remote_mode() && !side_files.side_file_given_up_at_close() && !written_at_close)
    {
        observe(QStringLiteral("save_brush"));
        // A stop that found the window hidden (no close ran) keeps edits
        // the side file cannot take aside, as the close would.
        const vel::side_file_write_outcome written = side_files.save_brush(QString(), true);
        if (!written && closing_by == close_origin::stop && has_unsaved_edits())
        {
            side_files.keep_edits_aside(written);
            vel::note_edits_outside_side_file();
        }
    }
    observe(QStringLiteral("save_settings"));
    settings.save_settings();
    // A window that never painted leaves ExifTool to start as any command asks.
    if (metadata_tool_held)
        zev::exiftool::hold_start(false);
    screens.release();
    // The widgets destroyed after this body find no window.
    if (viewing.view_main != nullptr)
        viewing.view_main->forget_host();
    release_child_widgets(*this, pipeline);
    if (instance == this)
        instance = nullptr;
    // The close is over: a window made later in this process waits for its
    // looks as usual.
    zev::set_path_calls_closing(false);
    // The members go after this body, the later ones first: a handler must
    // not reach a room already gone.
    disconnect_rooms();
}

void MainWindow::install_log_shortcuts()
{
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_L),
                                    QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_R)})
    {
        // Application-wide: the log also opens from the external view, the
        // log window itself and every other window of the program.
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { open_log_window(); });
    }
    register_console_command(QStringLiteral("multithreading"),
                             [this](const QString& argument) { console_multithreading(argument); });
}

void MainWindow::load_fonts()
{
    vel::add_bundled_font(QStringLiteral(":/images/FreeSans.ttf"));
    vel::add_bundled_font(QStringLiteral(":/images/FreeSansBold.ttf"));
    QApplication::setFont(QFont(QStringLiteral("FreeSans"), 9));
}

void MainWindow::load_configuration()
{
    config = application_config::instance();
    config->load(read_application_config(application_config_sources()));
    zev::max_picture_pixels = config->max_image_pixels;
}

void MainWindow::start_helper_programs()
{
    const QString reopened = read_setting(*this, vel::setting::settings_reopen)
                                 ? read_setting(*this, vel::setting::settings_file_last_photo)
                                 : QString();
    metadata_tool_held =
        vel::named_photo_alone_without_side_file(vel::main_window_environment().arguments(), reopened);
    zev::exiftool::hold_start(metadata_tool_held);
    // The photo's own tags stand until then; ExifTool's confirm them after.
    browser.tag_confirmations_held = metadata_tool_held;
    if (!metadata_tool_held)
    {
        // Started here when the program's start could not tell (its look at
        // the named files went unanswered), its writer warmed as that start
        // would have.
        if (vel::start_look_left_unanswered())
            zev::exiftool::warm_writer();
        else
            zev::exiftool_worker_init();
    }
    // After the configuration: the decoder's limits follow the pixels it
    // allows. A photo named alone is read early by a decoder of its own,
    // which then waits for the next picture: a spare besides would be one
    // more process starting beside the window's building.
    if (!names_photo_alone(vel::main_window_environment().arguments()))
        zev::decoder::start_spare();
    zev::keep_path_children_ready(start_path_children);
}

void MainWindow::start_held_metadata_tool()
{
    metadata_tool_held = false;
    zev::exiftool::hold_start(false);
    zev::exiftool::warm_writer();
    browser.release_tag_confirmations();
}

void MainWindow::build_central_widget()
{
    auto* host = new QWidget(this);
    host->setStyleSheet(QString::fromLatin1(central_style));
    new zev::qt::layout(host, 1, false);
    setCentralWidget(host);
}

void MainWindow::read_early_settings()
{
    screens.set_color_managed(read_setting(*this, vel::setting::color_managed_external_view));
    saving.start_with_stored_folder(read_setting(*this, vel::setting::path_save));
}

namespace
{
// The configured ports by the direct service's network types; unknown names
// are reported and left out.
QMap<DirectMLService::ServiceType, quint16> direct_service_ports(const QMap<QString, quint16>& ports)
{
    const QMetaEnum types = QMetaEnum::fromType<DirectMLService::ServiceType>();
    QMap<DirectMLService::ServiceType, quint16> result;
    for (auto it = ports.begin(); it != ports.end(); ++it)
    {
        bool known = false;
        const int type = types.keyToValue(qPrintable(it.key()), &known);
        if (known && type != DirectMLService::UnsetServiceType)
            result.insert(static_cast<DirectMLService::ServiceType>(type), it.value());
        else
            qWarning().noquote() << "Ignoring the port of the unknown network" << it.key();
    }
    return result;
}
}  // namespace

void MainWindow::start_machine_learning()
{
    connect(&ml, &zev::ml_integration::status_changed, this, [this](zev::ml_integration::integration_status status) {
        qDebug("ML Integration status chaged to: %d.", static_cast<int>(status));
        start_mask_wait.readiness_changed();
    });
    if (config->connection_string.isEmpty())
    {
        qDebug() << "No machine-learning service is configured; AI masks are not available.";
        return;
    }
    ml.set_client_setup([ports = config->network_ports](MLServiceInterface* client) {
        auto* direct = qobject_cast<DirectMLService*>(client);
        if (direct && !ports.isEmpty())
            direct->setNetworkPorts(direct_service_ports(ports));
        vel::give_service_account(client, application_config_sources());
    });
    ml.start(config->connection_string, 1);
}

QWidget* MainWindow::build_body()
{
    // Each widget is made inside its final parent, and the side column's
    // host sits in its scroll area before the panels fill it: moving a
    // finished tree under another parent styles every widget in it again.
    auto* body = new QWidget(centralWidget());
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the main view above the thumbnail strip.
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    viewing.scene_main = new QGraphicsScene(this);
    viewing.scene_image_main = new scene_image(&viewing);
    viewing.scene_main->addItem(viewing.scene_image_main);
    viewing.view_main = new zev_graphics_view(viewing.scene_main, &viewing);
    // The view paints the background kind the editing state holds.
    viewing.view_main->painted_background = editing.background();
    connect(&editing, &vel::editing_state::background_changed, viewing.view_main,
            [view = viewing.view_main](vel::background_kind kind) { view->painted_background = kind; });
    viewing.view_main->setStyleSheet(QStringLiteral("background-color:rgb(0,0,0);border-style:none;"));
    zev::apply_dark_scrollbar_style(static_cast<QGraphicsView*>(viewing.view_main));
    screens.build_external_view(viewing.view_main);
    // The view's own changes of its scale are the editing state's zoom, which
    // the view takes whoever set it.
    viewing.view_main->zoom_changed = [this] { viewing.report_zoom(); };
    connect(&editing, &vel::editing_state::zoom_changed, viewing.view_main, [this] { viewing.take_zoom(); });
    left->addWidget(viewing.view_main, 1);
    // Written with the settings; the deferred restore (restore_view) reads them back.
    // Until the stored view is back on a photo, the stored values stay.
    const auto view_taken = [this] { return viewing.view_restored && !viewing.start_view_owed; };
    bind_setting(
        vel::setting::view_zoom.name(),
        [this, view_taken] {
            return view_taken() ? QVariant(static_cast<float>(editing.zoom())) : QVariant();
        },
        nullptr);
    bind_setting(
        vel::setting::view_center.name(),
        [this, view_taken] {
            return view_taken() ? QVariant(viewing.view_main->mapToScene(viewing.view_main->width() / 2,
                                                                         viewing.view_main->height() / 2))
                                : QVariant();
        },
        nullptr);

    thumbnail_strip = new vel::thumbnail_strip_view(browser.side_files, [this](const vel::thumbnail_model& model) {
        return std::make_unique<vel::window_thumbnail_source>(editing, pipeline, viewing, model);
    });
    thumbnail_strip->open_photo = [this](const QString& photo_path) { browser.open_photo_from_strip(photo_path); };
    // Waited for again once the window is built.
    thumbnail_strip->looks_waited_for = false;
    zev::apply_dark_scrollbar_style(thumbnail_strip);
    left->addWidget(new zev::panel(thumbnail_strip));
    row->addLayout(left, 1);

    // Right: the side panels, one column.
    auto* side = new QScrollArea(body);
    side->setStyleSheet(QStringLiteral("border-style:none;"));
    side->setWidgetResizable(true);
    side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->horizontalScrollBar()->setEnabled(false);
    zev::apply_dark_scrollbar_style(side);
    side->setFixedWidth(side_column_width);
    auto* column_host = new QWidget;
    auto* column = new QVBoxLayout(column_host);
    column->setContentsMargins(0, 0, 0, 0);
    side->setWidget(column_host);
    views::mark_start_step("main view and strip");
    navigation.build(column);
    views::mark_start_step("navigator panel");
    photo.build(column);
    views::mark_start_step("photo panel");
    mask.build(column);
    views::mark_start_step("mask panel");
    background.build(column);
    views::mark_start_step("background panel");
    manipulations.build(column);
    views::mark_start_step("manipulation panel");
    themes.build(column);
    views::mark_start_step("theme panel");
    saving.build(column, background);
    views::mark_start_step("saving panel");
    new vel::panel_field_keys(column_host, [this] { return static_cast<QWidget*>(viewing.view_main); });
    column->addStretch();
    row->addWidget(side);
    return body;
}

void MainWindow::open_command_line_files()
{
    // In remote mode the partner names the files; the switch is no file name.
    const QStringList arguments = vel::main_window_environment().arguments();
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--enable-remote"))
        return;
    // Names that are no valid UTF-8 reach the program with replacement
    // characters in them: Qt cannot name such a file, so it is not opened,
    // and the user is told why.
    // Whether the named files exist is asked beside the window; a drive that
    // does not answer counts as there, and the photo's load then tells the
    // user so with its Retry box.
    const auto gone = std::make_shared<std::vector<bool>>();
    const QStringList named = arguments.mid(1, 2);
    // Each look goes through the child kept for looks (a stalled drive holds
    // that child, not a thread of this process); one not answered counts as there.
    const bool answered = vel::wait_beside(tr("Looking at the files named on the command line."), [gone, named] {
        for (const QString& name : named)
        {
            const vel::path_look seen = vel::look_at_path_here(QFileInfo(name).absoluteFilePath());
            gone->push_back(seen.answered && !seen.exists);
        }
    });
    const auto exists = [&answered, &gone](int index) {
        return !answered || !(*gone)[size_t(index - 1)];
    };
    for (int index = 1; index < arguments.size() && index < 3; ++index)
    {
        const QString& name = arguments.at(index);
        if (exists(index))
            continue;
        qWarning("The file named on the command line does not exist: '%s'.", qUtf8Printable(name));
        if (name.contains(QChar::ReplacementCharacter))
            zev::message_box::critical(nullptr, tr("Error: Couldn't open %1").arg(QFileInfo(name).fileName()),
                                       tr("Couldn't open: %1\nIts name is not valid UTF-8, which this program "
                                          "cannot open. Please rename the file.")
                                           .arg(name),
                                       QMessageBox::Ok);
    }
    // One file is the photo; two together are a photo and its mask, the one
    // that sorts first being the photo. Nothing is opened unless all exist.
    QString photo;
    QString mask;
    if (arguments.size() == 2 && exists(1))
        photo = arguments.at(1);
    else if (arguments.size() >= 3 && exists(1) && exists(2))
    {
        const bool first_is_photo = arguments.at(1) < arguments.at(2);
        photo = first_is_photo ? arguments.at(1) : arguments.at(2);
        mask = first_is_photo ? arguments.at(2) : arguments.at(1);
    }
    if (photo.isEmpty())
        return;
    // The photo open (the last run's, with the kept edits it took, say) is
    // left first; it stays when its edits cannot be written, and the user
    // hears that the named photo was not opened, and why.
    if (has_unsaved_edits())
    {
        const vel::side_file_keeper::leaving left = side_files.save_before_leaving(true);
        if (left.outcome == vel::side_file_keeper::leave_outcome::stay)
        {
            tell_named_photo_not_opened(QFileInfo(photo).absoluteFilePath(), left.write.why);
            return;
        }
    }
    // The window does not wait for ExifTool's first answer to show it.
    browser.tags_confirmed_later = true;
    open_photo_and_observe(photo);
    browser.tags_confirmed_later = false;
    if (!mask.isEmpty())
        pass_over_mask_file(mask);
}

void MainWindow::tell_named_photo_not_opened(const QString& named, const QString& write_why)
{
    const QString why = write_why.isEmpty() ? tr("they could not be written to its side file") : write_why;
    qWarning("The photo named on the command line '%s' was not opened: the edits of '%s' are not saved (%s).",
             qUtf8Printable(named), qUtf8Printable(editing.photo_path()), qUtf8Printable(why));
    zev::message_box::warning(
        nullptr, tr("Not opened: %1").arg(QFileInfo(named).fileName()),
        tr("The photo named on the command line\n\"%1\"\nwas not opened: the edits of the photo opened before it,\n"
           "\"%2\",\nare not saved (%3), and that photo stays open with them.\nSave or discard its edits, then "
           "open the named photo again.")
            .arg(named, editing.photo_path(), why),
        QMessageBox::Ok);
}

void MainWindow::note_command_line_files()
{
    const QStringList arguments = vel::main_window_environment().arguments();
    QStringList unseen;
    for (int index = 1; index < arguments.size() && index < 3; ++index)
    {
        // The look the program took as it began, when it took one.
        const QString path = QFileInfo(arguments.at(index)).absoluteFilePath();
        if (const std::optional<vel::seen_file> looked = vel::command_line_file_seen(path))
            browser.files_seen_at_start.push_back(*looked);
        else
            unseen << path;
    }
    if (unseen.isEmpty())
        return;
    // The others are looked at now, beside the window; a drive that does not
    // answer leaves its file to be waited for as any other.
    const auto found = std::make_shared<std::vector<vel::seen_file>>();
    // A photo named alone: whether it has a side file, as the start's look tells.
    const auto without_side_file = std::make_shared<bool>(false);
    const bool alone = arguments.size() == 2;
    if (vel::wait_beside(tr("Looking at the files named on the command line."), [found, unseen, alone,
                                                                                   without_side_file] {
            // Through the child kept for looks, as the start's first look.
            for (const QString& path : unseen)
                if (const std::optional<vel::seen_file> seen = vel::seen_file_if_file(path))
                    found->push_back(*seen);
            *without_side_file = alone && found->size() == 1 && vel::look_finds_no_side_file(found->front().path);
        }))
    {
        browser.files_seen_at_start.insert(browser.files_seen_at_start.end(), found->begin(), found->end());
        if (alone && found->size() == 1)
            vel::note_side_file_look(found->front().path, *without_side_file);
    }
}

// A name given relative to the working folder is made whole, so the photo
// is stepped from and remembered by a path that holds from anywhere.
void MainWindow::open_photo_and_observe(const QString& name)
{
    const QString path = QFileInfo(name).absoluteFilePath();
    observe(QStringLiteral("load_photo ") + path);
    browser.load_photo(path, vel::full_photo_load);
}

// Masks come from the service and the side file: a mask file handed over
// with the photo is not read.
void MainWindow::pass_over_mask_file(const QString& name)
{
    observe(QStringLiteral("load_mask ") + QFileInfo(name).absoluteFilePath());
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::Show)
    {
        // Its panels and view are laid out and its screen window not yet
        // made: the first paint shows the photo as it stays, never at
        // 100 % first and fitted a moment later.
        show_start_view();
        start_mask_wait.readiness_changed();
    }
    if (e->type() == QEvent::FileOpen)
    {
        const QString path = static_cast<QFileOpenEvent*>(e)->file();
        if (zev::steady_now() - last_file_open > std::chrono::seconds(1))
        {
            observe(QStringLiteral("save_brush"));
            if (side_files.save_before_leaving().may_leave())
                open_photo_and_observe(path);
        }
        else
        {
            pass_over_mask_file(path);
        }
        last_file_open = zev::steady_now();
    }
    return QMainWindow::event(e);
}

void MainWindow::keyPressEvent(QKeyEvent* e)
{
    QMainWindow::keyPressEvent(e);
    viewing.repaint_main_view_under_pointer();
}

void MainWindow::keyReleaseEvent(QKeyEvent* e)
{
    QMainWindow::keyReleaseEvent(e);
    viewing.repaint_main_view_under_pointer();
}

void MainWindow::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    screens.follow_window_move();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    viewing.fit_views(false);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // No new file is opened while the close is handled: its boxes and the
    // side file's write turn the event loop.
    operations.set_close_waiting(true);
    // A look or listing stuck on a stalled drive is given up a moment from
    // now: what the close writes hears of it at once, and the program ends.
    zev::set_path_calls_closing(true);
    // A close during a load, a save or a folder-wide run stops it after its
    // current photo; the window closes then.
    if (operations.defer_close())
    {
        // What the operations wait for from outside (the AI service's
        // answer, a read from a stalled share) is given up, so that they end
        // now rather than at their deadlines; but for a write of edits under
        // way, whose waits (its looks, its write) end on their own: the
        // write at its drive's own deadline, never cut short by the close.
        vel::mask_pipeline::abandon_ai_waits();
        if (!operations.writing_edits())
            zev::decoder::cancel_gui_waits();
        e->ignore();
        return;
    }
    // The window stays: a later close is the user's own again.
    const auto stay_open = [this, e] {
        operations.set_close_waiting(false);
        zev::set_path_calls_closing(false);
        closing_by = close_origin::user;
        e->ignore();
    };
    const auto only_when_loading = [this] {
        return read_setting(*this, vel::setting::auto_save_only_when_loading);
    };
    // A stop from outside asks nothing that may go unseen; the edits still
    // reach the side file below.
    if (closing_by != close_origin::stop && editing.edits().auto_save && !only_when_loading())
    {
        const int answer = zev::message_box::question(
            this, tr("Save current image?"),
            tr("You have activated the \"auto save\" function and the current image was not saved so far.\nDo you "
               "want to save it before closing Veltrim?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort, QMessageBox::Yes);
        if (answer == QMessageBox::Abort)
        {
            stay_open();
            return;
        }
        if (answer == QMessageBox::Yes && !only_when_loading())
        {
            observe(QStringLiteral("auto_save"));
            // The save asked for did not happen (its box said why): the
            // window stays, as after Ctrl+S, and the next close may go
            // without it.
            if (!outputs.auto_save())
            {
                stay_open();
                return;
            }
        }
    }
    // The edits go to the side file now, while a failure can still be
    // answered: Discard edits closes without them, Cancel keeps the window
    // open with them. In remote mode the partner writes it, so its "Quit"
    // writes nothing, while the user is asked.
    bool write_side_file = !window_in_remote_mode() || closing_by == close_origin::stop;
    if (!write_side_file && closing_by == close_origin::partner && has_unsaved_edits())
        qWarning("Quit: the unsaved edits of '%s' are dropped (no side file is written): %s.",
                 qUtf8Printable(editing.photo_path()), qUtf8Printable(side_files.unsaved_edits_kinds()));
    if (!write_side_file && closing_by == close_origin::user && has_unsaved_edits())
    {
        const int answer = zev::message_box::question(
            this, tr("Save edits?"),
            tr("The edits of \"%1\" are not saved yet.\nDo you want to save them in its side file before closing "
               "Veltrim?")
                .arg(editing.photo_path()),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer != QMessageBox::Save && answer != QMessageBox::Discard)
        {
            stay_open();
            return;
        }
        write_side_file = answer == QMessageBox::Save;
    }
    if (write_side_file)
    {
        observe(QStringLiteral("save_brush"));
        using leave_outcome = vel::side_file_keeper::leave_outcome;
        // A stop from outside asks nobody: a box would be answered unseen.
        const vel::side_file_keeper::leaving left = side_files.save_before_leaving(closing_by == close_origin::user);
        leave_outcome outcome = left.outcome;
        // A close from outside ends the program whatever the side file
        // says: nobody is there to answer, and a window left open would
        // answer every later box unseen. The edits are kept aside, to be
        // offered when the picture opens again, and the exit status says
        // they are not in their side file.
        if (outcome == leave_outcome::stay && closing_by != close_origin::user)
        {
            side_files.keep_edits_aside(left.write);
            vel::note_edits_outside_side_file();
            outcome = leave_outcome::discarded;
        }
        if (outcome == leave_outcome::stay)
        {
            stay_open();
            return;
        }
        side_files.note_closing(outcome, editing.photo_path());
    }
    write_setting(*this, vel::setting::window_geometry, saveGeometry());
    screens.close_external_view();
    QMainWindow::closeEvent(e);
    operations.set_close_waiting(false);
    // An AI request that runs on after its load (a partner's photo) is not
    // waited for by a closed window.
    vel::mask_pipeline::abandon_ai_waits();
}

// ---- slots without a subsystem of their own ----

void MainWindow::link_clicked(QUrl url)
{
    zev::open_url(url);
}

void MainWindow::slot_save_single()
{
    outputs.save_single(false);
}

void MainWindow::slot_save_folder()
{
    // A second run (a key, the button, the partner) never starts inside one.
    if (operations.refuses(vel::operation_request::folder_save))
        return;
    // The first photo is in hand before the run takes its place.
    const vel::operation_guard::scope first_photo(operations, vel::operation::folder_save_start);
    outputs.save_folder_step();
}

void MainWindow::display_shift_scale(bool display)
{
    photo.display_shift_scale(display);
}

void MainWindow::display_color_correction(bool)
{
}

QStatusBar* MainWindow::status_line()
{
    return vel::status_line(*this);
}

QStatusBar* vel::status_line(QMainWindow& window)
{
    const bool made = window.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    QStatusBar* status = window.statusBar();
    if (!made)
        status->setStyleSheet(QString::fromLatin1(central_style));
    return status;
}
