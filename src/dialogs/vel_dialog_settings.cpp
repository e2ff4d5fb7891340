/*
 * Builds the settings window row by row, fills it from QSettings and, on OK, checks the input and
 * writes it back. The constructor runs the add_ methods, which create the widgets, and then
 * show_stored_values(), which relies on them. Edits stay in the widgets, and for the two grid
 * colours in members, until apply_settings() stores them; the HD mode box alone writes at the
 * click. The context tells what the program offers, such as brush transfer or partner metadata,
 * and so decides which rows appear. run() shows the window modally or hands it to an installed
 * responder.
 */
#include "src/dialogs/vel_dialog_settings.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>

#include "src/settings/settings_keys.h"
#include "toolkit/core/number_text.h"
#include "toolkit/log/language.h"
#include "toolkit/metadata/partner_metadata.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/widgets/qt_hybrid.h"
#include "toolkit/widgets/radio.h"

namespace
{
// QT_TRANSLATE_NOOP marks the text for translation but leaves it in English; tr() looks it up
// where the tooltip is set. The context named here must stay equal to the class name, because tr()
// searches under that name.
const char* const buffer_tooltip =
    QT_TRANSLATE_NOOP("vel_dialog_settings",
                      "You can optionally reserve a certain amount of memory to keep the most recent images loaded for "
                      "faster switching between them.\nThe memory is an upper limit and not immediatly reserved. Also "
                      "only up to 95% of physical memory will be used.");

// The field's whole number; 0 when it is none.
int whole_number_or_zero(const QString& text)
{
    return zev::read_field_whole_number(text).value_or(0);
}


// The validator is a child of the field and goes with it. It restrains typing only: setText()
// passes it by, and an unfinished entry such as an empty field is let through, so a bound given
// here does not replace a check when the text is read.
zev::lineedit* make_field(const QString& text, int bottom, int top, QWidget* parent)
{
    auto* field = new zev::lineedit(text, parent);
    field->setValidator(new QIntValidator(bottom, top, field));
    return field;
}

// The fader reports its value into the field; typed whole numbers move the
// fader without a report back, so the field keeps what was typed.
void couple(zev::fader* fader, zev::lineedit* field, bool typing_moves_fader)
{
    // Format 'g' with 6 digits drops trailing zeros, so 35.0 appears as "35" and 35.5 stays
    // "35.5". The callback keeps a bare pointer to the field, which therefore has to live as long
    // as the fader can report.
    fader->value_callback = [field](float value) { field->setText(QString::number(value, 'g', 6)); };
    // textEdited comes from the user's typing and not from setText(). With textChanged instead,
    // each report of the fader into the field would come back here and set the fader again.
    if (typing_moves_fader)
        QObject::connect(field, &QLineEdit::textEdited, fader, [fader](const QString& text) {
            // Text that holds no whole number, for instance while the field is being retyped,
            // leaves the fader where it was.
            const std::optional<int> position = zev::read_field_whole_number(text);
            if (!position)
                return;
            // last_position is brought up to date by hand and takes the fader's own value() rather
            // than the typed number, so the two agree even if setValue() did not take the number
            // as it was.
            fader->setValue(*position);
            fader->last_position = fader->value();
        });
}
}  // namespace

// The dialog's grid, filled row by row.
struct vel_dialog_settings::dialog_rows
{
    // Open to the add_ methods as well, for rows that hold a caption and its fields in separate
    // columns.
    QGridLayout* grid;
    // The next free row. add() and add_layout() advance it themselves. Code that places several
    // widgets in one row through grid uses it unchanged for each and increments it with the last
    // one; an earlier increment would spread the parts over two rows.
    int row = 0;

    // A widget over the grid's three columns.
    void add(QWidget* widget, Qt::Alignment alignment = Qt::Alignment())
    {
        // Without an alignment the widget fills all three columns; with one it keeps its preferred
        // size and sits where the alignment says.
        grid->addWidget(widget, row++, 0, 1, 3, alignment);
    }
    void add_layout(QLayout* layout) { grid->addLayout(layout, row++, 0, 1, 3); }
};

