// The save panel: the output folder and how large the saved image is (the
// photo's or background's size, a given size with padding, the subject with
// a margin, or the subject centred in the photo's size).
#include "src/window/save_panel.h"

#include <array>
#include <memory>
#include <numeric>

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "src/document/output_folder.h"
#include "src/document/photo_browser.h"
#include "src/document/window_services.h"
#include "src/document/output_names.h"
#include "src/document/path_look.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "src/window/background_panel.h"
#include "src/window/view_keeper.h"
#include "src/window/edit_mirrors.h"
#include "src/window/panel_blocks.h"
#include "toolkit/core/leftover_sweep.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
zev::lineedit* small_field(QWidget* parent)
{
    auto* field = new zev::lineedit(QString(), parent);
    field->setFixedSize(40, 20);
    // Typing needs a click first, so that the window's keys keep working.
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

QString pictures_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}
}  // namespace

void vel::save_panel::build(QVBoxLayout* column, background_panel& background_controls)
{
    fold_save = add_section(settings, editing, column, tr("Save"), vel::setting::fold_save.name(), false);
    QWidget* const area = fold_save->content_parent();
    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 15, 10);
    grid->setHorizontalSpacing(4);
    grid->setColumnStretch(4, 1);
    grid->setRowMinimumHeight(1, 5);
    grid->setRowMinimumHeight(4, 7);

    zev::button_dark* folder = make_tool_button(QStringLiteral(":/images/icon_open.png"), area);
    using style = zev::button_dark::state_style;
    folder->set_state_styles(style::checked_frame | style::checked_border | style::highlight_when_checked |
                             style::pressed_border);
    folder->setToolTip(
        tr("Select image output directory. All processed images will be saved into this folder."));
    QObject::connect(folder, &QAbstractButton::clicked, services.window_widget(), [this] { choose_output_folder(); });
    grid->addWidget(folder, 0, 0);
    auto* output_file = new zev::lineedit(QString(), area);
    output_file->setReadOnly(true);
    output_file->setFocusPolicy(Qt::ClickFocus);
    output_file->setFixedHeight(22);
    le_output_file = output_file;
    grid->addWidget(le_output_file, 0, 1, 1, 8);

    auto* heading = new zev::label(tr("Output Size"), area);
    heading->setStyleSheet(QStringLiteral("font-size:16px;"));
    grid->addWidget(heading, 2, 0, 1, 8);

    rb_output_keep_size = new zev::radio(tr("Keep original size"), area);
    rb_output_keep_size->setToolTip(
        tr("Save the result in the size of the loaded foreground photo (background mode black, white or "
           "transparent) or in the size of the background photo"));
    grid->addWidget(rb_output_keep_size, 3, 0, 1, 9);

    auto* relative = new zev::label(tr("Subject size relative options:"), area);
    relative->setStyleSheet(QStringLiteral("font-weight:bold;"));
    grid->addWidget(relative, 5, 0, 1, 8);
    cb_output_shrink_rect_as_subject_size = new zev::checkbox(
        tr("Use Shrink Mask rectangle instead of automatic\nbounding box to determine subject size"), area);
    grid->addWidget(cb_output_shrink_rect_as_subject_size, 6, 1, 1, 8);

    rb_output_size = new zev::radio(tr("X:"), area);
    rb_output_size->setToolTip(
        tr("Save the image in a specific size.\nWhen the background mode is black, white or transparent, you can "
           "add some space around the cropped subject.\nThe bounding box of the subject can be displayed by the "
           "turquoise rectangle button."));
    grid->addWidget(rb_output_size, 7, 0);
    le_output_size_x = small_field(area);
    grid->addWidget(le_output_size_x, 7, 1);
    grid->addWidget(new zev::label(tr("Y:"), area), 7, 2);
    le_output_size_y = small_field(area);
    grid->addWidget(le_output_size_y, 7, 3);
    cb_output_scaling = new zev::combobox(false, area);
    cb_output_scaling->setFixedHeight(20);
    cb_output_scaling->setMaxVisibleItems(5);
    cb_output_scaling->addItem(tr("Fit", "Mode in Save panel"), 0);
    cb_output_scaling->addItem(tr("Fill", "Mode in Save panel"), 1);
    cb_output_scaling->setCurrentIndex(1);
    cb_output_scaling->setToolTip(
        tr("Select scaling mode.\nFit: Keep aspect ratio of the subjects bounding box and fit it into the specified "
           "size as large as possible.\nFill: Same as Fit and fill the canvas with the background color to the "
           "specified size."));
    grid->addWidget(cb_output_scaling, 7, 4);
    auto* padding_label = new zev::label(tr("incl. padding:"), area);
    padding_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(padding_label, 7, 5);
    le_output_size_border = small_field(area);
    grid->addWidget(le_output_size_border, 7, 6);
    rb_output_size_px = new zev::radio(tr("px"), area);
    rb_output_size_percent = new zev::radio(tr("%"), area);
    grid->addWidget(rb_output_size_px, 7, 7);
    grid->addWidget(rb_output_size_percent, 7, 8);

    rb_output_keep_motive = new zev::radio(tr("Keep size of subject"), area);
    rb_output_keep_motive->setToolTip(
        tr("Crop the resulting image to the first pixel which is not fully transparent and add a margin around the "
           "subject if needed.\nThe bounding box of the subject can be displayed by the turquoise rectangle "
           "button."));
    grid->addWidget(rb_output_keep_motive, 8, 0, 1, 5, Qt::AlignLeft);
    auto* margin_label = new zev::label(tr("plus margin:"), area);
    margin_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(margin_label, 8, 5);
    le_output_keep_motive_border = small_field(area);
    grid->addWidget(le_output_keep_motive_border, 8, 6);
    rb_output_keep_motive_px = new zev::radio(tr("px"), area);
    rb_output_keep_motive_percent = new zev::radio(tr("%"), area);
    grid->addWidget(rb_output_keep_motive_px, 8, 7);
    grid->addWidget(rb_output_keep_motive_percent, 8, 8);

    rb_output_only_center = new zev::radio(tr("Keep size, only center subject"), area);
    rb_output_only_center->setToolTip(
        tr("Crop the subject and center it in a canvas which has the size of the original image.\nThe bounding box "
           "of the subject can be displayed by the turquoise rectangle button."));
    grid->addWidget(rb_output_only_center, 9, 0, 1, 9, Qt::AlignLeft);

    // The four modes share the panel as parent and are exclusive by Qt's
    // rule; each unit pair has a group of its own.
    auto* padding_units = new QButtonGroup(services.window_widget());
    padding_units->addButton(rb_output_size_px);
    padding_units->addButton(rb_output_size_percent);
    auto* margin_units = new QButtonGroup(services.window_widget());
    margin_units->addButton(rb_output_keep_motive_px);
    margin_units->addButton(rb_output_keep_motive_percent);

    // The panel shows the editing state's values, its rows' start ("Fill")
    // until the restore.
    bind_output_size();
    for (QAbstractButton* radio : std::initializer_list<QAbstractButton*>{
             rb_output_keep_size, rb_output_size, rb_output_size_px, rb_output_size_percent, rb_output_keep_motive,
             rb_output_keep_motive_px, rb_output_keep_motive_percent, rb_output_only_center})
        QObject::connect(radio, &QAbstractButton::clicked, services.window_widget(), [this] { refresh_output_view(); });
    for (QLineEdit* field : {le_output_size_x, le_output_size_y, le_output_size_border, le_output_keep_motive_border})
        QObject::connect(field, &QLineEdit::textChanged, services.window_widget(), [this] { refresh_output_view(); });
    QObject::connect(cb_output_scaling, &QComboBox::currentTextChanged, services.window_widget(),
                     [this] { refresh_output_view(); });
    QObject::connect(cb_output_shrink_rect_as_subject_size, &QAbstractButton::clicked, services.window_widget(),
                     [this] { refresh_output_view(); });


    background_controls.add_plain_background_widgets({rb_output_keep_motive, rb_output_keep_motive_percent, rb_output_keep_motive_px,
                                       rb_output_size_percent, rb_output_size_px, rb_output_only_center,
                                       le_output_keep_motive_border, le_output_size_border, padding_label, margin_label,
                                       cb_output_scaling});

    // The field shows the output base path as the editing state holds it,
    // and the name follows the output folder whoever changes it.
    QObject::connect(&editing, &vel::editing_state::output_base_path_changed, le_output_file,
                     [this](const QString& path) { show_output_file(path); });
    QObject::connect(&editing, &vel::editing_state::output_folder_changed, le_output_file,
                     [this] { update_output_file_name(); });
    update_output_file_name();
    grid->setRowStretch(10, 1);
    fold_save->set_content_layout(grid);
}

