// Whether a JPEG or PNG holds its whole picture, cut at every kind of place
// a paused copy may stop, and whole in the layouts cameras and programs
// write (progressive scans, bytes after the end marker).
#include "src/document/picture_completeness.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
QImage noisy_picture()
{
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 53) % 256));
    return image;
}

QByteArray encoded(const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(noisy_picture());
    return bytes;
}

TEST(PictureCompleteness, WholePicturesPassAndCutOnesAreFound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct row
    {
        const char* name;
        QByteArray whole;
    };
    const row rows[] = {
        {"a.jpg", encoded("JPG")},
        {"progressive.jpg", encoded("JPG", true)},
        {"a.png", encoded("PNG")},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_GT(r.whole.size(), 200);
        const QString path = folder.filePath(r.name);
        const auto cut_at = [&](const QByteArray& bytes) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            return vel::picture_cut_short(path);
        };
        EXPECT_FALSE(cut_at(r.whole));
        EXPECT_FALSE(cut_at(r.whole + QByteArray(300, '\0'))) << "bytes after the end are no cut";
        for (const int kept : {r.whole.size() / 10, r.whole.size() / 2, r.whole.size() - 3, r.whole.size() - 1})
            EXPECT_TRUE(cut_at(r.whole.left(kept))) << kept << " of " << r.whole.size();
    }
    // Another format is not judged here, nor is a missing file.
    EXPECT_FALSE(vel::picture_cut_short(folder.filePath("missing.jpg")));
    QFile other(folder.filePath("a.bmp"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(encoded("BMP").left(100));
    other.close();
    EXPECT_FALSE(vel::picture_cut_short(folder.filePath("a.bmp")));
}
}  // namespace