// A QSettings cannot be copied, so the member refers to the caller's object, which must outlive
// the dialog. The context parameter is empty of its content once it has been moved into the
// member; code added to this body has to read this->context.
vel_dialog_settings::vel_dialog_settings(QWidget* parent, QSettings& settings, settings_dialog_context context)
    : QDialog(parent), settings(settings), context(std::move(context))
{
    const QFont small_font(QStringLiteral("FreeSans"), 6);
    QFont bold_font(QStringLiteral("FreeSansBold"), 11);
    bold_font.setWeight(75);
    setFont(QFont(QStringLiteral("FreeSans"), 9));
    setStyleSheet(QStringLiteral("background-color:rgb(47,47,47);color:rgb(198,213,210);"));
    setWindowTitle(tr("Settings"));
    // Takes away the title bar's help button and leaves the other window flags as they were.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(false);

    // Giving the grid the dialog as parent also installs it as the dialog's layout. The calls
    // below run from the top of the window to the bottom, as each takes the next free rows;
    // changing their order changes the window.
    dialog_rows rows{new QGridLayout(this)};
    rows.grid->setContentsMargins(10, 10, 10, 10);
    add_format_rows(rows, small_font, bold_font);
    add_file_rows(rows);
    // Read once and used twice: the fader is built with it, and show_stored_values() writes it
    // into the field. The grid size below is handled the same way.
    const int wheel_speed = vel::read_setting(settings, vel::setting::settings_mouse_wheel_speed);
    add_wheel_and_core_rows(rows, wheel_speed);
    add_behaviour_rows(rows);
    add_fallback_brush_row(rows);
    add_language_row(rows);
    const float grid_size = static_cast<float>(vel::read_setting(settings, vel::setting::settings_grid_size));
    add_transparency_rows(rows, grid_size);
    add_partner_metadata_rows(rows);
    add_memory_rows(rows);
    add_ok_button(rows);
    // Has to follow all add_ calls, since it uses the widgets they create without testing the
    // pointers.
    show_stored_values(wheel_speed, grid_size);

    // Last, so that the size hint takes in all rows, those that depend on the context included.
    setFixedSize(sizeHint());
}

// The heading, then the output formats with the PNG compression and the JPEG quality.
void vel_dialog_settings::add_format_rows(dialog_rows& rows, const QFont& small_font, const QFont& bold_font)
{
    auto* heading = new zev::label(tr("Output Format:"), this);
    heading->setFont(bold_font);
    rows.grid->addWidget(heading, rows.row++, 0);

    // The format block.
    cb_png = new zev::checkbox(QStringLiteral("PNG"), this);
    cb_jpeg = new zev::checkbox(QStringLiteral("JPEG"), this);
    cb_tiff = new zev::checkbox(QStringLiteral("TIFF"), this);
    cb_bmp = new zev::checkbox(QStringLiteral("BMP"), this);
    // Both numbers go into the field and into the fader, because couple() passes on later changes
    // only and does not bring the two together at the start.
    const int png_compression = vel::read_setting(settings, vel::setting::settings_format_png_compression);
    const int jpeg_quality = vel::read_setting(settings, vel::setting::settings_format_jpeg_quality);
    le_png_compression = make_field(QString::number(png_compression), 1, 9, this);
    le_png_compression->setFixedWidth(20);
    le_jpeg_quality = make_field(QString::number(jpeg_quality), 1, 100, this);
    le_jpeg_quality->setFixedWidth(30);
    fader_png_compression = new zev::fader_small(0, 9, png_compression, false);
    fader_jpeg_quality = new zev::fader_small(1, 100, jpeg_quality, false);
    couple(fader_png_compression, le_png_compression, true);
    couple(fader_jpeg_quality, le_jpeg_quality, true);
    auto* compression_caption = new zev::label(tr("Compression:"), this);
    auto* quality_caption = new zev::label(tr("Quality:"), this);
    for (zev::label* caption : {compression_caption, quality_caption})
    {
        caption->setFont(small_font);
        caption->setAlignment(Qt::AlignBottom);
    }
    // A grid of its own, since the format block needs six columns and would otherwise force them
    // on the three columns of the rows around it.
    auto* formats = new QGridLayout;
    formats->addWidget(cb_png, 0, 0);
    formats->addWidget(compression_caption, 0, 1);
    formats->addWidget(le_png_compression, 0, 2);
    formats->addWidget(cb_jpeg, 0, 3);
    formats->addWidget(quality_caption, 0, 4);
    formats->addWidget(le_jpeg_quality, 0, 5);
    formats->addWidget(fader_png_compression, 1, 1, 1, 2);
    formats->addWidget(fader_jpeg_quality, 1, 4, 1, 2);
    formats->addWidget(cb_bmp, 2, 0);
    formats->addWidget(cb_tiff, 2, 3);
    formats->setAlignment(Qt::AlignLeft);
    rows.add_layout(formats);
    // An empty widget takes up one row and separates the formats from the rows below.
    rows.grid->addWidget(new QWidget(this), rows.row++, 0);
}

