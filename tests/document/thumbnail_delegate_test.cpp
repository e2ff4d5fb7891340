// The strip's tile painter, fed by a source made in the test: what it paints
// for each state of a tile is the behaviour.
#include "src/document/thumbnail_delegate.h"

#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include "src/document/thumbnail_source.h"

namespace
{
const QRgb ground = qRgb(60, 60, 60);
const QRgb ink = qRgb(250, 250, 250);
const QRgb red = qRgb(192, 0, 0);
const QRgb green = qRgb(0, 192, 0);
const QRgb yellow = qRgb(192, 192, 0);
const QRgb frame = qRgb(198, 213, 210);
const QRgb blue = qRgb(0, 0, 255);

class fake_tiles : public vel::thumbnail_source
{
public:
    int tile_count() const override { return int(rows.size()); }
    vel::thumbnail_tile tile(int row) const override { return rows.at(std::size_t(row)); }
    QBrush preview_backdrop() const override { return backdrop; }
    bool shows_shadows() const override { return shadows; }

    std::vector<vel::thumbnail_tile> rows;
    QBrush backdrop = QBrush(QColor(255, 255, 255));
    bool shadows = false;
};

// The tile of the source's first row as the delegate paints it into a cell
// of the tile's size over a dark ground.
QImage painted(const fake_tiles& source)
{
    vel::thumbnail_delegate delegate(source);
    QStandardItemModel model(source.tile_count(), 1);
    QImage cell(vel::thumbnail_delegate::tile_width, vel::thumbnail_delegate::tile_height, QImage::Format_RGB32);
    cell.fill(ground);
    QPainter painter(&cell);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, model.index(0, 0)));
    option.font = QFont();
    option.palette.setColor(QPalette::WindowText, QColor(ink));
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    return cell;
}

fake_tiles one_tile(const vel::thumbnail_tile& tile)
{
    fake_tiles source;
    source.rows = {tile};
    return source;
}

vel::thumbnail_tile known(bool mask, bool shadow)
{
    vel::thumbnail_tile tile;
    tile.name = QStringLiteral("a");
    tile.flags_known = true;
    tile.ai_mask = mask;
    tile.ai_shadow = shadow;
    return tile;
}

// Whether any pixel of the rectangle differs from the ground.
bool inked(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != ground)
                return true;
    return false;
}

// The dot at (5, 25), 10 pixels wide: its left half tells the AI mask, its
// right half the shadow when shadows are shown.
TEST(ThumbnailDelegate, DotsTellTheFlagsOfTheTile)
{
    struct row
    {
        const char* what;
        vel::thumbnail_tile tile;
        bool shadows;
        QRgb left;
        QRgb right;
    };
    vel::thumbnail_tile running = known(false, false);
    running.mask_running = true;
    vel::thumbnail_tile unknown = known(true, true);
    unknown.flags_known = false;
    const std::vector<row> rows = {
        {"no AI mask", known(false, false), false, red, red},
        {"an AI mask, shadows not made", known(true, false), false, green, green},
        {"the shadow flag unshown", known(false, true), false, red, red},
        {"an AI mask without shadow", known(true, false), true, green, red},
        {"a shadow without AI mask", known(false, true), true, red, green},
        {"both", known(true, true), true, green, green},
        {"a running request", running, true, yellow, yellow},
        {"a running request, shadows not made", running, false, yellow, yellow},
        {"flags not yet read", unknown, true, ground, ground},
    };
    for (const row& r : rows)
    {
        fake_tiles source = one_tile(r.tile);
        source.shadows = r.shadows;
        const QImage cell = painted(source);
        EXPECT_EQ(cell.pixel(8, 30), r.left) << r.what;
        EXPECT_EQ(cell.pixel(12, 30), r.right) << r.what;
    }
}

TEST(ThumbnailDelegate, TheCurrentPhotosTileIsFramed)
{
    vel::thumbnail_tile tile = known(false, false);
    const QImage plain = painted(one_tile(tile));
    tile.current = true;
    const QImage current = painted(one_tile(tile));
    for (const QPoint& edge : {QPoint(0, 40), QPoint(84, 40), QPoint(40, 0), QPoint(40, 75)})
    {
        EXPECT_EQ(current.pixel(edge), frame) << edge.x() << "," << edge.y();
        EXPECT_EQ(plain.pixel(edge), ground) << edge.x() << "," << edge.y();
    }
    // Inside the frame the two tiles are alike.
    EXPECT_TRUE(current.copy(3, 3, 79, 70) == plain.copy(3, 3, 79, 70));
}

