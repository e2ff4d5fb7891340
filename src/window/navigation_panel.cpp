// The navigation panel: the navigator, the views' background brightness, the
// external view, colour picking for the partner, the subject's bounding box
// and the zoom controls.
#include "src/window/navigation_panel.h"

#include <cmath>

#include <QCoreApplication>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "src/document/window_services.h"
#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "src/views/view_rules.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_navigation.h"
#include "src/window/panel_blocks.h"
#include "src/window/view_keeper.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/colorpicker.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
const zev::pixel_argb navigation_icon_normal{0xff818885u};       // rgb(129,136,133)
const zev::pixel_argb navigation_icon_hover{0xfff0f0f0u};        // rgb(240,240,240)
const zev::pixel_argb icon_hover_border{0xff64d2d2u};  // rgb(100,210,210)
// Whole percents. The box shows them as text and keeps the number as the item's data, from which
// the chosen zoom factor is later computed.
constexpr int zoom_percents[] = {1, 2, 5, 10, 25, 50, 100, 150, 200, 500, 1000};
constexpr int pick_size = 5;

// Appended to the style sheets of the zoom widgets, because in Qt a tooltip takes its style from
// the sheet of the widget it belongs to.
const char tooltip_rule[] = "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";

// The button belongs to the given parent, which deletes it. The hover colour is the caller's,
// while the resting colour is the same for the whole row.
zev::button_dark* square_button(QWidget* parent, const QString& icon, const zev::pixel_argb& hover,
                                const QString& tooltip)
{
    auto* button = new zev::button_dark(parent);
    button->set_icon(icon, -1, -1, hover, navigation_icon_normal);
    button->setFixedSize(31, 31);
    button->setToolTip(tooltip);
    return button;
}
}  // namespace

// The view keeper is held by reference and is called here, so it has to outlive the panel.
vel::navigation_panel::~navigation_panel()
{
    // The two functions build handed over capture this panel; a keeper that still held them
    // afterwards would call into a destroyed object.
    viewing.follow_with({});
}

