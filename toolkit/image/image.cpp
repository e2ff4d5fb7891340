/*
 * Creates, reads and replaces the QImage that copies of a holder share. Changes made through
 * qimage() show in all of them, while set redirects only the holder it is called on.
 */
#include "toolkit/image/image.h"

#include <cstring>
#include <utility>

#include "toolkit/image/out_of_memory.h"
#include "toolkit/image/picture_header.h"

namespace zev
{
image::image(const QSize& size, QImage::Format format) : held(std::make_shared<QImage>(size, format))
{
    if (!held->isNull())
    {
        // Cleared by the format's real size, not one 32-bit word per pixel.
        std::memset(held->bits(), 0, static_cast<std::size_t>(held->sizeInBytes()));
        return;
    }
    if (size.width() > 0 && size.height() > 0)
        show_out_of_memory_message(size);
}

image::image(const QString& path) : held(std::make_shared<QImage>(read_qimage(path)))
{
}

QImage& image::qimage()
{
    // Copies taken while the holder was still empty do not share the QImage made here.
    if (!held)
        held = std::make_shared<QImage>();
    return *held;
}

void image::set(QImage replacement)
{
    held = std::make_shared<QImage>(std::move(replacement));
}
}  // namespace zev
