/*
 * Shows a folder's photos in one horizontal row and reads side files for the tiles on screen
 * alone. show_folder fills the model, scrolls to the current photo and then refreshes; scrolling
 * and resizing ask for a refresh on the next turn of the event loop. Answers go into the model by
 * photo path, and its change signal repaints the tile.
 */
#include "src/document/thumbnail_strip_view.h"

#include <utility>
#include <vector>

#include <QFileInfo>
#include <QScrollBar>
#include <QTimer>

#include "src/document/kept_photo_listing.h"
#include "src/document/side_file.h"
#include "src/document/side_file_summaries.h"
#include "src/document/thumbnail_delegate.h"
#include "src/document/thumbnail_model.h"
#include "src/document/thumbnail_source.h"
#include "src/document/wait_beside.h"

namespace vel
{
namespace
{
// Looks at the file's own name: x/.a.jpg counts as hidden, .x/a.jpg does not.
bool name_begins_with_dot(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
}
}  // namespace

thumbnail_strip_view::thumbnail_strip_view(side_file_summaries& side_files, const tile_source_maker& make_tiles,
                                           QWidget* parent)
    : QListView(parent), side_files(side_files), photos(new thumbnail_model(this)), tiles(make_tiles(*photos)),
      painter_of_tiles(new thumbnail_delegate(*tiles, this))
{
    // The source is made from the model and the painter from the source. Members are initialised
    // in the order the class declares them, so photos, tiles and painter_of_tiles must be declared
    // in that order.
    setModel(photos);
    setItemDelegate(painter_of_tiles);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // visible_rows divides the bar's value by the tile width, which holds only while the bar
    // counts pixels and tiles are equally wide with no spacing.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(10, 5, 10, 5);
    setFixedHeight(100);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (open_photo && index.isValid())
            open_photo(index.data(thumbnail_model::photo_path_role).toString());
    });
}

// The painter goes before the source it reads.
thumbnail_strip_view::~thumbnail_strip_view()
{
    // As a child of the view, the painter would otherwise be deleted by the QObject base, after
    // this class's members are gone. It is detached first so that the view keeps no pointer to it.
    setItemDelegate(nullptr);
    delete painter_of_tiles;
}

void thumbnail_strip_view::show_folder(const QString& folder, bool with_hidden, const QString& current)
{
    const kept_photo_listing& listing = kept_photo_files(folder);
    // Listing the paths again is needed only when one of these three differs; the generation tells
    // a changed listing of the same folder.
    if (folder != listed_folder || with_hidden != listed_with_hidden || listing.generation != listed_generation)
    {
        std::vector<QString> paths;
        // Filtering keeps the listing's order, which must be sorted for the model's row_of to
        // work.
        for (const QString& file : listing.files)
            if (with_hidden || !name_begins_with_dot(file))
                paths.push_back(file);
        listed_folder = folder;
        listed_with_hidden = with_hidden;
        listed_generation = listing.generation;
        photos->set_photos(std::move(paths));
    }
    // The frames and the live flags move from the previous current tile to the new one.
    update_row(std::exchange(shown_current, current));
    update_row(current);
    scroll_to_photo(current);
    // Scrolling above may have queued a refresh. This one clears refresh_pending, so the queued
    // one then does nothing.
    refresh_visible_rows();
}

void thumbnail_strip_view::update_row(const QString& photo_path)
{
    const int row = photos->row_of(photo_path);
    if (row >= 0)
        update(photos->index(row));
}

void thumbnail_strip_view::scroll_to_photo(const QString& photo_path)
{
    const int row = photos->row_of(photo_path);
    if (row < 0)
        return;
    const QRect tile = visualRect(photos->index(row));
    const int margin = 50;
    QScrollBar* bar = horizontalScrollBar();
    const int width = viewport()->width();
    // Keeps 50 pixels of the neighbours in sight. In a viewport 800 wide, a tile ending at 780
    // moves the bar by 780 + 50 - 800 + 1 = 31; one starting at 20 moves it back by 30. The bar
    // limits the value to its range.
    if (tile.right() + margin >= width)
        bar->setValue(bar->value() + tile.right() + margin - width + 1);
    if (tile.left() - margin < 0)
        bar->setValue(bar->value() + tile.left() - margin);
}

std::pair<int, int> thumbnail_strip_view::visible_rows() const
{
    const int count = photos->rowCount();
    // Both ends are inclusive, so a last row below the first makes the callers' loop run zero
    // times.
    if (count == 0)
        return {0, -1};
    const int tile = thumbnail_delegate::tile_width;
    const int offset = horizontalScrollBar()->value();
    const int first = std::max(0, offset / tile);
    // The last visible pixel is offset + width - 1: at offset 0 and width 170 that is 169 / 85 =
    // row 1, where 170 would wrongly add row 2.
    const int last = std::min(count - 1, (offset + std::max(0, viewport()->width() - 1)) / tile);
    return {first, last};
}

void thumbnail_strip_view::refresh_visible_rows()
{
    refresh_visible_rows(looks_waited_for ? show_quiet : std::chrono::milliseconds(0));
}

void thumbnail_strip_view::refresh_visible_rows(std::chrono::milliseconds quiet)
{
    refresh_pending = false;
    const auto [first, last] = visible_rows();
    std::vector<QString> photo_paths;
    std::vector<QString> side_file_paths;
    for (int row = first; row <= last; ++row)
    {
        // The two lists grow together, so an answer's index into the side files also names its
        // photo.
        photo_paths.push_back(photos->row(row).photo_path);
        side_file_paths.push_back(brush_side_file(photo_paths.back()));
    }
    // The tiles may have moved by the time a slow drive answers: each is
    // found by its photo.
    side_files.refresh(
        side_file_paths, this,
        [this, photo_paths](std::size_t index, const side_file_summary& summary) {
            // A photo no longer in the strip gives row -1, which set_side_state ignores.
            photos->set_side_state(photos->row_of(photo_paths[index]), summary);
        },
        quiet);
}

void thumbnail_strip_view::refresh_visible_rows_later()
{
    // Many scroll steps in one turn of the event loop share a single refresh.
    if (refresh_pending)
        return;
    refresh_pending = true;
    // A scroll or a resize (the window's showing among them) asked for it,
    // no work that shows its result: the answers show once they come.
    QTimer::singleShot(0, this, [this] {
        // A direct refresh since then has cleared the flag and done the work. The timer is bound
        // to the view, so it does not fire once the view is destroyed.
        if (refresh_pending)
            refresh_visible_rows(std::chrono::milliseconds(0));
    });
}

void thumbnail_strip_view::repaint_tiles()
{
    // Tiles are painted on the viewport, not on the view itself; this schedules a repaint and
    // reads no side file.
    viewport()->update();
}

void thumbnail_strip_view::resizeEvent(QResizeEvent* event)
{
    // The base goes first, so that the refresh sees the new geometry.
    QListView::resizeEvent(event);
    refresh_visible_rows_later();
}

void thumbnail_strip_view::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    refresh_visible_rows_later();
}
}  // namespace vel