// The output files' suffix, and what a start and a photo switch keep.
void vel_dialog_settings::add_file_rows(dialog_rows& rows)
{
    // Created empty here; the text comes from show_stored_values(), as for the check boxes of this
    // block.
    le_postfix = new zev::lineedit(QString(), this);
    le_postfix->setMaximumWidth(100);
    rows.grid->addWidget(new zev::label(tr("Suffix for output files:"), this), rows.row, 0);
    rows.grid->addWidget(le_postfix, rows.row++, 1, 1, 2, Qt::AlignLeft);

    cb_reopen = new zev::checkbox(tr("Reopen last files on program start"), this);
    rows.add(cb_reopen);
    cb_append_background_name = new zev::checkbox(tr("Append background name to filename"), this);
    rows.add(cb_append_background_name);
    // The box exists even where brush transfer is not offered, so show_stored_values() and
    // apply_settings() can use it without a test. It is then hidden explicitly, because a child
    // outside the layout would otherwise appear in the dialog's top left corner.
    cb_keep_brush = new zev::checkbox(tr("Keep brush when switching images"), this);
    if (this->context.brush_transfer_when_switching)
        rows.add(cb_keep_brush);
    else
        cb_keep_brush->hide();
}

void vel_dialog_settings::add_wheel_and_core_rows(dialog_rows& rows, int wheel_speed)
{
    le_mouse_wheel_speed = make_field(QString(), 1, 1000, this);
    le_mouse_wheel_speed->setFixedWidth(40);
    // The fader ends at 400 while the field takes up to 1000, and typing does not move this fader.
    // apply_settings() stores the field, so a typed 700 is kept although the fader cannot show it.
    // Moving the fader overwrites the typed number.
    fader_mouse_wheel_speed = new zev::fader_medium(1, 400, wheel_speed, false);
    couple(fader_mouse_wheel_speed, le_mouse_wheel_speed, false);
    rows.grid->addWidget(new zev::label(tr("Mouse wheel speed:"), this), rows.row, 0);
    rows.grid->addWidget(le_mouse_wheel_speed, rows.row, 1);
    rows.grid->addWidget(fader_mouse_wheel_speed, rows.row++, 2, Qt::AlignLeft);

    cb_custom_core_count = new zev::checkbox(tr("Use custom CPU core count:"), this);
    le_custom_core_count = make_field(QString(), 1, 100, this);
    le_custom_core_count->setFixedWidth(20);
    rows.grid->addWidget(cb_custom_core_count, rows.row, 0, 1, 2);
    rows.grid->addWidget(le_custom_core_count, rows.row++, 2, Qt::AlignLeft);
}

// The newcomer limiter, the fallback colour profile, the external view's colour
// management and the auto save's moment.
void vel_dialog_settings::add_behaviour_rows(dialog_rows& rows)
{
    cb_newcomer_limiter = new zev::checkbox(tr("Enable Detect Newcomer Limiter"), this);
    cb_newcomer_limiter->setToolTip(
        tr("A cost saving feature that disables the automatic AI mask calculation checkbox\nand shows a warning when "
           "a lot (>36) of new images are detected and processed."));
    rows.add(cb_newcomer_limiter);

    rows.add(new zev::label(tr("Some color profiles are not compatible with all output formats.\nIn this case another "
                               "color profile must be used. Use:"),
                            this));
    radio_srgb = new zev::radio(QStringLiteral("sRGB"), this);
    radio_adobe = new zev::radio(QStringLiteral("AdobeRGB"), this);
    auto* radios = new QHBoxLayout;
    radios->setSpacing(10);
    radios->addWidget(radio_srgb);
    radios->addWidget(radio_adobe);
    radios->setAlignment(Qt::AlignLeft);
    rows.add_layout(radios);

    cb_color_managed_external_view = new zev::checkbox(tr("Enable color management for the external view"), this);
    cb_color_managed_external_view->setToolTip(
        tr("Only enable this if the monitor that displays the external view is calibrated.\nThis slows down the "
           "application a little bit.\nIf this option is disabled the external view uses the color profile of the "
           "main viewport."));
    rows.add(cb_color_managed_external_view, Qt::AlignLeft);
    cb_auto_save_only_when_loading = new zev::checkbox(tr("Auto save only immediately after loading an image"), this);
    cb_auto_save_only_when_loading->setToolTip(
        tr("When this option is active the \"Auto Save\" feature will only save the result directly after an image "
           "has been loaded.\nThis means that changes to the image are not saved. This mode is only for some "
           "special usage cases like photo booths.\nUnchecked (the default) means that the image is saved before "
           "loading another image or quitting the application."));
    rows.add(cb_auto_save_only_when_loading, Qt::AlignLeft);
}