void vel::save_panel::show_output_file(const QString& text)
{
    if (le_output_file != nullptr)
        le_output_file->setText(text);
}

void vel::save_panel::update_output_file_name()
{
    const QString chosen = editing.output_folder();
    const QString photo = editing.photo_path();
    const QString suffix = read_setting(settings, vel::setting::settings_file_postfix);
    const auto name = [&] {
        // Without a photo the name is the folder's alone, which no look
        // changes (the window's first build names it so).
        if (photo.isEmpty())
            return vel::output_base_path(chosen, photo, suffix, false);
        // The name is only shown: a drive that does not answer at once is
        // not waited for, and the name is made from the paths alone.
        const auto looked = std::make_shared<QString>();
        vel::job_beside look([looked, chosen, photo, suffix] { *looked = vel::output_base_path(chosen, photo, suffix); });
        return look.wait_quietly(vel::show_quiet) ? *looked : vel::output_base_path(chosen, photo, suffix, false);
    };
    const QString text = name();
    // A name that did not change is shown again over a partner's folder
    // the field may show; a new one is shown by the editing state's signal.
    if (text == editing.output_base_path())
        show_output_file(text);
    editing.set_output_base_path(text);
}

void vel::save_panel::take_output_folder(const QString& folder)
{
    // A folder taken now makes the start's look at the stored one stale: a
    // save neither waits for it nor takes its drive.
    start_look.reset();
    // A new folder makes its name anew through the editing state's signal;
    // the same folder names it again here.
    if (folder == editing.output_folder())
        update_output_file_name();
    editing.set_output_folder(folder);
}

