// Helpers shared by the lookup-table file readers and writers.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zev::lut_file
{
// The line without blanks, tabs, carriage returns and line feeds at its ends.
inline std::string trimmed(const QByteArray& line)
{
    return line.trimmed().toStdString();
}

// Items separated by runs of blanks or tabs; none for a blank line.
inline std::vector<std::string> items(const std::string& line)
{
    std::vector<std::string> result;
    size_t position = 0;
    while (position < line.size())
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