void vel_dialog_settings::add_fallback_brush_row(dialog_rows& rows)
{
    // This field gets its stored text right here; show_stored_values() does not touch it.
    le_fallback_brush = new zev::lineedit(vel::read_setting(settings, vel::setting::settings_fallback_brush), this);
    button_open_fallback_brush = new zev::button_dark(this);
    button_clear_fallback_brush = new zev::button_dark(this);
    button_open_fallback_brush->set_icon(QStringLiteral(":/images/icon_open.png"), -1, -1, zev::pixel_argb{0xff818885u},
                                         zev::pixel_argb{0xfff0f0f0u});
    button_clear_fallback_brush->set_icon(QStringLiteral(":/images/icon_undo.png"), -1, -1,
                                          zev::pixel_argb{0xff818885u}, zev::pixel_argb{0xfff0f0f0u});
    for (zev::button_dark* button : {button_open_fallback_brush, button_clear_fallback_brush})
        button->setFixedSize(23, 22);
    button_clear_fallback_brush->setToolTip(tr("Clears the fallback brush."));
    connect(button_open_fallback_brush, &QPushButton::clicked, this, &vel_dialog_settings::open_fallback_brush);
    // Empties the field and nothing more. The stored path remains until OK writes the empty text
    // over it.
    connect(button_clear_fallback_brush, &QPushButton::clicked, le_fallback_brush, &QLineEdit::clear);
    auto* brush_row = new QHBoxLayout;
    brush_row->addWidget(new zev::label(tr("Fallback brush:"), this));
    // The stretch of 1 gives the path field all the width that the caption and the two buttons
    // leave.
    brush_row->addWidget(le_fallback_brush, 1);
    brush_row->addWidget(button_open_fallback_brush);
    brush_row->addWidget(button_clear_fallback_brush);
    rows.add_layout(brush_row);
}

void vel_dialog_settings::add_language_row(dialog_rows& rows)
{
    combo_language = new zev::combobox(false, this);
    // Each entry carries its language code as data. show_stored_values() finds the entry by that
    // code and apply_settings() stores it, so a new language needs its code here, and the visible
    // name can change freely.
    combo_language->addItem(QStringLiteral("Deutsch"), QStringLiteral("de"));
    combo_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    // The two bytes are the UTF-8 form of the c with cedilla. The literal is split after them
    // because a hex escape takes in every hex digit that follows, and the "a" of "ais" would
    // become part of it.
    combo_language->addItem(QString::fromUtf8("Fran\xc3\xa7" "ais"), QStringLiteral("fr"));
    combo_language->setMaxVisibleItems(5);
    combo_language->setMinimumWidth(100);
    rows.grid->addWidget(new zev::label(tr("Language:"), this), rows.row, 0);
    rows.grid->addWidget(combo_language, rows.row++, 1, 1, 2, Qt::AlignLeft);
}

// The transparency grid's size and colours, and the colour of transparent pixels.
void vel_dialog_settings::add_transparency_rows(dialog_rows& rows, float grid_size)
{
    le_grid_size = make_field(QString::number(grid_size, 'g', 6), 5, 100, this);
    le_grid_size->setFixedWidth(40);
    fader_grid_size = new zev::fader_medium(5, 100, grid_size, false);
    couple(fader_grid_size, le_grid_size, true);
    rows.grid->addWidget(new zev::label(tr("Transparency grid size:"), this), rows.row, 0);
    rows.grid->addWidget(le_grid_size, rows.row, 1);
    rows.grid->addWidget(fader_grid_size, rows.row++, 2, Qt::AlignLeft);

    // fromRgba() keeps the alpha part of the stored number, which the QColor constructor for a
    // QRgb would drop. apply_settings() writes rgba(), so a colour survives the round trip whole.
    grid_color_1 = QColor::fromRgba(vel::read_setting(settings, vel::setting::settings_grid_color_1));
    grid_color_2 = QColor::fromRgba(vel::read_setting(settings, vel::setting::settings_grid_color_2));
    // The swatch works on the member itself, not on a copy: its click changes grid_color_1, which
    // apply_settings() stores later. The members must have their stored colours before the
    // swatches are first painted.
    swatch_grid_color_1 = make_swatch(grid_color_1);
    swatch_grid_color_2 = make_swatch(grid_color_2);
    auto* swatches = new QHBoxLayout;
    swatches->addWidget(swatch_grid_color_1);
    swatches->addWidget(swatch_grid_color_2);
    swatches->setAlignment(Qt::AlignLeft);
    rows.grid->addWidget(new zev::label(tr("Transparency grid colors:"), this), rows.row, 0);
    rows.grid->addLayout(swatches, rows.row++, 1, 1, 2);

    cb_fill_transparent_with_white =
        new zev::checkbox(tr("Remove color information of fully transparent pixels"), this);
    cb_fill_transparent_with_white->setToolTip(
        tr("Fills all fully transparent pixels (A: 0) with white. Often improves file size and/or saving time."));
    rows.add(cb_fill_transparent_with_white);
}

