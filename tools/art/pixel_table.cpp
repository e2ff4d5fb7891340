#include "pixel_table.h"

#include <cstdio>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QTextStream>

namespace art
{
namespace
{
// The program maps each image's rows as they lie in the file: an image
// starting on a cache line keeps every 32-bit row aligned, as QImage needs.
constexpr int alignment = 64;

// The images style sheets name are all smaller than this; the film strips
// of the faders and dials and the colour cone are larger and are painted
// from their images, never as pixmaps loaded by file name.
constexpr qsizetype largest_sheet_image_bytes = 512 * 1024;

struct entry
{
    QString path;
    qint64 offset;
    QImage image;
    // Where the pixels a pixmap of the image holds start (0: none kept).
    qint64 pixmap_offset = 0;
    QImage::Format pixmap_format = QImage::Format_Invalid;
};

// The image as Qt turns it into a pixmap on a display of 24 or 32 bits:
// opaque 32-bit pixels when no pixel is see-through, premultiplied ones
// otherwise.
QImage as_pixmap_holds_it(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
    {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// Appends the image's rows on the next aligned offset, which it returns.
qint64 append_aligned(QByteArray& pixels, const QImage& image)
{
    pixels.append(QByteArray((alignment - pixels.size() % alignment) % alignment, '\0'));
    const qint64 offset = pixels.size();
    pixels.append(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
    return offset;
}

// Every image of the file, read as the program reads its resources: a PNG's
// one image, an icon's every size.
std::vector<QImage> decoded(const QString& file, bool icon)
{
    std::vector<QImage> images;
    QImageReader reader(file, icon ? "ICO" : "PNG");
    for (;;)
    {
        const QImage image = reader.read();
        if (!image.isNull())
            images.push_back(image);
        if (image.isNull() || !reader.jumpToNextImage())
            break;
    }
    return images;
}

bool plain_name(const QString& path)
{
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return false;
    return true;
}

bool commit(QSaveFile& file, const QByteArray& bytes)
{
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
}  // namespace

bool write_pixel_table(const QDir& folder, const QStringList& paths)
{
    std::vector<entry> entries;
    QByteArray pixels;
    for (const QString& path : paths)
    {
        const bool icon = path.endsWith(QLatin1String(".ico"));
        const std::vector<QImage> images = decoded(folder.filePath(path), icon);
        if (images.empty() || !plain_name(path))
        {
            std::fprintf(stderr, "make_art: %s does not decode\n", qPrintable(path));
            return false;
        }
        for (const QImage& image : images)
        {
            // A palette or a depth below a byte would need more than the rows.
            if (image.colorCount() != 0 || image.depth() < 8)
            {
                std::fprintf(stderr, "make_art: %s decodes with a palette\n", qPrintable(path));
                return false;
            }
            entries.push_back({path, append_aligned(pixels, image), image});
            // A sheet's image becomes a pixmap: its pixels are kept as the
            // pixmap holds them too, so that making it converts nothing.
            if (!icon && image.sizeInBytes() <= largest_sheet_image_bytes)
            {
                const QImage held = as_pixmap_holds_it(image);
                entries.back().pixmap_offset = append_aligned(pixels, held);
                entries.back().pixmap_format = held.format();
            }
        }
    }

    const QString pixels_path = folder.absoluteFilePath(QStringLiteral("pixels.bin"));
    QSaveFile pixels_file(pixels_path);
    if (!commit(pixels_file, pixels) || !plain_name(pixels_path))
    {
        std::fprintf(stderr, "make_art: cannot write %s\n", qPrintable(pixels_path));
        return false;
    }

    QByteArray source;
    QTextStream out(&source);
    // The digest changes the source whenever the pixels change: a compiler
    // cache keyed on the source alone would otherwise keep stale pixels.
    const QByteArray digest = QCryptographicHash::hash(pixels, QCryptographicHash::Sha256).toHex();
    out << "// Made by make_art: the art's pixels (built_in_art.h).\n"
        << "#include \"toolkit/widgets/built_in_art.h\"\n\n"
        << "__asm__(\".section .rodata.zev_built_in_art,\\\"a\\\",@progbits\\n\"\n"
        << "        \".balign " << alignment << "\\n\"\n"
        << "        \".globl zev_built_in_art_pixels\\n\"\n"
        << "        \".hidden zev_built_in_art_pixels\\n\"\n"
        << "        \"zev_built_in_art_pixels:\\n\"\n"
        << "        \".incbin \\\"" << pixels_path << "\\\"\\n\"\n"
        << "        \"# sha256 " << digest << "\\n\"\n"
        << "        \".previous\\n\");\n\n"
        << "extern \"C\" const unsigned char zev_built_in_art_pixels[];\n\n"
        << "namespace zev\n{\n"
        << "const built_in_art_image built_in_art_images[] = {\n";
    for (const entry& row : entries)
        out << "    {\"" << ":/" << row.path << "\", " << row.offset << ", " << row.image.width() << ", "
            << row.image.height() << ", " << row.image.bytesPerLine() << ", " << int(row.image.format()) << ", "
            << row.pixmap_offset << ", " << int(row.pixmap_format) << "},\n";
    out << "};\n"
        << "const std::size_t built_in_art_image_count = " << entries.size() << ";\n\n"
        << "const unsigned char* built_in_art_pixels()\n{\n    return zev_built_in_art_pixels;\n}\n"
        << "}  // namespace zev\n";
    out.flush();
    QSaveFile source_file(folder.filePath(QStringLiteral("pixels.cpp")));
    if (!commit(source_file, source))
    {
        std::fprintf(stderr, "make_art: cannot write pixels.cpp\n");
        return false;
    }
    return true;
}
}  // namespace art
