// The theme panel: saved pairs of a lookup table and a background image, one
// tile each in a horizontal strip, stored as a JSON array under "themes".
#include "src/window/theme_panel.h"
#include "src/settings/settings_keys.h"
#include "src/window/widget_theme.h"

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "src/document/wait_beside.h"
#include "src/document/window_services.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/pipeline_types.h"
#include "src/settings/settings_keeper.h"
#include "src/window/panel_blocks.h"
#include "toolkit/core/console_lines.h"
#include "toolkit/core/json.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/timer.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/buttons.h"
#include "toolkit/widgets/dark_bars.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
const zev::pixel_argb theme_icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb theme_icon_hover{0xfff0f0f0u};   // rgb(240,240,240)
constexpr int preview_width = 75;
constexpr int preview_height = 50;

QImage black_preview()
{
    QImage image(preview_width, preview_height, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 255));
    return image;
}

// The picture keeps its proportions inside 75 by 50: 3000 by 2000 fills it, 2000 by 2000 becomes
// 50 by 50. A null image, such as a failed read gives, turns into the black one.
QImage fitted_preview(const QImage& image)
{
    if (image.isNull())
        return black_preview();
    return image.scaled(preview_width, preview_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A missing member and one that is not a string both give an empty string, so a damaged entry
// still makes a tile.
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
    if (zev::debug_lines_printed())
        std::cout << "background_path" << ": " << background_path.toStdString() << " " << "lut_path" << ": "
              << lut_path.toStdString() << " " << std::endl;
    // The preview is read beside the window (theme_panel::read_previews):
    // a background on a share that stops answering never holds the window.
    preview = black_preview();
    init();
}

// Works from the path alone and touches no tile, so a reader can run it while the tile changes or
// goes. Each failure ends in the black picture, never in a null image.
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

// The variant update_theme() uses. A path that is not a regular file gives the black picture
// without being read.
QImage widget_theme::plain_preview_of(const QString& background_path)
{
    if (background_path.isEmpty())
        return black_preview();
    if (!zev::is_regular_file(background_path))
        return black_preview();
    return fitted_preview(zev::read_qimage(background_path));
}

QString widget_theme::apply_tip()
{
    return tr("Apply theme (loads lookup table and background image)");
}

// Setting the plain tip again also takes away the notice of show_unanswered(), when the image
// arrives after the deadline.
void widget_theme::show_preview(const QImage& image)
{
    preview = image;
    b_apply->setToolTip(apply_tip());
    update();
}

// The black picture replaces whatever was shown before, which may belong to an earlier path. The
// reason goes both to the log and under the usual tip.
void widget_theme::show_unanswered()
{
    preview = black_preview();
    const QString image = tr("The background image \"%1\"").arg(QDir::toNativeSeparators(background_path));
    const QString why = tr("%1; the theme shows without its preview.")
                            .arg(zev::did_not_answer_within(image, vel::outside_read_wait()));
    qWarning().noquote() << why;
    b_apply->setToolTip(apply_tip() + QLatin1Char('\n') + why);
    update();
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
    b_apply->setToolTip(apply_tip());
    // Reads the preview at each paint, so a new one needs only an assignment and an update().
    b_apply->custom_paint = [this](QPainter& painter) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        // A QRect made of two corners includes both, and the outline adds one pixel: at a width of
        // 120 the corner is 118, the rectangle is 119 wide and all 120 columns are painted.
        painter.drawRect(QRect(QPoint(0, 0), QPoint(b_apply->width() - 2, b_apply->height() - 2)));
        // Centres pictures smaller than the button: 75 in a width of 120 starts at 22.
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
    b_delete->set_icon(QStringLiteral(":/images/trash.png"), -1, -1, theme_icon_hover, theme_icon_normal);
    b_delete->setToolTip(tr("Delete theme"));
    grid->addWidget(b_delete, 1, 1);
}

// The receiver is the context of the connections: they end when it or the tile's button is
// destroyed, so no callback runs after either.
void widget_theme::on_clicks(QObject* receiver, std::function<void()> apply, std::function<void()> update,
                             std::function<void()> remove)
{
    QObject::connect(b_apply, &QAbstractButton::clicked, receiver, std::move(apply));
    QObject::connect(b_update, &QAbstractButton::clicked, receiver, std::move(update));
    QObject::connect(b_delete, &QAbstractButton::clicked, receiver, std::move(remove));
}

// ---- the section ----

void vel::theme_panel::build(QVBoxLayout* column)
{
    // build() has to run before restore_themes(): add_theme() puts its tiles into layout_themes,
    // which is null until here.
    fold_theme = add_section(settings, editing, column, tr("Theme"), vel::setting::fold_theme.name(), false);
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
    // A tile is 50 + 4 + 22 = 76 high and the strip's margins add 10, which leaves 14 for the
    // horizontal scroll bar and the frame.
    scroll->setFixedHeight(100);
    scroll->setWidget(strip);
    zev::apply_dark_scrollbar_style(scroll);

    b_add_theme = new zev::button_dark(fold_theme);
    b_add_theme->setFixedSize(20, 20);
    b_add_theme->setToolTip(tr("Create a new theme from current lookup table (Photo section) and background image"));
    b_add_theme->custom_paint = [](QPainter& painter) {
        QFont font = painter.font();
        font.setPixelSize(24);
        painter.setFont(font);
        painter.drawText(QPoint(3, 16), QStringLiteral("+"));
    };
    // The paths are taken at the click, so the theme gets what is loaded then and not what was
    // loaded when the panel was built.
    QObject::connect(b_add_theme, &QAbstractButton::clicked, services.window_widget(), [this] {
        add_theme(editing.edits().background_path, editing.edits().lut_path);
        save_themes();
    });
    fold_theme->insert_widget(b_add_theme, 0);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(10, 0, 15, 0);
    content->setSpacing(0);
    content->addWidget(scroll);
    fold_theme->set_content_layout(content);
}

// Makes the tiles in stored order, then starts their previews in one batch. Entries that are not
// objects are passed over: a list of one object and the number 5 gives one tile. The next save
// writes the tiles only, so such entries are gone after it.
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
    std::vector<widget_theme*> tiles;
    for (const zev::json::value& theme : themes.elements)
    {
        if (theme.type != zev::json::value_type::object)
            continue;
        tiles.push_back(add_theme(QString::fromStdString(member_text(theme, "background")),
                                  QString::fromStdString(member_text(theme, "lut"))));
    }
    read_previews(tiles);
}