// Meant to run once, since it creates the widgets, connects them and binds the settings. User
// input goes into the editing state, and the state's change signals bring it back to the widgets,
// so a change from elsewhere takes the same way to the screen. The widgets come first, then the
// connections, then the settings, whose restore relies on both.
void vel::navigation_panel::build(QVBoxLayout* column)
{
    // The tr calls look their texts up under the context MainWindow, which the header declares;
    // another context there would lose the existing translations.
    fold_navigator =
        add_section(settings, editing, column, tr("Navigator"), vel::setting::fold_navigator.name(), true);
    QWidget* const area = fold_navigator->content_parent();

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 15, 10);
    grid->setSpacing(0);
    grid->setRowStretch(1, 1);
    // No widget is placed in column 3; it takes the spare width and so keeps the controls together
    // on the left.
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(1, 97);

    view_navigator = new zev_graphics_view_navigation(viewing.main_view(), area);
    view_navigator->setFixedSize(240, 150);
    view_navigator->setStyleSheet(QStringLiteral("border: 2px solid rgb(55,63,61);"));
    grid->addWidget(view_navigator, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignBottom);
    // The zoom buttons do not exist yet at this point. The two functions test for them when they
    // run, so a call that comes before they are made does nothing.
    viewing.follow_with({view_navigator, [this] { click_fit_later(); }, [this] { click_one_to_one_later(); }});

    background_color_slider = new zev_dial(0, 255, 0, area);
    background_color_slider->setFixedSize(77, 61);
    background_color_slider->setToolTip(tr("Change the background brightness of the viewport"));
    // Static, so the image is loaded at the first build and shared after that; it is also why the
    // painting function below can use it without capturing anything.
    static const QImage backdrop = zev::art_image(QStringLiteral(":/gui/poti/background.png"));
    background_color_slider->paint_before = [](QPainter& painter, int& x, int& y) {
        painter.drawImage(0, 0, backdrop);
        // x and y are references, so these values go back to the dial's own painting code.
        x = 16;
        y = 0;
    };
    grid->addWidget(background_color_slider, 0, 1, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 0, 0);
    buttons->setSpacing(10);
    b_external_view = square_button(
        area, QStringLiteral(":/images/icon_external_view.png"), navigation_icon_hover,
        tr("Open the external view.\nThe external view is a window that mirrors the viewport. It can be used e.g. "
           "to display a preview to the customer."));
    b_pipette = square_button(area, QStringLiteral(":/images/pipette.png"), navigation_icon_hover,
                              tr("Pick a color for use in Tarnwick. Left click to pick, press Escape to abort."));
    // Decided once: the pipette serves the partner only.
    const bool remote = zev::named_parameter<bool>::get("in_remote_mode", false);
    // Without the parameter the fallback is false, and the button is both disabled and hidden. A
    // hidden widget takes no room in the layout, so the other two buttons move together.
    b_pipette->setEnabled(remote);
    b_pipette->setVisible(remote);
    b_border_padding = square_button(
        area, QStringLiteral(":/images/auswahl.png"), icon_hover_border,
        tr("Show the subjects bounding box as a turquoise rectangle which snaps to the first pixel which is not fully "
           "transparent.\nWhen the background mode is set to black, white or transparent, this area is significant "
           "for all Output Size modes but the first."));
    b_border_padding->setCheckable(true);
    b_border_padding->scale_icon = true;
    b_border_padding->scaled_icon_width = 15;
    for (zev::button_dark* button : {b_external_view, b_pipette, b_border_padding})
        buttons->addWidget(button, 4);
    grid->addLayout(buttons, 1, 1, Qt::AlignHCenter);

    auto* zoom_row = new QHBoxLayout;
    zoom_row->setContentsMargins(0, 0, 0, 0);
    zoom_row->setSpacing(0);
    combo_zoom = new zev::combobox(true, area);
    combo_zoom->setEditable(true);
    // The box is editable so that it can show a zoom that is not in the list, such as 37%, and
    // read-only so that nobody can type into it.
    combo_zoom->lineEdit()->setReadOnly(true);
    combo_zoom->setMaxVisibleItems(20);
    combo_zoom->setFixedSize(63, 18);
    for (int percent : zoom_percents)
        combo_zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    combo_zoom->setToolTip(tr("Change the viewport zoom level to the selected percentage"));
    combo_zoom->setStyleSheet(
        QStringLiteral("QComboBox{outline:0px;selection-background-color:rgb(0,0,0);font-size:11px;color:rgb(198,213,"
                       "210);background-color:rgb(47,47,47);border-style: solid; border-color: rgb(55,63,61); "
                       "border-width: 0px 2px 2px 2px;}QComboBox QAbstractItemView{outline:0px;selection-background-"
                       "color:rgb(0,0,0);background-color:rgb(47,47,47);color:rgb(198,213,210);border: 2px solid "
                       "rgb(55,63,61);}QComboBox::drop-down{outline:0px;selection-background-color:rgb(0,0,0);border-"
                       "width:0px;border-left:2px solid rgb(55,63,61);}QComboBox::down-arrow{image:url(:/images/"
                       "Button_combo.png);width:20;}") +
        QLatin1String(tooltip_rule));
    b_zoom_100 = new zev::button_dark(QStringLiteral("1:1"), area);
    b_zoom_100->setFixedSize(31, 18);
    b_zoom_100->setToolTip(tr("Set the viewport zoom level to 100%\n(each image pixel has the size of a screen pixel, "
                              "\"1:1\")"));
    b_zoom_100->setStyleSheet(
        QStringLiteral("QPushButton{font-size:11px;border-style: solid; border-color: rgb(55,63,61); border-width: 0px "
                       "2px 2px 0px;}") +
        QLatin1String(tooltip_rule));
    b_zoom_fit = new zev::button_dark(QCoreApplication::translate("Button in Navigator panel", "Fit"), area);
    // Fixed in height alone: the width follows the translated label.
    b_zoom_fit->setFixedHeight(18);
    b_zoom_fit->setToolTip(tr("Fix the image into the viewport"));
    b_zoom_fit->setStyleSheet(
        QStringLiteral("QPushButton{font-size:11px;border-style: solid; border-color: rgb(55,63,61); border-width: 0px "
                       "2px 2px 0px; padding: 0em 0.5em 0em 0.5em;}") +
        QLatin1String(tooltip_rule));
    fader_zoom = new zev::fader_small(10, 1000, 100, false, area);
    fader_zoom->setFixedSize(81, 12);
    fader_zoom->setToolTip(tr("Move to change the viewport zoom level"));
    fader_zoom->setStyleSheet(QStringLiteral("QSlider{border: none;} ") + QLatin1String(tooltip_rule));
    zoom_row->addWidget(combo_zoom);
    zoom_row->addWidget(b_zoom_100);
    zoom_row->addWidget(b_zoom_fit);
    zoom_row->addWidget(fader_zoom);
    zoom_row->addStretch(1);
    grid->addLayout(zoom_row, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    fold_navigator->set_content_layout(grid);
    // Has to come after the fader is made, because the function tests the box alone and then uses
    // both.
    update_zoom_display();

    colorpicker = new zev::colorpicker(services.window_widget());
    QWidget* const window = services.window_widget();
    QObject::connect(colorpicker, &zev::colorpicker::picked, window,
                     [this](const QColor& color) { host.send_picked_color(color); });

    // The dial and the box write the editing state on the user's hand and
    // show it whoever sets it.
    background_color_slider->value_callback = [this](float) {
        // The callback's own number is ignored. value() gives the position in thousandths of a
        // grey level, the unit the editing state keeps.
        editing.set_view_background_position(background_color_slider->value());
    };
    QObject::connect(&editing, &vel::editing_state::view_background_position_changed, window,
                     [this](int position) { show_view_background(position); });
    // Set before the connections, from the state as it is now. Later changes arrive through
    // setChecked, which emits toggled but not clicked, so they do not run the click handler below
    // and cannot loop.
    b_border_padding->setChecked(editing.bounding_box_shown());
    QObject::connect(&editing, &vel::editing_state::bounding_box_shown_changed, b_border_padding,
                     &QAbstractButton::setChecked);
    QObject::connect(b_external_view, &QAbstractButton::clicked, window,
                     [this] { host.run_window_command(window_command::toggle_external_view); });
    QObject::connect(b_pipette, &QAbstractButton::clicked, window, [this] {
        colorpicker->set_show_overlay(true);
        // A second click during a pick shows the overlay again but does not start another pick.
        if (!colorpicker->is_picking())
            colorpicker->start_pick(pick_size);
    });
    QObject::connect(b_border_padding, &QAbstractButton::clicked, window, [this](bool checked) {
        // The state is written first, so that the recompute command already finds the new choice.
        editing.set_bounding_box_shown(checked);
        host.run_window_command(window_command::recompute_bounding_box);
    });
    // The zoom's box, fader and "1:1" write the editing state's zoom on the
    // user's hand, which the main view takes; they show it whoever set it.
    // A chosen item puts its own text in the box: the zoom is shown in the
    // box's format again, also when it was the zoom the view had.
    QObject::connect(combo_zoom, QOverload<int>::of(&QComboBox::activated), window, [this](int index) {
        // The item's percent becomes a factor: 25 gives 0.25, and 150 gives 1.5.
        editing.set_zoom(combo_zoom->itemData(index).toFloat() / 100.0);
        update_zoom_display();
    });
    QObject::connect(b_zoom_100, &QAbstractButton::clicked, window, [this] { editing.set_zoom(1.0); });
    QObject::connect(b_zoom_fit, &QAbstractButton::clicked, window,
                     [this] { host.run_window_command(window_command::fit_views); });
    fader_zoom->value_callback = [this](float percent) { editing.set_zoom(percent / 100.0); };
    QObject::connect(&editing, &vel::editing_state::zoom_changed, window, [this] { update_zoom_display(); });

    settings.bind_setting(
        vel::setting::background_color.name(), [this] { return QVariant(editing.view_background_position()); },
        [this](const QVariant& value) {
            // Shown also when the editing state holds it already: the views
            // take their background from the first restore.
            const int position = value.toInt();
            // An unchanged position would bring no change signal, so it is shown directly; a
            // different one reaches show_view_background through the signal. A stored value that
            // is not a number reads as 0.
            if (position == editing.view_background_position())
                show_view_background(position);
            else
                editing.set_view_background_position(position);
        });
    settings.bind_setting(
        vel::setting::b_border_padding.name(), [this] { return QVariant(editing.bounding_box_shown()); },
        [this](const QVariant& value) { editing.set_bounding_box_shown(value.toBool()); });
}

