// Helpers shared by the lookup-table file readers and writers.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace zev::lut_file
{
// The most bytes of one line a reader holds: far more than any line of a
// valid table (256 numbers of a lattice line), far less than a hostile file.
constexpr qint64 max_line_bytes = 64 * 1024;

// Reads a table file line by line without holding more than max_line_bytes
// of a line: the rest of a longer line is read past in blocks and dropped.
class line_reader
{
public:
    explicit line_reader(QIODevice& device) : device(device) {}

    // At the end of the file, or after a read that failed (a drive that
    // gave up): the file's size would never be reached.
    bool at_end() const { return read_failed || device.atEnd(); }
    // A read failed before the end: what was read is not the whole file.
    bool failed() const { return read_failed; }

    // The next line without blanks, tabs, carriage returns and line feeds
    // at its ends; cut tells whether it went on beyond max_line_bytes.
    std::string next(bool* cut = nullptr)
    {
        const QByteArray line = device.readLine(max_line_bytes);
        if (line.isEmpty() && !device.atEnd())
        {
            read_failed = true;
            if (cut != nullptr)
                *cut = false;
            return std::string();
        }
        bool longer = !line.endsWith('\n') && !device.atEnd();
        if (cut != nullptr)
            *cut = longer;
        while (longer)
        {
            const QByteArray rest = device.readLine(max_line_bytes);
            longer = !rest.isEmpty() && !rest.endsWith('\n') && !device.atEnd();
        }
        return line.trimmed().toStdString();
    }

private:
    QIODevice& device;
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
