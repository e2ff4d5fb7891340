// The theme panel: saved pairs of a lookup table and a background image, one
// tile each in a horizontal strip, stored as a JSON array under "themes".
#include "src/window/theme_panel.h"
#include "src/settings/settings_keys.h"
#include "src/window/widget_theme.h"

#include <iostream>

#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "src/document/window_services.h"
#include "src/pipeline/pipeline_types.h"
#include "src/settings/settings_keeper.h"
#include "src/window/background_panel.h"
#include "src/window/photo_panel.h"
#include "src/window/panel_blocks.h"
#include "toolkit/core/json.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/buttons.h"
#include "toolkit/widgets/dark_bars.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
const zev::pixel_argb icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb icon_hover{0xfff0f0f0u};   // rgb(240,240,240)
constexpr int preview_width = 75;
constexpr int preview_height = 50;

QImage black_preview()
{
    QImage image(preview_width, preview_height, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 255));
    return image;
}

QImage fitted_preview(const QImage& image)
{
    if (image.isNull())
        return black_preview();
    return image.scaled(preview_width, preview_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::string member_text(const zev::json::value& object, const char* key)
{
    const zev::json::value* member = object.find(key);
    return member != nullptr && member->type == zev::json::value_type::string ? member->string_value
                                                                              : std::string();
}
}  // namespace

// ---- the tile ----

widget_theme::widget_theme(const QString& background_path, const QString& lut_path)
    : background_path(background_path), lut_path(lut_path)
{
    std::cout << "background_path" << ": " << background_path.toStdString() << " " << "lut_path" << ": "
              << lut_path.toStdString() << " " << std::endl;
    preview = preview_of(background_path);
    init();
}

QImage widget_theme::preview_of(const QString& background_path)
{
    if (background_path.isEmpty())
        return black_preview();
    vel::photo_image image(background_path, false, false, true);
    if (image.empty())
        return black_preview();
    const vel::view_image shown(image);
    return fitted_preview(static_cast<const QImage&>(shown.impl));
}

QImage widget_theme::plain_preview_of(const QString& background_path)
{
    if (background_path.isEmpty())
        return black_preview();
    if (!zev::is_regular_file(background_path))
        return black_preview();
    return fitted_preview(zev::read_qimage(background_path));
}

void widget_theme::init()
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);

    b_apply = new zev::button_custom;
    b_apply->setFocusPolicy(Qt::NoFocus);
    b_apply->setFixedHeight(50);
    b_apply->setStyleSheet(QStringLiteral(
        "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/button/"
        "blank_normal.png) 3 stretch;}QPushButton::hover{color:#f0f0f0;}QToolTip{border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"));
    b_apply->setToolTip(tr("Apply theme (loads lookup table and background image)"));
    b_apply->custom_paint = [this](QPainter& painter) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        painter.drawRect(QRect(QPoint(0, 0), QPoint(b_apply->width() - 2, b_apply->height() - 2)));
        painter.drawImage(QPoint((b_apply->width() - preview.width()) / 2, (b_apply->height() - preview.height()) / 2),
                          preview);
    };
    grid->addWidget(b_apply, 0, 0, 1, 2, Qt::AlignTop);

    b_update = new zev::button_dark(tr("Save"));
    b_update->setFixedHeight(22);
    b_update->setStyleSheet(b_update->styleSheet() +
                            QStringLiteral("QPushButton{padding-left:0.25em; padding-right:0.25em;}"));
    b_update->setToolTip(tr("Update theme with current lookup table (Photo section) and background image"));
    grid->addWidget(b_update, 1, 0);

    b_delete = new zev::button_dark;
    b_delete->setFixedSize(23, 22);
    b_delete->set_icon(QStringLiteral(":/images/trash.png"), -1, -1, icon_hover, icon_normal);
    b_delete->setToolTip(tr("Delete theme"));
    grid->addWidget(b_delete, 1, 1);
}

// ---- the section ----