// Shown only where the partner's colour metadata is offered.
void vel_dialog_settings::add_partner_metadata_rows(dialog_rows& rows)
{
    // The two widgets exist only under this condition. show_stored_values() and apply_settings()
    // use them behind the same test, and any other use needs it too.
    if (this->context.tw_metadata)
    {
        cb_pick_tw_color_metadata = new zev::checkbox(tr("Pick Tarnwick color metadata"), this);
        rows.add(cb_pick_tw_color_metadata);
        combo_tw_color_metadata = new zev::combobox(false, this);
        combo_tw_color_metadata->setEditable(false);
        rows.add(combo_tw_color_metadata);
    }
}

// The images buffer, with the memory it may take where the machine tells it,
// and the HD mode where it is offered.
void vel_dialog_settings::add_memory_rows(dialog_rows& rows)
{
    // The upper bound is the largest int, so the field itself sets no practical limit; 0 is
    // allowed.
    le_images_buffer = make_field(QString::number(vel::read_setting(settings, vel::setting::settings_images_buffer)), 0,
                                  std::numeric_limits<int>::max(), this);
    auto* buffer_caption = new zev::label(tr("Last images buffer (in MB):"), this);
    buffer_caption->setToolTip(tr(buffer_tooltip));
    le_images_buffer->setToolTip(tr(buffer_tooltip));
    rows.grid->addWidget(buffer_caption, rows.row, 0);
    rows.grid->addWidget(le_images_buffer, rows.row++, 1, 1, 2);

    const zev::memory_status memory = this->context.memory_status();
    // If all three figures are zero there is nothing to tell, and no label is made. One figure
    // other than zero is enough for the row.
    if (memory.total_physical != 0 || memory.available_physical != 0 || memory.working_set != 0)
    {
        label_memory = new zev::label(QString(), this);
        label_memory->setToolTip(tr(buffer_tooltip));
        rows.add(label_memory);
        // Needs both the label and the buffer field, so it comes after their creation. Later
        // updates follow textChanged, which reports typing and setText() alike.
        update_memory_text();
        connect(le_images_buffer, &QLineEdit::textChanged, this, &vel_dialog_settings::update_memory_text);
    }

    if (this->context.allow_hd_mode_toggle)
    {
        cb_hd_mode = new zev::checkbox(tr("Use HD mode for background removal when available"), this,
                                       vel::read_setting(settings, vel::setting::use_hd_mode_for_bgr_when_available));
        // Stored at the click, not at OK, so the change remains when the dialog is closed without
        // OK. clicked comes from the user and not from setChecked(), so setting the box from code
        // writes nothing.
        connect(cb_hd_mode, &QCheckBox::clicked, this, [this](bool checked) {
            vel::write_setting(this->settings, vel::setting::use_hd_mode_for_bgr_when_available, checked);
        });
        rows.add(cb_hd_mode);
    }
}

void vel_dialog_settings::add_ok_button(dialog_rows& rows)
{
    button_ok = new zev::button_dark(tr("Ok"), this);
    // As the default button it is also pressed by Enter.
    button_ok->setDefault(true);
    button_ok->setMinimumSize(200, 30);
    // Bound to apply_settings() and not to accept(), so that input it refuses can keep the dialog
    // open.
    connect(button_ok, &QPushButton::clicked, this, &vel_dialog_settings::apply_settings);
    rows.add(button_ok, Qt::AlignHCenter);
}

