// The AI mask in the photo's current rotation, as the ramp into the working
// mask reads it. A photo without an AI mask reads zeros of the photo's size:
// those are held as their size alone, not as a plane of the photo's size.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <QSize>

#include "src/pipeline/pipeline_types.h"
#include "toolkit/image/pixel.h"

namespace vel
{
class turned_ai_mask
{
public:
    // The turned pixels of an AI mask (an empty plane: none, of no size).
    // A copy keeps the block held when the pixel count is the same.
    turned_ai_mask& operator=(const plane& turned)
    {
        values = turned;
        forget_zeros();
        return *this;
    }
    turned_ai_mask& operator=(plane&& turned)
    {
        values = std::move(turned);
        forget_zeros();
        return *this;
    }
    // No AI mask: zeros of size, with no plane held for them.
    void set_zeros(QSize size);

    // What it stands for, the plane's or the zeros'; 0 x 0 for none.
    QSize size() const { return values.empty() ? zeros : values.size(); }
    int width() const { return size().width(); }
    int height() const { return size().height(); }
    bool empty() const { return size().isEmpty(); }
    // Zeros held as their size: no pixels of their own.
    bool holds_zeros() const { return values.empty() && !zeros.isEmpty(); }

    // The pixels for the ramp: the plane's, or for the zeros one row of zeros
    // that every row reads (a pitch of 0); the null view for none.
    zev::image_access_w8 access() const;
    // The bytes held for the pixels (for the zeros, their one row).
    int64_t size_in_bytes() const { return values.empty() ? int64_t(zero_row.size()) : values.size_in_bytes(); }

    plane values;  // empty: the zeros below, or none

private:
    void forget_zeros()
    {
        zeros = QSize(0, 0);
        zero_row = std::vector<unsigned char>();
    }

    QSize zeros{0, 0};
    std::vector<unsigned char> zero_row;
};
}  // namespace vel
