// A shared holder of one QImage: copies of the holder share the one image.
// The simple kinds read image files through it.
#pragma once

#include <memory>

#include <QImage>
#include <QSize>
#include <QString>

namespace zev
{
class image
{
public:
    image() = default;
    // A new image of that size and format with every byte 0. A size with
    // pixels that cannot be allocated shows the out-of-memory report; a size
    // without pixels (0 x 5) is simply a null image.
    image(const QSize& size, QImage::Format format);
    // Read from the file, the format chosen by Qt from its contents; a file
    // that cannot be read gives a null image without a report, one whose
    // header claims too large a picture a null image and a line on
    // standard error (read_qimage).
    explicit image(const QString& path);

    // The held image; a holder that holds none first gets a null QImage.
    QImage& qimage();
    // Holds replacement instead, releasing this holder's share of the old one.
    void set(QImage replacement);

private:
    std::shared_ptr<QImage> held;
};
}  // namespace zev
