// The AI mask in the photo's current rotation, as the ramp into the working
// mask reads it. A photo without an AI mask reads zeros of the photo's size:
// those are held as their size alone, not as a plane of the photo's size. At
// rotation 0 the AI mask itself is read where it stands, with no copy: it is
// live then, reading the AI mask as it stands now, not as it was when set.
// It is not copied, so that no copy reads another owner's AI mask.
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
    turned_ai_mask() = default;
    turned_ai_mask(const turned_ai_mask&) = delete;
    turned_ai_mask& operator=(const turned_ai_mask&) = delete;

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
    // Unturned: the AI mask itself is read, live, whatever it holds at each
    // read until the turned mask is set again; the plane it was is released.
    void read_unturned(const plane& ai_mask);

    // What it stands for, the plane's or the zeros'; 0 x 0 for none.
    QSize size() const
    {
        if (unturned != nullptr)
            return unturned->size();
        return values.empty() ? zeros : values.size();
    }
    int width() const { return size().width(); }
    int height() const { return size().height(); }
    bool empty() const { return size().isEmpty(); }
    // Zeros held as their size: no pixels of their own.
    bool holds_zeros() const { return unturned == nullptr && values.empty() && !zeros.isEmpty(); }

    // The pixels for the ramp: the plane's, or for the zeros one row of zeros
    // that every row reads (a pitch of 0); the null view for none.
    zev::image_access_w8 access() const;
    // The bytes held for the pixels (for the zeros, their one row; none
    // for the AI mask read where it stands).
    int64_t size_in_bytes() const
    {
        if (unturned != nullptr)
            return 0;
        return values.empty() ? int64_t(zero_row.size()) : values.size_in_bytes();
    }

    plane values;  // empty: the AI mask unturned, the zeros below, or none

private:
    void forget_zeros()
    {
        unturned = nullptr;
        zeros = QSize(0, 0);
        zero_row = std::vector<unsigned char>();
    }

    const plane* unturned = nullptr;

    QSize zeros{0, 0};
    std::vector<unsigned char> zero_row;
};
}  // namespace vel