void vel::theme_panel::build(QVBoxLayout* column)
{
    fold_theme = add_section(settings, column, tr("Theme"), vel::setting::fold_theme.name(), false);
    QWidget* const area = fold_theme->content_parent();

    auto* strip = new QWidget;
    layout_themes = new QHBoxLayout(strip);
    layout_themes->setSpacing(12);
    layout_themes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout_themes->setContentsMargins(0, 5, 0, 5);

    auto* scroll = new QScrollArea(area);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignTop);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(services.window_widget()->styleSheet());
    scroll->setFixedHeight(100);
    scroll->setWidget(strip);
    zev::apply_dark_scrollbar_style(scroll);

    auto* add = new zev::button_dark(fold_theme);
    add->setFixedSize(20, 20);
    add->setToolTip(tr("Create a new theme from current lookup table (Photo section) and background image"));
    add->custom_paint = [](QPainter& painter) {
        QFont font = painter.font();
        font.setPixelSize(24);
        painter.setFont(font);
        painter.drawText(QPoint(3, 16), QStringLiteral("+"));
    };
    QObject::connect(add, &QAbstractButton::clicked, services.window_widget(), [this] {
        add_theme(background_controls.field_text(), photo_controls.lut_field_text());
        save_themes();
    });
    fold_theme->insert_widget(add, 0);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(10, 0, 15, 0);
    content->setSpacing(0);
    content->addWidget(scroll);
    fold_theme->set_content_layout(content);
}

void vel::theme_panel::restore_themes()
{
    const QString text = read_setting(settings, vel::setting::themes);
    const zev::json::value themes = zev::json::value::parse(text.toStdString());
    if (themes.type != zev::json::value_type::array)
    {
        // Kept as it is until the user changes the themes.
        qWarning().noquote() << "The stored themes are not a list; no theme is shown.";
        return;
    }
    for (const zev::json::value& theme : themes.elements)
    {
        if (theme.type != zev::json::value_type::object)
            continue;
        add_theme(QString::fromStdString(member_text(theme, "background")),
                  QString::fromStdString(member_text(theme, "lut")));
    }
}

widget_theme* vel::theme_panel::add_theme(const QString& background_path, const QString& lut_path)
{
    auto* theme = new widget_theme(background_path, lut_path);
    layout_themes->addWidget(theme);
    QWidget* receiver = services.window_widget();
    QObject::connect(theme->b_apply, &QAbstractButton::clicked, receiver, [this, theme] { apply_theme(theme); });
    QObject::connect(theme->b_update, &QAbstractButton::clicked, receiver, [this, theme] { update_theme(theme); });
    QObject::connect(theme->b_delete, &QAbstractButton::clicked, receiver, [this, theme] { delete_theme(theme); });
    return theme;
}

void vel::theme_panel::save_themes()
{
    QJsonArray list;
    for (int i = 0; i < layout_themes->count(); ++i)
        if (auto* theme = dynamic_cast<widget_theme*>(layout_themes->itemAt(i)->widget()))
            list.append(QJsonObject{{QStringLiteral("background"), theme->background_path},
                                    {QStringLiteral("lut"), theme->lut_path}});
    const QByteArray text = QJsonDocument(list).toJson();
    write_setting(settings, vel::setting::themes, text.isNull() ? QString() : QString::fromUtf8(text));
}

void vel::theme_panel::apply_theme(widget_theme* theme)
{
    host.apply_theme(theme->background_path, theme->lut_path);
}

void vel::theme_panel::update_theme(widget_theme* theme)
{
    theme->lut_path = photo_controls.lut_field_text();
    theme->background_path = background_controls.field_text();
    theme->preview = widget_theme::plain_preview_of(theme->background_path);
    theme->update();
    save_themes();
}

void vel::theme_panel::delete_theme(widget_theme* theme)
{
    const int answer = zev::message_box::question(services.window_widget(), tr("Delete theme?"),
                                                  tr("Are you sure you want to delete this theme?"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    layout_themes->removeWidget(theme);
    theme->hide();
    theme->deleteLater();
    save_themes();
}