// The list of reads is filled before the first job starts and keeps its size from then on. The
// jobs get copies of the paths; the entries themselves are changed only in show, which is queued
// to the application's thread, so they need no lock.
void vel::theme_panel::read_previews(const std::vector<widget_theme*>& tiles)
{
    // A reader beside the window for each tile, not waited for: the window
    // appears at once, and each preview as it is read, whatever another
    // tile's drive does. A tile keeps a preview only of the path it still
    // has (Update Theme may have changed it meanwhile).
    struct read
    {
        // Becomes null when the tile is deleted while its image is still being read.
        QPointer<widget_theme> tile;
        QString path;
        bool answered = false;
    };
    const auto reads = std::make_shared<std::vector<read>>();
    // Tiles without a background keep the black picture from their constructor and get no reader.
    for (widget_theme* tile : tiles)
        if (!tile->background_path.isEmpty())
            reads->push_back({tile, tile->background_path});
    // Leaves before the counter goes up, as no answer would come to bring it down again.
    if (reads->empty())
        return;
    // Counts batches, not tiles: three tiles raise it by one, and the last of their three answers
    // lowers it.
    ++previews_pending;
    const auto left = std::make_shared<std::size_t>(reads->size());
    // The call is queued to the application object and can arrive after the window's widget has
    // gone. The receiver is therefore tested before the panel's counter is touched through this.
    const auto show = [this, reads, left, receiver = QPointer<QWidget>(services.window_widget())](
                          std::size_t index, const QImage& image) {
        read& one = (*reads)[index];
        // Set even when the picture is no longer wanted, and for an unreadable file too, which
        // answers with the black picture. The deadline below is about silence, not failure.
        one.answered = true;
        if (one.tile && one.tile->background_path == one.path)
            one.tile->show_preview(image);
        if (receiver && --*left == 0)
            --previews_pending;
    };
    for (std::size_t index = 0; index < reads->size(); ++index)
        job_beside([show, index, path = (*reads)[index].path] {
            const QImage image = widget_theme::preview_of(path);
            // Widgets may be touched only on the application's thread, so the reader hands the
            // finished image over and does not show it itself.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [show, index, image] { show(index, image); }, Qt::QueuedConnection);
        });
    // At the waiting routine's deadline, a tile whose image has not
    // answered says so; its preview still appears should the read end.
    QTimer::singleShot(std::chrono::seconds(outside_read_seconds()), services.window_widget(), [reads] {
        // The same path test as in show: a tile that update_theme() has given another background
        // is not blamed for the old one.
        for (const read& one : *reads)
            if (!one.answered && one.tile && one.tile->background_path == one.path)
                one.tile->show_unanswered();
    });
}

