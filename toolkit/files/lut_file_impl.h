// Helpers shared by the lookup-table file readers and writers.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"

namespace zev::lut_file
{
// The most bytes of one line a reader holds: far more than any line of a
// valid table (256 numbers of a lattice line), far less than a hostile file.
constexpr qint64 max_line_bytes = 64 * 1024;

// A table file opened for reading: the program's own (":/...") here, a
// user's by a child (file_read_aside), so that a drive that stops answering
// holds that child, never a thread of this program nor a descriptor whose
// close would wait for the drive; null when it cannot be opened.
inline std::unique_ptr<QIODevice> open_table_file(const QString& path)
{
    std::unique_ptr<QIODevice> file;
    if (path.startsWith(QLatin1Char(':')))
        file = std::make_unique<QFile>(path);
    else
        file = std::make_unique<file_read_aside>(path, std::chrono::milliseconds(path_calls_patience()));
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

// Reads a table file line by line without holding more than max_line_bytes
// of a line: the rest of a longer line is read past and dropped. The file
// is read in blocks, whatever its device buffers.
class line_reader
{
public:
    explicit line_reader(QIODevice& device) : device(device) {}

    // At the end of the file, or after a read that failed (a drive that
    // gave up): the file's size would never be reached.
    bool at_end() { return !fill(); }
    // A read failed before the end: what was read is not the whole file.
    bool failed() const { return read_failed; }
    // Where in the file the next line begins.
    qint64 position() const { return device.pos() - (held.size() - start); }

    // The next line without blanks, tabs, carriage returns and line feeds
    // at its ends; cut tells whether it went on beyond max_line_bytes.
    std::string next(bool* cut = nullptr)
    {
        QByteArray line;
        // Its bytes with the line feed, as far as they were read.
        qint64 length = 0;
        while (fill())
        {
            const int feed = held.indexOf('\n', start);
            const int stop = feed < 0 ? held.size() : feed + 1;
            const qint64 room = max_line_bytes - 1 - line.size();
            if (room > 0)
                line.append(held.constData() + start, int(std::min<qint64>(room, stop - start)));
            length += stop - start;
            start = stop;
            if (feed >= 0)
                break;
        }
        if (read_failed)
        {
            if (cut != nullptr)
                *cut = false;
            return std::string();
        }
        if (cut != nullptr)
            *cut = length > max_line_bytes - 1;
        return line.trimmed().toStdString();
    }

private:
    // Whether bytes are held, reading the next block when none are left.
    bool fill()
    {
        if (start < held.size())
            return true;
        if (read_failed || device.atEnd())
            return false;
        held = device.read(block_bytes);
        start = 0;
        if (held.isEmpty())
            read_failed = !device.atEnd();
        return !held.isEmpty();
    }

    static constexpr qint64 block_bytes = 1 << 20;
    QIODevice& device;
    QByteArray held;
    int start = 0;
    bool read_failed = false;
};

// Items separated by runs of blanks or tabs, at most max_items of them (the
// rest of the line is not split); none for a blank line.
inline std::vector<std::string> items(const std::string& line, size_t max_items = SIZE_MAX)
{
    std::vector<std::string> result;
    size_t position = 0;
    while (position < line.size() && result.size() < max_items)
    {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
            ++position;
        size_t end = position;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > position)
            result.push_back(line.substr(position, end - position));
        position = end;
    }
    return result;
}

// Whether a trimmed line starts with a number: a digit, a sign or a point.
inline bool starts_with_number(const std::string& line)
{
    if (line.empty())
        return false;
    const char c = line[0];
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Whether a number read from a table file can become a node value: finite
// and within the range of a float (a larger one would make the conversion
// undefined).
inline bool storable(double value)
{
    return std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

inline bool is_comment_or_empty(const std::string& line)
{
    return line.empty() || line[0] == '#';
}

// The fewest bytes that count value lines can take: "0 0 0" and a line end
// each, the last line needing no line end. A file shorter than this for its
// size is refused before any node is allocated.
inline uint64_t minimum_value_bytes(uint64_t count)
{
    return count == 0 ? 0 : count * 6 - 1;
}

}  // namespace zev::lut_file
