// Paints one tile of the thumbnail strip (85 x 76 pixels): the photo's name,
// the preview of its cut-out over the backdrop of the background type, dots
// for its AI mask and shadow (yellow while a mask request runs for it), and
// a frame around the current photo's tile. It reads what it paints from a
// thumbnail_source alone.
#pragma once

#include <QStyledItemDelegate>

namespace vel
{
class thumbnail_source;

class thumbnail_delegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int tile_width = 85;
    static constexpr int tile_height = 76;

    // The source outlives the delegate.
    explicit thumbnail_delegate(const thumbnail_source& tiles, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Over the name, its full text; elsewhere the tile's tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const thumbnail_source& tiles;
};
}  // namespace vel
