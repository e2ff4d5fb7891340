/*
 * Builds and paints one fixed-size tile and turns a click on it into a load. The constructor
 * copies two mask flags from the window's side file summaries; painting uses those copies, except
 * for the current photo, whose flags come live from the pipeline. The preview is looked up in the
 * window's cache at each paint and never made here. A click passes the window's refusal check,
 * then the saves, then the load, which comes last because it may delete the tile.
 */
#include "src/document/widget_thumbnail.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

#include "src/document/side_file.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/label.h"

namespace
{
const QColor frame_colour(198, 213, 210);
const QColor running_colour(192, 192, 0);
const QColor present_colour(0, 192, 0);
const QColor absent_colour(192, 0, 0);
const QColor dot_outline(32, 32, 32);

// Prefers the main view's own texture, so that tile and view match; the grid drawn here serves
// until there is one.
QBrush grid_brush()
{
    MainWindow* window = MainWindow::instance;
    if (window != nullptr && window->view_main != nullptr && !window->view_main->background_texture.isNull())
        return QBrush(window->view_main->background_texture);
    // Two grey squares on the diagonal of a white 20 by 20 image repeat as a chequerboard.
    QImage tile(20, 20, QImage::Format_RGB32);
    tile.fill(QColor(255, 255, 255));
    QPainter painter(&tile);
    painter.fillRect(0, 0, 10, 10, QColor(128, 128, 128));
    painter.fillRect(10, 10, 10, 10, QColor(128, 128, 128));
    painter.end();
    return QBrush(tile);
}

// Takes the stored integers of background_kind: the image kind (3) gets the grid like transparency
// (0), and an unknown value gives an empty brush, which fills nothing.
QBrush backdrop_brush(int background_type)
{
    switch (background_type)
    {
    case 1: return QBrush(QColor(255, 255, 255));
    case 2: return QBrush(QColor(0, 0, 0));
    case 0:
    case 3: return grid_brush();
    default: return QBrush();
    }
}
}  // namespace

widget_thumbnail::widget_thumbnail(const QString& photo_path, const QString& mask_path, QWidget* parent)
    : QPushButton(parent), photo_path(photo_path), mask_path(mask_path)
{
    if (MainWindow* window = MainWindow::instance)
    {
        // Read once: nothing in this class refreshes the flags later. Without a window both stay
        // false.
        const vel::side_file_summary& summary = window->side_files.get(vel::brush_side_file(photo_path));
        ai_mask_present = summary.ai_mask;
        ai_shadow_present = summary.ai_shadow;
    }
    setFixedSize(85, 76);
    setToolTip(tr("Load this photo and mask combination."));
    setFlat(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);

    const QString name = QFileInfo(photo_path).baseName();
    label = new zev::label(name, this);
    label->setFixedSize(75, 20);
    label->setToolTip(name);
    label->setStyleSheet(QStringLiteral("QLabel{background:transparent;}QToolTip{border:1px solid rgb(99,99,99);"
                                        "background-image:none;background:rgb(47,47,47);}"));
    const Qt::Alignment flags = Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter;
    // A name too wide for the label is aligned right, so its end stays in sight; the tooltip holds
    // it whole.
    if (QFontMetrics(label->font()).horizontalAdvance(name) > 75)
    {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    else
    {
        label->setAlignment(Qt::AlignCenter);
        layout->setAlignment(flags);
    }
    layout->addWidget(label, 0, flags);
    connect(this, &QPushButton::clicked, this, &widget_thumbnail::clicked_handler);
}

void widget_thumbnail::paintEvent(QPaintEvent*)
{
    MainWindow* window = MainWindow::instance;
    QPainter painter(this);
    bool mask = ai_mask_present;
    bool shadow = ai_shadow_present;
    bool current = false;
    int background_type = 0;
    if (window != nullptr)
    {
        // An exact text comparison: the same file under another spelling of its path is not
        // current.
        current = photo_path == window->photo_field_text();
        background_type = window->pipeline.controls.background_type;
    }
    if (current)
    {
        mask = window->pipeline.ai_mask_present;
        shadow = window->pipeline.ai_shadow_present;
        painter.setPen(QPen(frame_colour, 2));
        painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    }
    const QBrush backdrop = backdrop_brush(background_type);
    // Otherwise the pies below would be outlined with the frame's pen or the default one.
    painter.setPen(Qt::NoPen);

    if (window != nullptr)
    {
        const auto found = window->thumbnail_cache.find(vel::thumbnail_key(mask_path));
        if (found != window->thumbnail_cache.end())
        {
            const QImage& preview = found->second;
            // Keeps the division below from a zero height. This return also leaves out the dot,
            // whereas a preview missing from the cache does not.
            if (preview.width() == 0 || preview.height() == 0)
                return;
            const double aspect = double(preview.width()) / double(preview.height());
            // Fits the preview into 75 by 50. For 1600 by 900 the aspect is 1.78, giving 75 by 42
            // at (5, 27); for 1000 by 2000 it is 0.5, giving 25 by 50 at (30, 23).
            const QSize box = aspect > 1.5 ? QSize(75, int(75.0 / aspect)) : QSize(int(aspect * 50.0), 50);
            const QRect target((width() - box.width()) / 2, (height() - box.height()) / 2 + 10, box.width(),
                               box.height());
            painter.fillRect(target, backdrop);
            painter.drawImage(target, preview);
        }
    }

    const bool running = current && window->pipeline.ai_mask_state == 2;
    const QColor mask_colour = running ? running_colour : mask ? present_colour : absent_colour;
    // Overlaps a wide preview, so it is painted after it.
    const QRect dot(5, 25, 10, 10);
    painter.setBrush(mask_colour);
    if (window != nullptr && window->pipeline.can_generate_shadow_masks())
    {
        const QColor shadow_colour = running ? running_colour : shadow ? present_colour : absent_colour;
        // Angles are sixteenths of a degree, counterclockwise from three o'clock: from the top
        // this half turn fills the left side for the mask, and the next, from the bottom, the
        // right side for the shadow.
        painter.drawPie(dot, 90 * 16, 180 * 16);
        painter.setBrush(shadow_colour);
        painter.drawPie(dot, -90 * 16, 180 * 16);
        // Lets the ellipse below draw only the outline over both halves; without shadow masks it
        // still has the mask's brush and fills the whole dot.
        painter.setBrush(Qt::NoBrush);
    }
    painter.setPen(QPen(dot_outline, 2));
    painter.drawEllipse(dot);
}

void widget_thumbnail::clicked_handler()
{
    MainWindow* window = MainWindow::instance;
    if (window == nullptr)
        return;
    // Nothing of the current photo is saved when its load would be refused.
    if (window->refuses_request("Opening a photo from the strip"))
        return;
    zev::timer timer("clicked thumbnail");
    window->save_brush_or_ask();
    timer.checkpoint("save_brush");
    // Unset reads as false, so auto_save runs here by default.
    if (!window->settings.value(QStringLiteral("auto_save_only_when_loading"), false).toBool())
        window->auto_save();
    // The tile may be deleted by the strip's rebuild during the load.
    const QString path = photo_path;
    // No member may be used after this call.
    window->load_photo(path, true, true, true, false);
}
