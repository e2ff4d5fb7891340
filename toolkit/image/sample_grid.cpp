#include "toolkit/image/sample_grid.h"

#include <cstdint>

namespace zev
{
namespace
{
constexpr int index_limit = 1 << 24;

// Each source position's index in the colour of an opaque pixel (which any
// scaling copies unchanged), scaled along one axis to count positions.
std::vector<int> scaled_indices(int from, int to, bool along_columns)
{
    const QSize source = along_columns ? QSize(from, 1) : QSize(1, from);
    QImage index(source, QImage::Format_ARGB32);
    if (index.isNull())
        return {};
    for (int i = 0; i < from; ++i)
        index.setPixel(along_columns ? i : 0, along_columns ? 0 : i, 0xff000000u | static_cast<uint32_t>(i));
    const QImage scaled = index.scaled(along_columns ? QSize(to, 1) : QSize(1, to), Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    if (scaled.size() != (along_columns ? QSize(to, 1) : QSize(1, to)))
        return {};
    std::vector<int> positions(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i)
        positions[i] = static_cast<int>(scaled.pixel(along_columns ? i : 0, along_columns ? 0 : i) & 0xffffffu);
    return positions;
}
}  // namespace

sample_grid qt_fast_scale_samples(QSize from, QSize to)
{
    if (from.isEmpty() || to.isEmpty() || from.width() > index_limit || from.height() > index_limit)
        return {};
    sample_grid grid{scaled_indices(from.width(), to.width(), true),
                     scaled_indices(from.height(), to.height(), false)};
    if (grid.columns.empty() || grid.rows.empty())
        return {};
    return grid;
}

QImage qt_fast_scaled_from_samples(const QImage& gathered, QSize from)
{
    if (gathered.isNull())
        return {};
    if (gathered.size() == from)
        return gathered;
    // Each pixel twice in each direction: halving that picks one of four
    // equal pixels, so only the colour arithmetic is left to Qt.
    const QImage source = gathered.convertToFormat(QImage::Format_ARGB32);
    QImage doubled(source.width() * 2, source.height() * 2, QImage::Format_ARGB32);
    if (doubled.isNull())
        return {};
    for (int y = 0; y < doubled.height(); ++y)
    {
        const auto* from = reinterpret_cast<const uint32_t*>(source.constScanLine(y / 2));
        auto* to = reinterpret_cast<uint32_t*>(doubled.scanLine(y));
        for (int x = 0; x < doubled.width(); ++x)
            to[x] = from[x / 2];
    }
    return doubled.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
}  // namespace zev
