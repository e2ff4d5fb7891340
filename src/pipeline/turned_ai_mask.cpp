/*
 * Holds the mask in one of three forms: another owner's plane, an own plane, or one row of zeros.
 * Both setters drop the other forms, and access() tries them in that order.
 */
#include "src/pipeline/turned_ai_mask.h"

namespace vel
{
void turned_ai_mask::set_zeros(QSize size)
{
    values = plane();
    unturned = nullptr;
    zeros = size.isEmpty() ? QSize(0, 0) : size;
    // One row serves any height: zeros of 4000 x 3000 hold 4000 bytes.
    zero_row.assign(std::size_t(zeros.width()), 0);
}

void turned_ai_mask::read_unturned(const plane& ai_mask)
{
    values = plane();
    forget_zeros();
    // Set last, because forget_zeros() clears this pointer; ai_mask must outlive the reads made
    // through it.
    unturned = &ai_mask;
}

zev::image_access_w8 turned_ai_mask::access() const
{
    if (unturned != nullptr)
    {
        if (unturned->empty())
            return {};
        return {reinterpret_cast<zev::pixel_w*>(const_cast<unsigned char*>(unturned->scan_line(0))),
                unturned->width(), unturned->height(), unturned->pitch()};
    }
    if (!values.empty())
        return {reinterpret_cast<zev::pixel_w*>(const_cast<unsigned char*>(values.scan_line(0))), values.width(),
                values.height(), values.pitch()};
    if (zero_row.empty())
        return {};
    // Read only: the ramp never writes its source.
    return {reinterpret_cast<zev::pixel_w*>(const_cast<unsigned char*>(zero_row.data())), zeros.width(),
            zeros.height(), 0};
}
}  // namespace vel
