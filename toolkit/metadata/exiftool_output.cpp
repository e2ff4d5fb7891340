/*
 * Cuts ExifTool's output stream into answers and turns an answer into a tag map. Appended bytes
 * gather until take_answer finds a whole marker line; a remembered position spares repeated calls
 * a rescan. The parsing functions share no state with the buffer.
 */
#include "toolkit/metadata/exiftool_output.h"

#include <QString>
#include <QStringList>

namespace zev
{
namespace
{
// Length of the line end at position, or 0 when it is not complete (or not
// a line end at all; then -1).
int line_end_at(const QByteArray& bytes, int position)
{
    if (position >= bytes.size())
        return 0;
    if (bytes[position] == '\n')
        return 1;
    if (bytes[position] != '\r')
        return -1;
    // A carriage return as the last byte may be half of a line end, so more bytes must decide.
    if (position + 1 >= bytes.size())
        return 0;
    return bytes[position + 1] == '\n' ? 2 : -1;
}
}  // namespace

std::optional<QByteArray> exiftool_output_buffer::take_answer(const QByteArray& marker)
{
    if (marker != searched_marker)
    {
        // Bytes passed over for the old marker may hold the new one.
        searched_marker = marker;
        searched = 0;
    }
    int from = searched;
    while (true)
    {
        const int position = buffer.indexOf(marker, from);
        // With 20 bytes held and a 9-byte marker, the next search starts at 12: a marker there
        // needs 21.
        if (position < 0)
        {
            // The tail may be the start of a marker still arriving.
            searched = std::max(searched, int(buffer.size()) - int(marker.size()) + 1);
            searched = std::max(searched, 0);
            return std::nullopt;
        }
        if (position > 0 && buffer[position - 1] != '\n')
        {
            from = position + 1;
            searched = from;
            continue;
        }
        const int end = line_end_at(buffer, position + marker.size());
        if (end == 0)
        {
            // Staying on the marker lets the next call find it again.
            searched = position;
            return std::nullopt;
        }
        if (end < 0)
        {
            from = position + 1;
            searched = from;
            continue;
        }
        QByteArray answer = buffer.left(position);
        buffer.remove(0, position + marker.size() + end);
        // The removal shifted the remaining bytes to the front, so old positions no longer hold.
        searched = 0;
        return answer;
    }
}

void exiftool_output_buffer::clear()
{
    buffer.clear();
    searched = 0;
}

QString exiftool_output_text(const QByteArray& output)
{
    const int end = output.indexOf('\0');
    return QString::fromUtf8(end < 0 ? output : output.left(end));
}

exif_tag_map parse_exiftool_tag_lines(const QByteArray& output)
{
    exif_tag_map tags;
    const QStringList lines = exiftool_output_text(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
    {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // In "-Title=a=b" equals is 6, giving "Title" and "a=b"; trimming also drops a trailing
        // carriage return.
        tags[line.left(equals).mid(1).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return tags;
}
}  // namespace zev