void vel::save_panel::set_output_folder(const QString& folder)
{
    // Chosen in the folder dialog: it is there, on the drive it is on now.
    note_output_folder_if_there(folder);
    write_setting(settings, vel::setting::path_save, folder);
    take_output_folder(folder);
}

void vel::save_panel::set_export_location(const QString& folder)
{
    // The partner may name a folder for its outputs that is not there yet;
    // one that is there is kept with its drive.
    note_output_folder_if_there(folder);
    // Saving and deleting go on using the full output name; the field shows
    // the partner's folder until the name is next refreshed.
    take_output_folder(folder);
    show_output_file(folder);
}

bool vel::save_panel::make_output_folder_ready(bool photo_read_from_file, QString& why, bool* unanswered)
{
    take_start_look();
    const QString chosen = editing.output_folder();
    std::optional<quint64> device = output_folder_device(chosen);
    const QString folder =
        vel::output_folder_maker::ready(chosen, editing.photo_path(), device, photo_read_from_file, why, unanswered);
    if (folder.isEmpty())
        return false;
    if (device)
    {
        note_output_folder_device(chosen, *device);
        note_output_folder_device(folder, *device);
    }
    // The folder keeps its "output/" ending for all later saves.
    take_output_folder(folder);
    return true;
}

void vel::save_panel::sweep_output_leftovers()
{
    // Named from the paths alone: whether the chosen folder is the photo's
    // by a link is not asked here. Where it may be, its "output/" is swept
    // too; a folder that is not there has nothing to sweep.
    const QString photo = editing.photo_path();
    const QString folder = vel::effective_output_folder(editing.output_folder(), photo, false);
    zev::sweep_leftover_temporaries_beside(folder);
    if (!photo.isEmpty() && !folder.endsWith(QLatin1String("/output/")))
        zev::sweep_leftover_temporaries_beside(folder + QStringLiteral("output/"));
}