// Appends the tile at the end of the strip, which is also its place in the stored list. The
// callbacks hold the bare tile pointer; they hang on the tile's own buttons and go with them.
widget_theme* vel::theme_panel::add_theme(const QString& background_path, const QString& lut_path)
{
    auto* theme = new widget_theme(background_path, lut_path);
    layout_themes->addWidget(theme);
    theme->on_clicks(
        services.window_widget(), [this, theme] { apply_theme(theme); }, [this, theme] { update_theme(theme); },
        [this, theme] { delete_theme(theme); });
    return theme;
}

// The strip is the only list of themes: the array is rebuilt from the tiles in layout order and
// replaces the stored one whole. Whoever adds, changes or removes a tile has to call this
// afterwards.
void vel::theme_panel::save_themes()
{
    QJsonArray list;
    for (int i = 0; i < layout_themes->count(); ++i)
        if (auto* theme = dynamic_cast<widget_theme*>(layout_themes->itemAt(i)->widget()))
            list.append(QJsonObject{{QStringLiteral("background"), theme->background_path},
                                    {QStringLiteral("lut"), theme->lut_path}});
    // With no tile left this is an empty array, not an empty text, so the next restore still finds
    // a list.
    const QByteArray text = QJsonDocument(list).toJson();
    write_setting(settings, vel::setting::themes, text.isNull() ? QString() : QString::fromUtf8(text));
}

void vel::theme_panel::apply_theme(widget_theme* theme)
{
    host.apply_theme(theme->background_path, theme->lut_path);
}

// The paths change before the image is read. A preview still on its way for the old path then
// fails the test in read_previews() and does not overwrite the new one.
void vel::theme_panel::update_theme(widget_theme* theme)
{
    theme->lut_path = editing.edits().lut_path;
    theme->background_path = editing.edits().background_path;
    const QString path = theme->background_path;
    // Shared with the reader, which may still be running when the wait gives up and this function
    // has returned; a local image would be gone by then.
    const auto image = std::make_shared<QImage>();
    if (path.isEmpty())
        theme->show_preview(widget_theme::plain_preview_of(path));
    else if (wait_beside(tr("Reading the theme image \"%1\".").arg(QDir::toNativeSeparators(path)),
                         [image, path] { *image = widget_theme::plain_preview_of(path); }))
        theme->show_preview(*image);
    else
        theme->show_unanswered();
    // Saved even when the image did not answer: the new paths hold, only the preview is lacking.
    save_themes();
}

void vel::theme_panel::delete_theme(widget_theme* theme)
{
    const int answer = zev::message_box::question(services.window_widget(), tr("Delete theme?"),
                                                  tr("Are you sure you want to delete this theme?"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Anything but Yes, such as closing the box, keeps the theme.
    if (answer != QMessageBox::Yes)
        return;
    // Out of the layout before save_themes(), which would otherwise write the tile again.
    layout_themes->removeWidget(theme);
    theme->hide();
    // This runs inside the click of the tile's own button, so the tile may be destroyed only once
    // control is back in the event loop. Until then it is still a child of the strip, hence the
    // hide().
    theme->deleteLater();
    save_themes();
}