// The stored values, once the layout stands.
void vel_dialog_settings::show_stored_values(int wheel_speed, float grid_size)
{
    cb_png->setChecked(vel::read_setting(settings, vel::setting::settings_format_png));
    cb_jpeg->setChecked(vel::read_setting(settings, vel::setting::settings_format_jpeg));
    cb_tiff->setChecked(vel::read_setting(settings, vel::setting::settings_format_tiff));
    cb_bmp->setChecked(vel::read_setting(settings, vel::setting::settings_format_bmp));
    le_postfix->setText(vel::read_setting(settings, vel::setting::settings_file_postfix));
    cb_reopen->setChecked(vel::read_setting(settings, vel::setting::settings_reopen));
    cb_append_background_name->setChecked(
        vel::read_setting(settings, vel::setting::settings_append_background_name));
    // A stored true shows as unticked where brush transfer is not offered, and OK then stores
    // false.
    cb_keep_brush->setChecked(vel::read_setting(settings, vel::setting::settings_keep_brush) &&
                              this->context.brush_transfer_when_switching);
    le_mouse_wheel_speed->setText(QString::number(wheel_speed));
    cb_custom_core_count->setChecked(vel::read_setting(settings, vel::setting::settings_custom_core_count_enabled));
    le_custom_core_count->setText(QString::number(vel::read_setting(settings, vel::setting::settings_custom_core_count)));
    cb_newcomer_limiter->setChecked(vel::read_setting(settings, vel::setting::enable_newcomer_limiter));
    // The radios mirror the stored name exactly; with any other name in the store neither gets
    // checked.
    const QString profile = vel::read_setting(settings, vel::setting::d50_fallback_profile);
    radio_srgb->setChecked(profile == QLatin1String("srgb"));
    radio_adobe->setChecked(profile == QLatin1String("adobe"));
    cb_color_managed_external_view->setChecked(
        vel::read_setting(settings, vel::setting::color_managed_external_view));
    cb_auto_save_only_when_loading->setChecked(
        vel::read_setting(settings, vel::setting::auto_save_only_when_loading));
    // findData() gives -1 for a code that is not in the list. With "es", for example, the English
    // entry is selected, and OK would then store "en".
    const int language = combo_language->findData(zev::current_language(vel::setting::lang.name()));
    combo_language->setCurrentIndex(language >= 0 ? language : combo_language->findData(QStringLiteral("en")));
    cb_fill_transparent_with_white->setChecked(
        vel::read_setting(settings, vel::setting::fill_transparent_with_white));
    if (this->context.tw_metadata)
    {
        cb_pick_tw_color_metadata->setChecked(vel::read_setting(settings, vel::setting::pick_tw_color_metadata));
        // The context can supply the list of fields itself; without such a function it is read by
        // read_partner_metadata_specs().
        const zev::metadata_spec_list fields = this->context.partner_metadata ? this->context.partner_metadata()
                                                                              : zev::read_partner_metadata_specs();
        // Colour fields alone are offered, shown by their display name and identified by their
        // code.
        for (const zev::metadata_spec& field : fields)
            if (field.type == zev::metadata_type::color)
                combo_tw_color_metadata->addItem(field.display_name, field.code);
        // Comes after the entries have been added, since it searches them. A stored code that no
        // longer matches one gives -1 and leaves the box without a selection.
        combo_tw_color_metadata->setCurrentIndex(
            combo_tw_color_metadata->findData(vel::read_setting(settings, vel::setting::tw_color_metadata)));
    }
    // A stored size outside the fader's range moves it to the bound, which it reports to its field.
    fader_grid_size->set_value(grid_size, true);
    // The field was built with the stored number, so a stored 3 would still read "3" while the
    // fader stands at 5. Writing the fader's value here makes them agree even if no report has
    // reached the field.
    if (fader_grid_size->get_value() != grid_size)
        le_grid_size->setText(QString::number(fader_grid_size->get_value(), 'g', 6));
}

// Both handlers keep the reference, so the colour passed in must live as long as the swatch. The
// dialog's colour members do; a local variable would be gone by the first paint. The dialog owns
// the returned widget as its parent.
zev::qt_hybrid* vel_dialog_settings::make_swatch(QColor& color)
{
    auto* swatch = new zev::qt_hybrid;
    swatch->setParent(this);
    swatch->setFixedSize(30, 19);
    zev::qt_hybrid::handler<QPainter&> paint;
    paint.with_event = [&color](QPainter& painter) {
        QPen pen(QColor(99, 99, 99));
        pen.setWidthF(1.0);
        painter.setPen(pen);
        painter.setBrush(color);
        // A QRect made from two points includes both, so this one is 28 by 17. The one pixel
        // outline reaches one further, to column 29 and row 18, the last ones of the 30 by 19
        // widget. A larger rectangle would lose its right or lower edge.
        painter.drawRect(QRect(QPoint(1, 1), QPoint(28, 17)));
    };
    swatch->paint_handlers.emplace(0, paint);
    zev::qt_hybrid::handler<QMouseEvent*> release;
    release.plain = [&color, swatch] {
        // The chooser starts from the present colour. A result that is not valid leaves that
        // colour in place, and the repaint then changes nothing.
        const QColor chosen = zev::get_color(color, nullptr, QString());
        if (chosen.isValid())
            color = chosen;
        swatch->update();
    };
    swatch->release_handlers.emplace(0, release);
    return swatch;
}

