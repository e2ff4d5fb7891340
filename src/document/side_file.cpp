#include "src/document/side_file.h"

#include <cstdint>

#include <QDebug>

#include "toolkit/core/path_stem.h"
#include "toolkit/core/png_chunks.h"
#include "toolkit/core/text.h"
#include "toolkit/image/picture_header.h"

namespace vel
{
namespace
{
const QString side_file_suffix = QStringLiteral(".brush");

// The marks are compared exactly: the writer spells them in upper case, and
// "656e64" is no end mark.
bool matches_at(const std::string& text, std::size_t position, const char* token)
{
    return position <= text.size() && text.compare(position, std::char_traits<char>::length(token), token) == 0;
}
}  // namespace

QString brush_side_file(const QString& photo_path)
{
    if (photo_path.isEmpty())
        return QString();
    return thumbnail_key(photo_path) + side_file_suffix;
}

QString thumbnail_key_of_side_file(const QString& side_file)
{
    if (side_file.endsWith(side_file_suffix))
        return side_file.left(side_file.size() - side_file_suffix.size());
    return zev::path_without_extension(side_file);
}

std::optional<std::string> locate_brush_payload(const std::string& description)
{
    static const char signature[] = "0142";
    static const char end_token[] = "656E64";
    constexpr std::size_t end_length = sizeof(end_token) - 1;

    std::size_t start = std::string::npos;
    for (std::size_t i = 0; i + 4 <= description.size(); ++i)
        if (matches_at(description, i, signature))
        {
            start = i;
            break;
        }
    if (start == std::string::npos || description.size() < start + end_length)
        return std::nullopt;

    // The last token at an even distance from the signature: the real end
    // token closes the record, earlier ones may lie inside the preview.
    std::size_t position = start + ((description.size() - end_length - start) & ~std::size_t(1));
    for (;;)
    {
        if (matches_at(description, position, end_token))
            return description.substr(start, position + end_length - start);
        if (position < start + 2)
            return std::nullopt;
        position -= 2;
    }
}

std::optional<zev::packet> parse_brush_record(const std::string& description)
{
    const std::optional<std::string> payload = locate_brush_payload(description);
    if (!payload)
        return std::nullopt;
    return zev::packet(zev::from_hex(*payload));
}

QImage read_record_preview(const QByteArray& png, const QString& source)
{
    if (png.isEmpty())
        return QImage();
    // The size from the PNG's header bytes alone, read here without any
    // image reader: only a PNG no larger than the previews this program
    // writes reaches the decoder, and only its pixel chunks.
    uint32_t width = 0;
    uint32_t height = 0;
    if (!zev::png_header_size(png, width, height))
    {
        qWarning().noquote() << QStringLiteral("The preview in %1 is not a PNG; it is skipped.").arg(source);
        return QImage();
    }
    if (width == 0 || height == 0 || width > uint32_t(max_preview_size.width()) ||
        height > uint32_t(max_preview_size.height()))
    {
        qWarning().noquote() << QStringLiteral("The preview in %1 (%2 x %3 pixels) is larger than a preview this "
                                               "program writes (%4 x %5); it is skipped.")
                                    .arg(source, QString::number(width), QString::number(height),
                                         QString::number(max_preview_size.width()),
                                         QString::number(max_preview_size.height()));
        return QImage();
    }
    QString refusal;
    const std::optional<zev::png_pixel_stream> pixels = zev::png_pixels_only(png, refusal);
    if (!pixels)
    {
        qWarning().noquote() << QStringLiteral("The preview in %1 is skipped: %2").arg(source, refusal);
        return QImage();
    }
    return zev::read_qimage(pixels->bytes, source);
}
}  // namespace vel