// The preview is fitted into 75 x 50 below the name, over the backdrop the
// source gives.
TEST(ThumbnailDelegate, PreviewIsFittedOverTheBackdrop)
{
    QImage wide(75, 25, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    wide.setPixel(0, 0, blue);
    wide.setPixel(74, 24, blue);
    QImage tall(20, 40, QImage::Format_RGB32);
    tall.fill(blue);
    struct row
    {
        const char* what;
        QImage preview;
        QBrush backdrop;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const std::vector<row> rows = {
        // A box of 75 x 25 at (5, 35): its corners the preview's, its inside the backdrop.
        {"wide over white", wide, QBrush(QColor(255, 255, 255)),
         {{{5, 35}, blue}, {{79, 59}, blue}, {{40, 45}, qRgb(255, 255, 255)}, {{4, 45}, ground}, {{40, 34}, ground}}},
        {"wide over black", wide, QBrush(QColor(0, 0, 0)), {{{40, 45}, qRgb(0, 0, 0)}, {{80, 45}, ground}}},
        // Half as wide as high: 25 x 50 at (30, 23).
        {"tall", tall, QBrush(QColor(255, 255, 255)),
         {{{30, 23}, blue}, {{54, 72}, blue}, {{29, 50}, ground}, {{55, 50}, ground}}},
    };
    for (const row& r : rows)
    {
        vel::thumbnail_tile tile;
        tile.name = QStringLiteral("a");
        tile.preview = r.preview;
        fake_tiles source = one_tile(tile);
        source.backdrop = r.backdrop;
        const QImage cell = painted(source);
        for (const auto& [where, colour] : r.pixels)
            EXPECT_EQ(cell.pixel(where), colour) << r.what << " at " << where.x() << "," << where.y();
    }
}

// An empty preview leaves the tile to its name and frame: no dots, nothing
// painted for the preview.
TEST(ThumbnailDelegate, AnEmptyPreviewLeavesNameAndFrameAlone)
{
    vel::thumbnail_tile tile = known(true, true);
    tile.current = true;
    tile.preview = QImage();
    fake_tiles source = one_tile(tile);
    source.shadows = true;
    const QImage empty = painted(source);
    tile.flags_known = false;
    tile.preview.reset();
    EXPECT_TRUE(empty == painted(one_tile(tile))) << "the tile shows more than an unread one";
    EXPECT_EQ(empty.pixel(0, 40), frame);
    EXPECT_EQ(empty.pixel(8, 30), ground);
}

// The name is centred in the 75 x 20 place at the top; a name wider than
// its place is aligned right, whole, so that its end shows and its start is
// cut off (nothing of it is left out in the middle).
TEST(ThumbnailDelegate, TheNameIsCentredOrShowsItsEnd)
{
    vel::thumbnail_tile tile;
    tile.name = QStringLiteral("ab");
    const QImage short_name = painted(one_tile(tile));
    EXPECT_TRUE(inked(short_name, QRect(30, 2, 25, 20)));
    EXPECT_FALSE(inked(short_name, QRect(5, 2, 20, 20)));
    EXPECT_FALSE(inked(short_name, QRect(60, 2, 20, 20)));
    EXPECT_FALSE(inked(short_name, QRect(0, 23, 85, 53)));

    tile.name = QStringLiteral("a name far wider than the place it has");
    const QImage long_name = painted(one_tile(tile));
    EXPECT_TRUE(inked(long_name, QRect(70, 2, 10, 20)));
    // Cut at its place: nothing left of it or below it.
    EXPECT_FALSE(inked(long_name, QRect(0, 0, 5, 76)));
    EXPECT_FALSE(inked(long_name, QRect(0, 23, 85, 53)));

    // Exactly the whole name drawn aligned right in its place and cut there.
    const auto name_alone = [](const QString& text, Qt::Alignment alignment) {
        QImage cell(vel::thumbnail_delegate::tile_width, vel::thumbnail_delegate::tile_height, QImage::Format_RGB32);
        cell.fill(ground);
        QPainter painter(&cell);
        painter.setFont(QFont());
        painter.setPen(QColor(ink));
        const QRect place(5, 2, 75, 20);
        painter.setClipRect(place);
        painter.drawText(place, alignment | Qt::AlignVCenter, text);
        painter.end();
        return cell;
    };
    const QRect name_place(0, 0, vel::thumbnail_delegate::tile_width, 23);
    EXPECT_EQ(long_name.copy(name_place), name_alone(tile.name, Qt::AlignRight).copy(name_place));
    EXPECT_EQ(short_name.copy(name_place), name_alone("ab", Qt::AlignHCenter).copy(name_place));

    // Long names that differ only in their last letter are told apart; the
    // start of a long name is what is cut.
    const QString middle = QStringLiteral("_sticker_alpha_of_the_long_shoot_");
    const auto painted_name = [](const QString& text) {
        vel::thumbnail_tile named;
        named.name = text;
        return painted(one_tile(named));
    };
    EXPECT_NE(painted_name("M" + middle + "1"), painted_name("M" + middle + "7")) << "the end is cut";
    EXPECT_EQ(painted_name("M" + middle + "1"), painted_name("i" + middle + "1")) << "the start shows";
}

TEST(ThumbnailDelegate, RowsBeyondTheSourcePaintNothing)
{
    fake_tiles source;
    vel::thumbnail_delegate delegate(source);
    QStandardItemModel model(1, 1);
    QImage cell(85, 76, QImage::Format_RGB32);
    cell.fill(ground);
    QPainter painter(&cell);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 85, 76);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    EXPECT_FALSE(inked(cell, cell.rect()));
}
}  // namespace