// Changes the text of the field alone; the path reaches the settings with OK.
void vel_dialog_settings::open_fallback_brush()
{
    const QString photo_folder =
        vel::read_setting(settings, vel::setting::path_photo);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QLatin1Char('/');
    // The context's function is asked only when a photo folder is stored and the function is set.
    // It gets the photo folder first and the pictures folder second, both ending in a slash. In
    // the other cases the dialog opens in the pictures folder.
    const QString start = !photo_folder.isEmpty() && context.dialog_start_folder
                              ? context.dialog_start_folder(photo_folder + QLatin1Char('/'), pictures)
                              : pictures;
    const QString path =
        zev::get_open_file_name(this, tr("Open Fallback Brush"), start, tr("Brush (*.brush)"));
    // An empty path means no file was chosen, and the brush entered before stays.
    if (!path.isEmpty())
        le_fallback_brush->setText(path);
}

void vel_dialog_settings::update_memory_text()
{
    // The label is missing where add_memory_rows() got no figures.
    if (label_memory == nullptr)
        return;
    // Asked anew at each change of the buffer field, so the text follows the machine's present
    // state and not that of the dialog's opening. If the figures are all zero this time, the
    // previous text stays.
    const zev::memory_status memory = context.memory_status();
    if (memory.total_physical == 0 && memory.available_physical == 0 && memory.working_set == 0)
        return;
    constexpr qint64 megabyte = 1 << 20;
    // Signed from here on: should the buffered images count for more than the working set, the
    // difference below turns negative instead of wrapping round to a huge number.
    const qint64 working_set = static_cast<qint64>(memory.working_set);
    const qint64 available = static_cast<qint64>(memory.available_physical);
    // What the program holds apart from the buffered images. They are taken out because the full
    // buffer is added next and would count them twice. With 800 MB in use, 300 of them images, and
    // a buffer of 1000, the estimate is 500 + 1000 = 1500 MB; of 6000 MB available that is 25%.
    const qint64 held = working_set - context.buffered_image_bytes();
    // Text without a whole number counts as a buffer of 0 MB. The variable is 64 bits wide because
    // the product with a megabyte goes beyond an int from 2048 MB on.
    const qint64 buffer = zev::read_field_whole_number(le_images_buffer->text()).value_or(0);
    const qint64 estimate = held + buffer * megabyte;
    // Each arg() fills the lowest numbered marker left, so the calls must keep the order of the
    // numbers, while a translation may move the markers about. The divisions drop fractions of a
    // megabyte.
    QString text = tr("Currently a total of %1 MB of %2 MB physical memory are available.\n%3 currently uses %4 MB. "
                      "With a full buffer and the currently\nloaded images it would use %5 MB")
                       .arg(available / megabyte)
                       .arg(static_cast<qint64>(memory.total_physical) / megabyte)
                       .arg(QCoreApplication::applicationName())
                       .arg(working_set / megabyte)
                       .arg(estimate / megabyte);
    // Without a figure for the available memory there is no share of it to tell.
    if (available > 0)
        text += tr(" which is %1% of the available memory.").arg(estimate * 100 / available);
    else
        text += QLatin1Char('.');
    label_memory->setText(text);
}

