/*
 * Draws a tile from a fresh copy of its state, asked of the source by row number, so nothing is
 * kept here between paints. The order of drawing counts: name, frame, preview over its backdrop,
 * then the dots on top. Painting works in a fixed 85 x 76 area from the item's top left corner,
 * and the tool tip tests the same name rectangle that painting uses.
 */
#include "src/document/thumbnail_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "src/document/side_file.h"
#include "src/document/thumbnail_source.h"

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
    // With a tile 85 wide the name starts (85 - 75) / 2 = 5 pixels from its left edge.
    return QRect(tile.left() + (tile.width() - 75) / 2, tile.top() + 2, 75, 20);
}
}  // namespace

thumbnail_delegate::thumbnail_delegate(const thumbnail_source& tiles, QObject* parent)
    : QStyledItemDelegate(parent), tiles(tiles)
{
}

QSize thumbnail_delegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(tile_width, tile_height);
}

void thumbnail_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The source answers rows below tile_count() only, so a row past its end must be turned away
    // before tile() is asked.
    if (!index.isValid() || index.row() >= tiles.tile_count())
        return;
    const thumbnail_tile shown = tiles.tile(index.row());
    const QRect tile(option.rect.topLeft(), QSize(tile_width, tile_height));
    painter->save();
    painter->setClipRect(tile);

    // The name, centred; one wider than its place is aligned right and cut
    // at its start, so that its end (a camera's counter) stays visible.
    const QRect name = name_rect(tile);
    // Measured with the option's font, the same one set on the painter below; another font would
    // make this choice wrong for the text drawn.
    const bool too_wide = QFontMetrics(option.font).horizontalAdvance(shown.name) > name.width();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::WindowText));
    // This clip replaces the tile's own, so the inner save and restore bring the tile's clip back
    // for what follows.
    painter->save();
    painter->setClipRect(name);
    painter->drawText(name, (too_wide ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter, shown.name);
    painter->restore();

    if (shown.current)
    {
        painter->setPen(QPen(frame_colour, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(tile.topLeft(), tile.bottomRight()));
    }
    // Without this the pies below would be outlined along their straight edges too, in whichever
    // pen was used last.
    painter->setPen(Qt::NoPen);

    if (shown.preview)
    {
        // The size is checked before the division below, which a height of 0 would spoil. This
        // early way out also skips the dots, and must restore the painter itself.
        const QImage& preview = *shown.preview;
        // An empty preview leaves the name and the frame alone.
        if (preview.width() == 0 || preview.height() == 0)
        {
            painter->restore();
            return;
        }
        const double aspect = double(preview.width()) / double(preview.height());
        const QSize box = preview_size(aspect);
        // Centred across the tile but 10 pixels below its middle, to leave room for the name: a
        // box 40 high starts at (76 - 40) / 2 + 10 = 28.
        const QRect target(tile.left() + (tile.width() - box.width()) / 2,
                           tile.top() + (tile.height() - box.height()) / 2 + 10, box.width(), box.height());
        painter->fillRect(target, tiles.preview_backdrop());
        painter->drawImage(target, preview);
    }

    // Until its side file was read, a tile shows no dots rather than wrong ones.
    if (shown.flags_known)
    {
        // A running request wins over the stored flag: a photo that has a mask still shows yellow
        // while a new one is made.
        const QColor mask_colour = shown.mask_running ? running_colour : shown.ai_mask ? present_colour : absent_colour;
        const QRect dot(tile.left() + 5, tile.top() + 25, 10, 10);
        painter->setBrush(mask_colour);
        if (tiles.shows_shadows())
        {
            const QColor shadow_colour =
                shown.mask_running ? running_colour : shown.ai_shadow ? present_colour : absent_colour;
            // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: from
            // 90 over 180 degrees is the left half, from -90 the right.
            painter->drawPie(dot, 90 * 16, 180 * 16);
            painter->setBrush(shadow_colour);
            painter->drawPie(dot, -90 * 16, 180 * 16);
            // With two halves painted, the ellipse below must add its outline alone. With a single
            // dot the brush stays set, and the same ellipse fills it with the mask's colour.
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
    if (event == nullptr || view == nullptr || !index.isValid() || event->type() != QEvent::ToolTip ||
        index.row() >= tiles.tile_count())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Both are in the viewport's coordinates; the tip itself is placed by the global position.
    if (name_rect(option.rect).contains(event->pos()))
    {
        QToolTip::showText(event->globalPos(), tiles.tile(index.row()).name, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
}  // namespace vel