void vel::save_panel::start_with_stored_folder(const QString& folder)
{
    editing.set_output_folder(folder);
    // Its drive matters only once a save makes the folder ready: the look
    // runs beside the start, which does not wait for it.
    start_look.emplace(folder);
}

void vel::save_panel::take_start_look()
{
    if (!start_look)
        return;
    note_output_folder_look(start_look->path, start_look->take(output_folder_look_text(start_look->path)));
    start_look.reset();
}

QString vel::save_panel::output_folder_look_text(const QString& folder)
{
    return tr("Looking at the output folder \"%1\".").arg(QDir::cleanPath(folder));
}

void vel::save_panel::note_output_folder_if_there(const QString& folder)
{
    bool cancelled = false;
    note_output_folder_look(folder, vel::look_at_path(folder, output_folder_look_text(folder), &cancelled));
}

void vel::save_panel::note_output_folder_look(const QString& folder, const vel::path_look& look)
{
    if (!look.answered)
        qWarning("The output folder '%s' did not answer; the drive it is on is not known.",
                 qUtf8Printable(zev::log_excerpt(folder)));
    if (look.answered && look.is_dir)
        note_output_folder_device(folder, look.device);
}

void vel::save_panel::note_output_folder_device(const QString& folder, quint64 device)
{
    output_folder_devices[vel::effective_output_folder(folder, QString())] = device;
}

std::optional<quint64> vel::save_panel::output_folder_device(const QString& folder) const
{
    const auto found = output_folder_devices.find(vel::effective_output_folder(folder, QString()));
    if (found == output_folder_devices.end())
        return std::nullopt;
    return found->second;
}

void vel::save_panel::keep_original_size()
{
    // Once the panel is built: before it, the restore sets the mode.
    if (rb_output_keep_size != nullptr)
        editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
}

void vel::save_panel::refresh_output_view()
{
    if (viewing.current_view_mode() == vel::view_mode::output)
        services.update_images(false);
}

