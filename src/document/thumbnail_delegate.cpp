#include "src/document/thumbnail_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "src/document/thumbnail_model.h"
#include "src/pipeline/thumbnail_key.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"

namespace vel
{
namespace
{
const QColor frame_colour(198, 213, 210);
const QColor running_colour(192, 192, 0);
const QColor present_colour(0, 192, 0);
const QColor absent_colour(192, 0, 0);
const QColor dot_outline(32, 32, 32);

// The name's place: 75 x 20 at the top of the tile, inside a margin of 2.
QRect name_rect(const QRect& tile)
{
    return QRect(tile.left() + (tile.width() - 75) / 2, tile.top() + 2, 75, 20);
}

QBrush grid_brush(const MainWindow& window)
{
    if (window.view_main != nullptr && !window.view_main->background_texture.isNull())
        return QBrush(window.view_main->background_texture);
    static const QImage tile = [] {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(QColor(255, 255, 255));
        QPainter painter(&image);
        painter.fillRect(0, 0, 10, 10, QColor(128, 128, 128));
        painter.fillRect(10, 10, 10, 10, QColor(128, 128, 128));
        return image;
    }();
    return QBrush(tile);
}

QBrush backdrop_brush(const MainWindow& window, int background_type)
{
    switch (background_type)
    {
    case 1: return QBrush(QColor(255, 255, 255));
    case 2: return QBrush(QColor(0, 0, 0));
    case 0:
    case 3: return grid_brush(window);
    default: return QBrush();
    }
}
}  // namespace

thumbnail_delegate::thumbnail_delegate(MainWindow& window, const thumbnail_model& model, QObject* parent)
    : QStyledItemDelegate(parent), window(window), model(model)
{
}

QSize thumbnail_delegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(tile_width, tile_height);
}

void thumbnail_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= model.rowCount())
        return;
    const thumbnail_row& row = model.row(index.row());
    const QRect tile(option.rect.topLeft(), QSize(tile_width, tile_height));
    painter->save();
    painter->setClipRect(tile);

    // The name: centred, or its end when it is wider than its place.
    const QRect name = name_rect(tile);
    const bool too_wide = QFontMetrics(option.font).horizontalAdvance(row.name) > name.width();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->save();
    painter->setClipRect(name);
    painter->drawText(name, (too_wide ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter, row.name);
    painter->restore();

    const bool current = row.photo_path == window.photo_field_text();
    // The current photo shows the window's live state, the others their side file's.
    const bool known = current || row.side_read;
    const bool mask = current ? window.pipeline.ai_mask_present : row.ai_mask;
    const bool shadow = current ? window.pipeline.ai_shadow_present : row.ai_shadow;
    if (current)
    {
        painter->setPen(QPen(frame_colour, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(tile.topLeft(), tile.bottomRight()));
    }
    const QBrush backdrop = backdrop_brush(window, window.pipeline.controls.background_type);
    painter->setPen(Qt::NoPen);

    // A preview made or applied in this session first, then the side file's.
    const QImage* preview = nullptr;
    const auto cached = window.thumbnail_cache.find(thumbnail_key(row.photo_path));
    if (cached != window.thumbnail_cache.end())
        preview = &cached->second;
    else if (!row.preview.isNull())
        preview = &row.preview;
    if (preview != nullptr)
    {
        // An empty preview leaves the name and the frame alone.
        if (preview->width() == 0 || preview->height() == 0)
        {
            painter->restore();
            return;
        }
        const double aspect = double(preview->width()) / double(preview->height());
        const QSize box = aspect > 1.5 ? QSize(75, int(75.0 / aspect)) : QSize(int(aspect * 50.0), 50);
        const QRect target(tile.left() + (tile.width() - box.width()) / 2,
                           tile.top() + (tile.height() - box.height()) / 2 + 10, box.width(), box.height());
        painter->fillRect(target, backdrop);
        painter->drawImage(target, *preview);
    }

    // Until its side file was read, a tile shows no dots rather than wrong ones.
    if (known)
    {
        const bool running = current && window.pipeline.ai_mask_state == 2;
        const QColor mask_colour = running ? running_colour : mask ? present_colour : absent_colour;
        const QRect dot(tile.left() + 5, tile.top() + 25, 10, 10);
        painter->setBrush(mask_colour);
        if (window.pipeline.can_generate_shadow_masks())
        {
            const QColor shadow_colour = running ? running_colour : shadow ? present_colour : absent_colour;
            painter->drawPie(dot, 90 * 16, 180 * 16);
            painter->setBrush(shadow_colour);
            painter->drawPie(dot, -90 * 16, 180 * 16);
            painter->setBrush(Qt::NoBrush);
        }
        painter->setPen(QPen(dot_outline, 2));
        painter->drawEllipse(dot);
    }
    painter->restore();
}

bool thumbnail_delegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event == nullptr || view == nullptr || !index.isValid() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (name_rect(option.rect).contains(event->pos()))
    {
        QToolTip::showText(event->globalPos(), model.row(index.row()).name, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
}  // namespace vel