// All checks come before the first write, and each refusal returns without accept(). The dialog
// then stays open with the user's input, and the settings are not left half changed.
void vel_dialog_settings::apply_settings()
{
    if (!cb_png->isChecked() && !cb_jpeg->isChecked() && !cb_tiff->isChecked() && !cb_bmp->isChecked())
    {
        zev::message_box::critical(this, tr("Invalid Selection"), tr("You need to select at least one output format."),
                                   zev::message_box::Ok);
        return;
    }
    const std::optional<int> typed_png_compression = zev::read_field_whole_number(le_png_compression->text());
    const int png_compression = typed_png_compression.value_or(0);
    if (!typed_png_compression)
    {
        zev::message_box::critical(this, tr("Invalid PNG Compression Setting"),
                                   tr("PNG Compression Strength Setting not recognized.\nEnter a number between 0 and 9."),
                                   zev::message_box::Ok);
        return;
    }
    // The range is tested again although the field has a validator, because setText() and
    // unfinished input get past that one.
    const std::optional<int> typed_jpeg_quality = zev::read_field_whole_number(le_jpeg_quality->text());
    const int jpeg_quality = typed_jpeg_quality.value_or(0);
    if (!typed_jpeg_quality || jpeg_quality < 1 || jpeg_quality > 100)
    {
        zev::message_box::critical(this, tr("Invalid JPEG Quality Setting"),
                                   tr("JPEG Quality Setting not recognized.\nEnter a number between 1 and 100."),
                                   zev::message_box::Ok);
        return;
    }

    vel::write_setting(settings, vel::setting::settings_format_png, cb_png->isChecked());
    vel::write_setting(settings, vel::setting::settings_format_tiff, cb_tiff->isChecked());
    vel::write_setting(settings, vel::setting::settings_format_jpeg, cb_jpeg->isChecked());
    vel::write_setting(settings, vel::setting::settings_format_bmp, cb_bmp->isChecked());
    vel::write_setting(settings, vel::setting::settings_format_jpeg_quality, jpeg_quality);
    vel::write_setting(settings, vel::setting::settings_format_png_compression, png_compression);
    vel::write_setting(settings, vel::setting::settings_file_postfix, le_postfix->text());
    vel::write_setting(settings, vel::setting::settings_reopen, cb_reopen->isChecked());
    vel::write_setting(settings, vel::setting::settings_append_background_name, cb_append_background_name->isChecked());
    vel::write_setting(settings, vel::setting::settings_keep_brush,
                      cb_keep_brush->isChecked() && context.brush_transfer_when_switching);
    vel::write_setting(settings, vel::setting::settings_mouse_wheel_speed, whole_number_or_zero(le_mouse_wheel_speed->text()));
    // The switch and the number are stored separately, so unticking the box does not lose the
    // number.
    vel::write_setting(settings, vel::setting::settings_custom_core_count_enabled, cb_custom_core_count->isChecked());
    vel::write_setting(settings, vel::setting::settings_custom_core_count, whole_number_or_zero(le_custom_core_count->text()));
    vel::write_setting(settings, vel::setting::enable_newcomer_limiter, cb_newcomer_limiter->isChecked());
    // With neither radio checked the word "invalid" is stored, and the next opening shows both
    // unchecked again.
    vel::write_setting(settings, vel::setting::d50_fallback_profile,
                      radio_srgb->isChecked()    ? QStringLiteral("srgb")
                      : radio_adobe->isChecked() ? QStringLiteral("adobe")
                                                 : QStringLiteral("invalid"));
    vel::write_setting(settings, vel::setting::color_managed_external_view, cb_color_managed_external_view->isChecked());
    vel::write_setting(settings, vel::setting::auto_save_only_when_loading, cb_auto_save_only_when_loading->isChecked());
    vel::write_setting(settings, vel::setting::lang, combo_language->currentData().toString());
    vel::write_setting(settings, vel::setting::settings_fallback_brush, le_fallback_brush->text());
    // The colours come from the members, which the swatches change at once, and are stored as one
    // number with the alpha part included.
    vel::write_setting(settings, vel::setting::settings_grid_color_1, static_cast<unsigned int>(grid_color_1.rgba()));
    vel::write_setting(settings, vel::setting::settings_grid_color_2, static_cast<unsigned int>(grid_color_2.rgba()));
    // Taken from the fader and not from its field, so when the field holds no number the fader's
    // last position is stored.
    vel::write_setting(settings, vel::setting::settings_grid_size, fader_grid_size->get_value());
    vel::write_setting(settings, vel::setting::fill_transparent_with_white, cb_fill_transparent_with_white->isChecked());
    if (context.tw_metadata)
    {
        vel::write_setting(settings, vel::setting::pick_tw_color_metadata, cb_pick_tw_color_metadata->isChecked());
        vel::write_setting(settings, vel::setting::tw_color_metadata, combo_tw_color_metadata->currentData());
    }
    // A missing number becomes 0, and max() raises a negative one to 0.
    vel::write_setting(settings, vel::setting::settings_images_buffer,
                      std::max(0, whole_number_or_zero(le_images_buffer->text())));
    // Reached only after everything has been stored, so an accepted result from exec() tells the
    // caller that the new settings can be read.
    accept();
}

namespace
{
// One responder for all dialogs of this class, not one for each. Empty at the start, which makes
// run() use exec().
vel_dialog_settings::responder installed_responder;
}  // namespace

int vel_dialog_settings::run()
{
    // A responder gets the finished dialog and its answer stands in for the result of exec(), so
    // no modal loop runs here.
    return installed_responder ? installed_responder(*this) : exec();
}

vel_dialog_settings::responder vel_dialog_settings::set_responder(responder new_responder)
{
    // After the swap the parameter holds the responder installed before, which is returned so that
    // a caller can put it back later. Passing an empty one restores the modal window.
    std::swap(installed_responder, new_responder);
    return new_responder;
}
