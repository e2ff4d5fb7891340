// A picture computed only at the pixels a Qt nearest-neighbour scaling reads
// must scale to the same bytes as the whole picture.
#include <cstdint>
#include <random>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "toolkit/image/sample_grid.h"

namespace
{
// Takes one 32-bit draw per pixel, alpha included. The generator comes in by reference, so
// successive pictures continue one sequence and the order of the cases decides their content.
QImage random_picture(QSize size, std::mt19937& random)
{
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = random();
    }
    return picture;
}

// Builds the reduced picture: pixel (x, y) comes from column columns[x] of row rows[y]. The list
// entries are used as raw indices, and the picture has to hold 32 bits per pixel.
QImage gathered_at(const QImage& picture, const zev::sample_grid& grid)
{
    QImage gathered(grid.size(), QImage::Format_ARGB32);
    for (int y = 0; y < gathered.height(); ++y)
        for (int x = 0; x < gathered.width(); ++x)
            reinterpret_cast<uint32_t*>(gathered.scanLine(y))[x] =
                reinterpret_cast<const uint32_t*>(picture.constScanLine(grid.rows[y]))[grid.columns[x]];
    return gathered;
}

TEST(SampleGrid, GatheredPixelsScaleToTheBytesOfTheWholePicture)
{
    // Shrinking by whole and odd factors, along one axis only, to one pixel,
    // a picture narrower than its target, and sizes of a camera.
    const struct
    {
        QSize from;
        QSize to;
    } cases[] = {{{1800, 1200}, {75, 50}}, {{1200, 1800}, {33, 50}}, {{1001, 999}, {75, 50}},
                 {{75, 50}, {75, 50}},     {{300, 50}, {75, 50}},    {{7, 3}, {75, 50}},
                 {{1, 1}, {1, 1}},         {{5000, 1}, {75, 1}},     {{1862, 553}, {42, 34}},
                 {{15, 1290}, {7, 18}},    {{847, 107}, {1, 1}}};
    std::mt19937 random(65);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x"
                                        << c.to.height());
        const QImage picture = random_picture(c.from, random);
        const zev::sample_grid grid = zev::qt_fast_scale_samples(c.from, c.to);
        ASSERT_EQ(grid.size(), c.to);
        // These checks have to stop the test before gathered_at runs, since an entry out of range
        // would read outside the picture. Entries may repeat: 7 source columns serve 75 target
        // columns in the 7 x 3 case.
        for (int column : grid.columns)
            ASSERT_TRUE(column >= 0 && column < c.from.width());
        for (int row : grid.rows)
            ASSERT_TRUE(row >= 0 && row < c.from.height());

        const QImage whole = picture.scaled(c.to, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QImage from_samples = zev::qt_fast_scaled_from_samples(gathered_at(picture, grid), c.from);
        // Both sides are brought to one format first, so the comparison does not depend on the
        // format in which each road returns its picture.
        EXPECT_EQ(from_samples.convertToFormat(QImage::Format_ARGB32), whole.convertToFormat(QImage::Format_ARGB32));

        // And drawn as a preview is drawn: onto a transparent picture.
        QImage drawn_whole(75, 50, QImage::Format_ARGB32), drawn_samples(75, 50, QImage::Format_ARGB32);
        // A QImage built from a size has undefined content, and drawing half-transparent pixels
        // blends with what is there, so both targets are cleared first.
        drawn_whole.fill(Qt::transparent);
        drawn_samples.fill(Qt::transparent);
        // The temporary painter is destroyed at the end of the statement, which finishes the
        // drawing before the pictures are compared.
        QPainter(&drawn_whole).drawImage(QPoint(0, 0), whole);
        QPainter(&drawn_samples).drawImage(QPoint(0, 0), from_samples);
        EXPECT_EQ(drawn_samples, drawn_whole);
    }
}

TEST(SampleGrid, EmptySizesGiveNoGrid)
{
    // The third pair is not empty: a source 1 << 25 = 33554432 pixels wide is refused in the same
    // way, with a grid of size 0 x 0.
    for (const auto& sizes : {std::pair{QSize(0, 10), QSize(5, 5)}, std::pair{QSize(10, 10), QSize(0, 5)},
                              std::pair{QSize(1 << 25, 1), QSize(5, 1)}})
        EXPECT_EQ(zev::qt_fast_scale_samples(sizes.first, sizes.second).size(), QSize(0, 0));
    EXPECT_TRUE(zev::qt_fast_scaled_from_samples(QImage(), QSize(4, 4)).isNull());
}
}  // namespace
