// The thumbnail strip below the views: one row of tiles, one per photo of the
// folder, painted by thumbnail_delegate. Its cost follows the tiles on
// screen: the folder is listed again only when it changed, the side files
// read are those of the tiles shown, and a change of the current photo
// repaints the two tiles concerned.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QListView>
#include <QString>

namespace vel
{
class side_file_summaries;
class thumbnail_delegate;
class thumbnail_model;
class thumbnail_source;

class thumbnail_strip_view : public QListView
{
    Q_OBJECT

public:
    // The tiles show what make_tiles gives for the strip's model; the side
    // files are read through side_files.
    using tile_source_maker = std::function<std::unique_ptr<thumbnail_source>(const thumbnail_model& model)>;
    thumbnail_strip_view(side_file_summaries& side_files, const tile_source_maker& make_tiles,
                         QWidget* parent = nullptr);
    ~thumbnail_strip_view() override;

    // Shows the photos of folder (files beginning with "." only with_hidden)
    // with current as the current photo: lists the folder when it or its
    // entries changed since the last listing, repaints the tiles of the
    // previous and the new current photo, and brings the current tile into
    // view with a margin of 50 pixels.
    void show_folder(const QString& folder, bool with_hidden, const QString& current);
    // Brings the tile of the photo into view with a margin of 50 pixels;
    // nothing when it has none.
    void scroll_to_photo(const QString& photo_path);
    // Reads the side files of the tiles on screen (unchanged files cost a
    // file status each) and repaints the tiles whose state changed; waits
    // for the reads up to quiet (see side_file_summaries::refresh), the
    // first form show_quiet unless looks_waited_for is off.
    void refresh_visible_rows();
    void refresh_visible_rows(std::chrono::milliseconds quiet);
    // Repaints the tiles on screen.
    void repaint_tiles();

    thumbnail_model& model_of_photos() { return *photos; }
    // The first and last row on screen; first > last when none is.
    std::pair<int, int> visible_rows() const;

    // Whether a refresh waits a moment (show_quiet) for the looks at the
    // side files, so that tiles whose drive answers at once show whole: off
    // while the window is built (nothing of the strip is on screen yet), whose
    // start does not wait for them.
    bool looks_waited_for = true;

    // A click on a tile asks for its photo.
    std::function<void(const QString& photo_path)> open_photo;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void refresh_visible_rows_later();
    void update_row(const QString& photo_path);

    side_file_summaries& side_files;
    thumbnail_model* photos;
    // What the tiles show, as the window knows it.
    std::unique_ptr<thumbnail_source> tiles;
    thumbnail_delegate* painter_of_tiles;
    // The listing shown: its folder, whether it holds hidden files, and the
    // generation of the kept listing it came from.
    QString listed_folder;
    bool listed_with_hidden = false;
    quint64 listed_generation = 0;
    QString shown_current;
    bool refresh_pending = false;
};
}  // namespace vel
