// The pixels a nearest-neighbour scaling by Qt reads, so that a picture can be
// computed at those pixels alone and still give the bytes of the whole picture
// scaled down.
#pragma once

#include <vector>

#include <QImage>
#include <QSize>

namespace zev
{
// The source column of each target column and the source row of each target
// row, both in source order.
struct sample_grid
{
    std::vector<int> columns;
    std::vector<int> rows;

    QSize size() const { return QSize(static_cast<int>(columns.size()), static_cast<int>(rows.size())); }
};

// Where QImage::scaled(to, Qt::IgnoreAspectRatio, Qt::FastTransformation) reads
// an image of size from. Asked of Qt itself (it maps columns and rows each on
// their own), so the grid follows its rounding; empty for an empty size or one
// of more than 2^24 pixels a side.
sample_grid qt_fast_scale_samples(QSize from, QSize to);

// What that scaling makes of an ARGB32 image of size from whose pixels at the
// grid are gathered (an image of the target's size): Qt's scaling passes
// translucent colours through its own arithmetic, which this repeats pixel
// for pixel, and leaves an image of the target's size as it is.
QImage qt_fast_scaled_from_samples(const QImage& gathered, QSize from);
}  // namespace zev