void vel::save_panel::choose_output_folder()
{
    const QString start = vel::dialog_start_folder(read_setting(settings, vel::setting::path_save), pictures_folder());
    const QString chosen = zev::get_existing_directory(services.window_widget(), tr("choose directory to save images to"),
                                                       start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    set_output_folder(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
}

void vel::save_panel::update_keep_size_label()
{
    if (rb_output_keep_size == nullptr)
        return;
    const vel::photo_image& image_input_rotated = pipeline.image_input_rotated;
    if (image_input_rotated.empty())
    {
        rb_output_keep_size->setText(tr("Keep original size"));
        return;
    }
    const QSize background = browsing.background_size();
    const bool background_reference = !background.isEmpty() && vel::is_image_background(editing.background());
    const QSize size = background_reference ? background : image_input_rotated.size();
    const QSize ratio = aspect_ratio(size.width(), size.height());
    rb_output_keep_size->setText(tr("Keep original size (%1x%2 - aspect ratio: %3:%4)")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(ratio.width())
                                     .arg(ratio.height()));
}

QSize vel::save_panel::aspect_ratio(int width, int height)
{
    if (width == 0)
        return QSize(0, 1);
    if (height == 0)
        return QSize(1, 0);
    const int divisor = std::gcd(width, height);
    return QSize(width / divisor, height / divisor);
}

std::array<std::pair<zev::radio*, vel::output_size_mode>, 4> vel::save_panel::mode_radios() const
{
    return {{{rb_output_keep_size, vel::output_size_mode::keep_original},
             {rb_output_size, vel::output_size_mode::specific},
             {rb_output_keep_motive, vel::output_size_mode::keep_subject},
             {rb_output_only_center, vel::output_size_mode::center_subject}}};
}

std::array<std::pair<QLineEdit*, vel::typed_number vel::photo_edits::*>, 4> vel::save_panel::size_fields() const
{
    return {{{le_output_size_x, &vel::photo_edits::output_width},
             {le_output_size_y, &vel::photo_edits::output_height},
             {le_output_size_border, &vel::photo_edits::padding},
             {le_output_keep_motive_border, &vel::photo_edits::margin}}};
}

void vel::save_panel::bind_output_size()
{
    // The user's input writes the editing state; the widgets show what it
    // holds, whoever set it (a restore, a framing that gives way). Made
    // before the widgets' own handlers, which find the value already there.
    for (const auto& [radio, mode] : mode_radios())
        QObject::connect(radio, &QAbstractButton::clicked, radio,
                         [this, mode = mode] { editing.set_edit(&vel::photo_edits::size_mode, mode); });
    for (const auto& [field, value] : size_fields())
        vel::bind_field(field, editing, value);
    const std::pair<zev::radio*, bool> unit_radios[2][2] = {
        {{rb_output_size_px, true}, {rb_output_size_percent, false}},
        {{rb_output_keep_motive_px, true}, {rb_output_keep_motive_percent, false}}};
    bool vel::photo_edits::* const unit_values[2] = {&vel::photo_edits::padding_in_pixels,
                                                     &vel::photo_edits::margin_in_pixels};
    for (int pair = 0; pair < 2; ++pair)
        for (const auto& [radio, in_pixels] : unit_radios[pair])
            QObject::connect(radio, &QAbstractButton::clicked, radio,
                             [this, value = unit_values[pair], in_pixels = in_pixels] {
                                 editing.set_edit(value, in_pixels);
                             });
    QObject::connect(cb_output_shrink_rect_as_subject_size, &QAbstractButton::clicked,
                     cb_output_shrink_rect_as_subject_size,
                     [this](bool checked) { editing.set_edit(&vel::photo_edits::use_shrink_rect, checked); });
    QObject::connect(cb_output_scaling, QOverload<int>::of(&QComboBox::activated), cb_output_scaling, [this](int index) {
        editing.set_edit(&vel::photo_edits::fill_scaling, cb_output_scaling->itemData(index).toInt() == 1);
    });
    QObject::connect(&editing, &vel::editing_state::edits_changed, fold_save, [this] { show_output_size(); });
    show_output_size();
}

void vel::save_panel::show_output_size()
{
    const vel::photo_edits& edits = editing.edits();
    for (const auto& [radio, mode] : mode_radios())
        if (mode == edits.size_mode && !radio->isChecked())
            radio->setChecked(true);
    // Each unit pair shows the one value: checking one radio of its group
    // unchecks the other.
    zev::radio* const padding_unit = edits.padding_in_pixels ? rb_output_size_px : rb_output_size_percent;
    if (!padding_unit->isChecked())
        padding_unit->setChecked(true);
    zev::radio* const margin_unit = edits.margin_in_pixels ? rb_output_keep_motive_px : rb_output_keep_motive_percent;
    if (!margin_unit->isChecked())
        margin_unit->setChecked(true);
    if (cb_output_shrink_rect_as_subject_size->isChecked() != edits.use_shrink_rect)
        cb_output_shrink_rect_as_subject_size->setChecked(edits.use_shrink_rect);
    const int scaling = cb_output_scaling->findData(edits.fill_scaling ? 1 : 0);
    if (cb_output_scaling->currentIndex() != scaling)
        cb_output_scaling->setCurrentIndex(scaling);
}