void vel::navigation_panel::update_zoom_display()
{
    // Before build there is no box, and the call does nothing.
    if (combo_zoom == nullptr)
        return;
    const double percent = editing.zoom() * 100;
    if (combo_zoom->lineEdit() != nullptr)
    {
        // Keeps the box's own signals quiet while the text is replaced, so a zoom being shown is
        // not taken for an input. The block ends with these braces.
        const QSignalBlocker quiet(combo_zoom);
        combo_zoom->setEditText(views::zoom_text(static_cast<float>(percent)));
    }
    fader_zoom->set_value(static_cast<float>(percent), false);
}

void vel::navigation_panel::show_view_background(int position)
{
    // The dial shows the position without reporting it; a value that does
    // not come back to the same position is set as is.
    if (background_color_slider->value() != position)
    {
        // Position 128500 is first set as grey 128.5, then as the exact integer, which makes up
        // for any rounding on the way through float.
        background_color_slider->set_value(position / 1000.0f, false);
        background_color_slider->setValue(position);
    }
    // The cast drops the fraction: position 128999 gives grey 128.
    host.set_view_background(static_cast<int>(position / 1000.0f));
    // The full position is stored, not the cut grey, so a restore brings the dial back to the same
    // place.
    write_setting(settings, vel::setting::background_color, position);
}

void vel::navigation_panel::click_fit_later()
{
    // The button is the timer's receiver, so a click still waiting is dropped if the button is
    // destroyed first. Going through click() runs the same handler as the user's hand, and a
    // disabled button ignores it.
    if (b_zoom_fit != nullptr)
        QTimer::singleShot(0, b_zoom_fit, SLOT(click()));
}

void vel::navigation_panel::click_one_to_one_later()
{
    if (b_zoom_100 != nullptr)
        QTimer::singleShot(0, b_zoom_100, SLOT(click()));
}

void vel::navigation_panel::fit_navigator_to_items()
{
    if (view_navigator != nullptr)
        view_navigator->fit_to_items();
}

void vel::navigation_panel::repaint_navigator()
{
    // A graphics view paints its scene on its viewport, so the update has to go there. It
    // schedules the repaint rather than painting at once.
    if (view_navigator != nullptr)
        view_navigator->viewport()->update();
}

std::vector<vel::key_binding> vel::navigation_panel::key_bindings() const
{
    // The buttons are read at the time of the call, so the list should be taken after build. Qt
    // maps CTRL to the Command key on macOS.
    return {
        {QKeySequence(Qt::CTRL + Qt::Key_0), b_zoom_fit},
        {QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_0), b_zoom_100},
    };
}
