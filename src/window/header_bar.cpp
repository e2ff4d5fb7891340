// The header bar: the general commands (reset, settings, about, help) above
// the view-mode buttons drawn as photo + mask + background = composite, the
// output view, delete, save, process folder and the logo.
#include "src/window/header_bar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "src/window/member_names.h"
#include "toolkit/log/dialog_about.h"
#include "toolkit/log/language.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/cell_properties.h"
#include "toolkit/widgets/clickable_label.h"
#include "toolkit/widgets/dark_bars.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/layout.h"
#include "toolkit/widgets/message_box.h"

namespace
{
// Builds a bar of two bands and connects its buttons, then serves the window's requests to check
// or click a view mode and to show help, about or the changelog. Most clicks are passed to the
// host as a window command or a view mode, while about and help are handled here. build has to run
// first, since it makes the buttons and the group the other methods look up. A view mode travels
// as its button's id in that group, so the order of the buttons and the values of view_mode must
// agree.
const zev::pixel_argb header_icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb header_icon_hover{0xfff0f0f0u};   // rgb(240,240,240)
const char sign_style[] = "font-size:24px;font-weight:bold;color:rgb(215,215,215);background-image:none;"
                          "background-color:none;text-align:center;";
const char changelog_style[] =
    "color:rgb(184,196,191);border-color:rgb(99,99,99);font-size:12px;background-color:rgb(47,47,47);";

// Picks the setter header_button calls: recoloured goes to set_icon, own_colours to
// set_icon_keep_colors. Both are given the same hover and normal colours.
enum class icon_mode
{
    recoloured,
    own_colours,
};

// Each widget is made inside the band that shows it: moving a styled widget
// under another parent styles it again.
zev::button_dark* header_button(QWidget* band, const QString& icon, icon_mode mode, const QString& tooltip,
                                bool lower_band)
{
    auto* button = new zev::button_dark(band);
    // Only buttons of the lower band get this image name; those of the upper band keep what
    // button_dark starts with.
    if (lower_band)
        button->set_image_name(QStringLiteral("header"));
    if (mode == icon_mode::recoloured)
        button->set_icon(icon, -1, -1, header_icon_hover, header_icon_normal);
    else
        button->set_icon_keep_colors(icon, -1, -1, header_icon_hover, header_icon_normal);
    button->setToolTip(tooltip);
    return button;
}

// Makes one of the plus or equals signs between the view buttons. The band is its parent and
// deletes it, so the caller need not keep the pointer.
zev::label* sign(QWidget* band, const QString& text)
{
    auto* label = new zev::label(text, band);
    label->setStyleSheet(QLatin1String(sign_style));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Made on first use, then reused for the rest of the process.
QPointer<zev::dialog_about> about_dialog;
// A QPointer turns null when its object is destroyed, so the null tests in show_about and
// show_changelog also cover a window that has been deleted, and make a new one.
QPointer<QTextEdit> changelog_window;

// Returns the page as HTML. Only the title is looked up for translation; the list itself is fixed
// English text.
QString changelog_text()
{
    // A free function has no tr() of its own, so the translation context is named here.
    const QString title = QCoreApplication::translate("MainWindow", "Changelog");
    return QStringLiteral(
               "<div style=\"margin:2em\"><h1>%1</h1>"
               "<h3>1.0</h3><ul>"
               "<li>Cut the subject out of a photo with an AI mask and refine it with brushes, polygons, stain "
               "removal, enlarging and blur.</li>"
               "<li>Crop the mask to a rectangle, optionally at a fixed aspect ratio.</li>"
               "<li>Set the mask's black, white and midrange points on its histogram.</li>"
               "<li>Rotate and straighten the photo, by the dial, by dragging or along a drawn line.</li>"
               "<li>Compose the cut-out over a plain colour or an image, with a lookup table, and save it.</li>"
               "<li>Work through whole folders, with each photo's edits kept beside it.</li>"
               "<li>Let a partner application drive the window over a local channel.</li>"
               "</ul></div>")
        .arg(title);
}
}  // namespace

// Returns the finished bar, which belongs to parent, and fills the button members on the way. The
// widgets are made first, then laid out, then grouped, and connected last, because the view mode
// connections read the ids the group has given out.
QWidget* vel::header_bar::build(QWidget* parent)
{
    // Made inside the central widget: see build_body.
    auto* bar = new QWidget(parent);
    auto* rows = new zev::qt::layout(bar, 1, false);

    // Upper band: the general commands.
    auto* upper = new QWidget(bar);
    auto* upper_cells = new zev::qt::layout(upper, 0, false);
    b_reset = header_button(upper, QStringLiteral(":/images/icon_undo.png"), icon_mode::recoloured,
                            tr("Reset all values to their defaults"), false);
    b_settings = header_button(upper, QStringLiteral(":/images/icon_settings.png"), icon_mode::recoloured,
                               tr("Open the settings dialog"), false);
    b_about = header_button(upper, QStringLiteral(":/images/icon_about.png"), icon_mode::recoloured,
                            tr("Show information about the application"), false);
    b_help = header_button(upper, QStringLiteral(":/images/icon_help.png"), icon_mode::recoloured,
                           tr("Show documentation, shortcuts and usage information"), false);
    upper_cells->add(b_reset, zev::qt::margin_left(30), zev::qt::fixed_size(23, 22));
    // The width applies to the column added last, so each of these calls has to stay directly
    // behind its add. Moving one changes a different column.
    upper_cells->set_last_column_width(52);
    upper_cells->add(b_settings, zev::qt::margin_left(10), zev::qt::fixed_size(23, 22));
    upper_cells->set_last_column_width(32);
    upper_cells->add(b_about, zev::qt::margin_right(10), zev::qt::fixed_size(23, 22));
    // No width is set between b_about and this button, so the call below sizes only the column of
    // b_help.
    upper_cells->add(b_help, zev::qt::margin_right(30), zev::qt::fixed_size(23, 22));
    upper_cells->set_last_column_width(52);
    rows->add(upper, zev::qt::row_height(27), zev::qt::margin_top(5), zev::qt::transparent);
    // 27 for the row and 5 for its top margin make 32.
    rows->set_last_row_height(32);

    // Lower band: the view modes, the file commands and the logo.
    auto* lower = new QWidget(bar);
    auto* lower_cells = new zev::qt::layout(lower, 0, false);
    b_view_photo = header_button(lower, QStringLiteral(":/images/icon_mode_0.png"), icon_mode::recoloured,
                                 tr("Switch to the photo view"), true);
    b_view_mask = header_button(lower, QStringLiteral(":/images/icon_mode_1.png"), icon_mode::recoloured,
                                tr("Switch to the mask view"), true);
    b_view_background = header_button(lower, QStringLiteral(":/images/icon_mode_2.png"), icon_mode::own_colours,
                                      tr("Switch to the background view"), true);
    b_view_composite = header_button(lower, QStringLiteral(":/images/icon_mode_3.png"), icon_mode::own_colours,
                                     tr("Switch to the composite view"), true);
    b_view_output = header_button(lower, QStringLiteral(":/images/icon_mode_4.png"), icon_mode::own_colours,
                                  tr("Switch to the output view"), true);
    b_delete = header_button(lower, QStringLiteral(":/images/icon_trash_big.png"), icon_mode::recoloured,
                             tr("Delete the current photo and saved image."), true);
    b_save = header_button(lower, QStringLiteral(":/images/icon_save_picture.png"), icon_mode::own_colours,
                           tr("Save this photo"), true);
    b_save_folder = header_button(lower, QStringLiteral(":/images/icon_save_folder.png"), icon_mode::recoloured,
                                  tr("Process all photos from this folder"), true);
    auto* logo = new zev::label(QString(), lower);
    logo->setStyleSheet(QStringLiteral(
        "background-repeat:no-repeat;background-image:url(:/images/logo_head.png);background-color:none;"));

    // The column has to hold the margin as well as the button: 30 + 68 = 98, the width set next.
    lower_cells->add(b_view_photo, zev::qt::margin_left(30), zev::qt::fixed_size(68, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(98);
    lower_cells->add(sign(lower, QStringLiteral("+")), zev::qt::fixed_size(24, 30), zev::qt::transparent);
    lower_cells->set_last_column_width(30);
    lower_cells->add(b_view_mask, zev::qt::fixed_size(68, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(68);
    lower_cells->add(sign(lower, QStringLiteral("+")), zev::qt::width(24), zev::qt::height(30), zev::qt::transparent);
    lower_cells->set_last_column_width(30);
    lower_cells->add(b_view_background, zev::qt::fixed_size(68, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(68);
    lower_cells->add(sign(lower, QStringLiteral("=")), zev::qt::width(24), zev::qt::height(30), zev::qt::transparent);
    lower_cells->set_last_column_width(30);
    lower_cells->add(b_view_composite, zev::qt::fixed_size(68, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(68);
    lower_cells->add(b_view_output, zev::qt::margin_left(10), zev::qt::fixed_size(68, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(68);
    // The wide left margin sets the file commands apart from the view modes: 50 + 46 gives the 96
    // of the column.
    lower_cells->add(b_delete, zev::qt::margin_left(50), zev::qt::fixed_size(46, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(96);
    lower_cells->add(b_save, zev::qt::margin_left(10), zev::qt::fixed_size(90, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(100);
    lower_cells->add(b_save_folder, zev::qt::margin_left(10), zev::qt::fixed_size(90, 46), zev::qt::transparent);
    lower_cells->set_last_column_width(100);
    // The logo is the last cell and gets no column width of its own, unlike the cells before it.
    lower_cells->add(logo, zev::qt::width(217), zev::qt::height(49), zev::qt::margin_right(10), zev::qt::transparent);
    rows->add(lower, zev::qt::row_height(66), zev::qt::content_style(QStringLiteral("background-color:none;background-image:none;")),
              zev::qt::background_style(QStringLiteral(
                  "background-color:none;background-image:url(:/images/head_medium_dark_without_shadow.png);")));

    // The group is no widget and shows nothing; it belongs to the window, not to the bar. A
    // QButtonGroup is exclusive by default, so checking one view mode unchecks the one before.
    view_mode_group = new QButtonGroup(host.window_widget());
    // Ids count up from 0 in the order of the list below, so b_view_photo gets 0,
    // b_view_background 2 and b_view_output 4. Reordering the list without view_mode would make
    // buttons open the wrong view.
    int id = 0;
    for (zev::button_dark* button : {b_view_photo, b_view_mask, b_view_background, b_view_composite, b_view_output})
    {
        // Without this the buttons could not stay pressed, and the group would have no current
        // mode to show.
        button->setCheckable(true);
        view_mode_group->addButton(button, id++);
    }
    // The bar starts on the photo view. setChecked does not emit clicked, so the host is not asked
    // to show anything here.
    b_view_photo->setChecked(true);

    QWidget* const window = host.window_widget();
    // The window is the context object, so Qt drops these connections when it is destroyed. The
    // inner lambda copies command, because it runs long after this helper has returned.
    const auto run_on_click = [this, window](QAbstractButton* button, window_command command) {
        QObject::connect(button, &QAbstractButton::clicked, window,
                         [this, command] { host.run_window_command(command); });
    };
    run_on_click(b_reset, window_command::reset_all_values);
    run_on_click(b_settings, window_command::open_settings);
    QObject::connect(b_about, &QAbstractButton::clicked, window, [this] { show_about(); });
    QObject::connect(b_help, &QAbstractButton::clicked, window, [this] { show_help(); });
    for (QAbstractButton* button : view_mode_group->buttons())
    {
        // Turns the id given above back into the mode. It is copied into the lambda, so a click
        // does not look it up again.
        const auto mode = static_cast<vel::view_mode>(view_mode_group->id(button));
        // clicked also comes when the button is already checked, so the host can be asked for the
        // mode it is showing.
        QObject::connect(button, &QAbstractButton::clicked, window, [this, mode] { host.show_view_mode(mode); });
    }
    run_on_click(b_delete, window_command::remove_photo);
    run_on_click(b_save, window_command::save_photo);
    run_on_click(b_save_folder, window_command::save_folder);

    // The end-to-end tests click these by their names in the button map.
    VEL_NAME_AFTER_MEMBER(b_delete);
    VEL_NAME_AFTER_MEMBER(b_save);
    VEL_NAME_AFTER_MEMBER(b_settings);
    VEL_NAME_AFTER_MEMBER(b_about);
    // The two rows fill this exactly: 32 for the upper and 66 for the lower make 98. A change to
    // either row height has to be carried over here.
    bar->setFixedHeight(98);
    return bar;
}

// build makes all the buttons in one go, so one of them stands for the whole bar.
bool vel::header_bar::built() const
{
    return b_view_composite != nullptr;
}

// Brings the buttons in line with a mode without asking the host to show it, since setChecked
// emits no clicked. Needs the group, so build must have run. A mode without a button finds null
// and changes nothing.
void vel::header_bar::check_view_mode_button(vel::view_mode mode)
{
    if (QAbstractButton* button = view_mode_group->button(static_cast<int>(mode)))
        button->setChecked(true);
}

// Acts as if the user had clicked the mode's button, so unlike check_view_mode_button it does
// reach the host's show_view_mode. Before the group exists, or for a mode without a button, it
// does nothing.
void vel::header_bar::click_view_mode_later(vel::view_mode mode)
{
    if (view_mode_group == nullptr)
        return;
    // The zero timer lets the current handler return before the click runs from the event loop.
    // With the button as receiver, the click is dropped if the button is destroyed first. A
    // disabled button ignores click().
    if (QAbstractButton* button = view_mode_group->button(static_cast<int>(mode)))
        QTimer::singleShot(0, button, SLOT(click()));
}

// Pairs F1 to F5 with the view buttons from left to right, so F4 stands for the composite. The
// pairs hold the button pointers as they are now, so call this after build.
std::vector<vel::key_binding> vel::header_bar::view_key_bindings() const
{
    return {
        {QKeySequence(Qt::Key_F1), b_view_photo},
        {QKeySequence(Qt::Key_F2), b_view_mask},
        {QKeySequence(Qt::Key_F3), b_view_background},
        {QKeySequence(Qt::Key_F4), b_view_composite},
        {QKeySequence(Qt::Key_F5), b_view_output},
    };
}

std::vector<vel::key_binding> vel::header_bar::help_key_bindings() const
{
    return {{QKeySequence(Qt::Key_H), b_help}};
}

// Ends quietly when the page was shown. Otherwise an empty page path selects the message about the
// cache folder, and any other path is put into the second message in the system's own notation,
// for the user to open by hand.
void vel::header_bar::show_help()
{
    const zev::help_result help = zev::open_help(QStringLiteral(":/help/index_%1.html"));
    if (help.shown)
        return;
    // Nothing would show otherwise: the desktop has no browser to hand the
    // page to, or the page could not be put where one could read it.
    const QString text =
        help.page.isEmpty()
            ? tr("The help page could not be written to the cache folder, so it cannot be shown.")
            : tr("No web browser could be started to show the help page.\nYou can open it yourself:\n%1")
                  .arg(QDir::toNativeSeparators(help.page));
    zev::message_box::information(host.window_widget(), tr("Help"), text);
}

// The first call builds the dialog; later calls only show it again, centre it on the window and
// raise it.
void vel::header_bar::show_about()
{
    if (about_dialog == nullptr)
    {
        // The dialog has no parent, so it is not deleted along with the main window.
        about_dialog = new zev::dialog_about(nullptr, true, QStringLiteral("#logobg{ background-image:url(:/images/Head.png);}"),
                                             90, 15);
        about_dialog->default_3rdparty_libs(true, true);
        auto* changelog = new zev::clickable_label(QStringLiteral("<span style=\"color:#728a84; "
                                                                  "text-decoration:underline;\">") +
                                                   tr("Changelog") + QStringLiteral("</span><br>"));
        changelog->setCursor(Qt::PointingHandCursor);
        changelog->setMouseTracking(true);
        changelog->setAlignment(Qt::AlignHCenter);
        // The label is its own context, so the connection goes when the label does. The lambda
        // captures nothing, which works only as long as show_changelog is static.
        QObject::connect(changelog, &zev::clickable_label::clicked, changelog, [] { show_changelog(); });
        about_dialog->main_layout->addWidget(changelog);
        // Measured after the changelog link was added, so that the height has room for it.
        const QSize hint = about_dialog->sizeHint();
        about_dialog->setFixedHeight(hint.height());
        // A fifth wider than the hint, with the fraction cut off: a hint of 333 gives 399.
        about_dialog->setFixedWidth(static_cast<int>(hint.width() * 1.2));
    }
    // Without this, a dialog left open would count as a last window and keep the application
    // running after the main window is closed.
    about_dialog->setAttribute(Qt::WA_QuitOnClose, false);
    about_dialog->show();
    // Placed once shown, when its frame is known; a place off the desktop is
    // not taken.
    QRect placed = about_dialog->frameGeometry();
    // This moves only the rectangle; the dialog itself moves below, if the place is accepted.
    placed.moveCenter(host.window_widget()->frameGeometry().center());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // virtualGeometry spans all screens of the desktop, so a window on a second monitor gets its
    // dialog there. The whole frame must fit inside; otherwise the dialog stays where it is.
    if (screen != nullptr && screen->virtualGeometry().contains(placed))
        about_dialog->move(placed.topLeft());
    about_dialog->raise();
}

// Uses no member of the bar, so the link in the about dialog can call it without one. The text is
// set only when the window is made, so its title keeps the language of that moment.
void vel::header_bar::show_changelog()
{
    if (changelog_window == nullptr)
    {
        changelog_window = new QTextEdit;
        changelog_window->setReadOnly(true);
        changelog_window->setHtml(changelog_text());
        changelog_window->setWindowTitle(tr("Changelog"));
        changelog_window->resize(700, 700);
        changelog_window->setMinimumSize(200, 100);
        zev::apply_dark_scrollbar_style(static_cast<QAbstractScrollArea*>(changelog_window.data()));
    }
    // Set on each call, and on the first one after the scroll bar style has been applied.
    changelog_window->setStyleSheet(QLatin1String(changelog_style));
    // Like the about dialog, this window must not keep the application alive on its own.
    changelog_window->setAttribute(Qt::WA_QuitOnClose, false);
    changelog_window->show();
    // show() does nothing for a window that is already visible, so one hidden behind others is
    // brought forward here.
    changelog_window->raise();
}
