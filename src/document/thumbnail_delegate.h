// Paints one tile of the thumbnail strip (85 x 76 pixels): the photo's name,
// the preview of its cut-out over the backdrop of the background type, dots
// for its AI mask and shadow (yellow while a mask request runs for the
// current photo), and a frame around the current photo's tile.
#pragma once

#include <QStyledItemDelegate>

class MainWindow;

namespace vel
{
class thumbnail_model;

class thumbnail_delegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int tile_width = 85;
    static constexpr int tile_height = 76;

    // The window gives the current photo, its live flags, the request state,
    // the background type and the preview cache.
    thumbnail_delegate(MainWindow& window, const thumbnail_model& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Over the name, its full text; elsewhere the tile's tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    MainWindow& window;
    const thumbnail_model& model;
};
}  // namespace vel
