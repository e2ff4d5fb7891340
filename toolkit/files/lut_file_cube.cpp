// ".cube" files: header keywords (TITLE, LUT_3D_SIZE, LUT_1D_SIZE, DOMAIN_MIN,
// DOMAIN_MAX), then size^3 lines of red, green, blue with red varying fastest.
#include "toolkit/files/lut_rgba_variable.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>

#include "toolkit/core/exception.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/text.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/files/lut_file_impl.h"

namespace zev
{
namespace
{
// Reads a cube table in two passes over one line_reader, header keywords first and value lines
// after, and writes one by sampling the table on a 17 or 32 point lattice. Loading fills a local
// table that replaces this object only at the end, so a throw from fail leaves the old contents in
// place. A path that is no regular file or cannot be opened returns silently, also without a
// change.
[[noreturn]] void fail(const std::string& reason)
{
    throw exception("ERROR while loading CUBE LUT: " + reason);
}

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 text, pass
// through.
std::string lower_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Turns whatever standard exception to_int throws into the loader's own message, so callers see
// one kind of error for a bad size.
int read_size(const std::string& item)
{
    try
    {
        return to_int(item, 17);
    }
    catch (const std::exception&)
    {
        fail("Bad size \"" + item + "\".");
    }
}

// The quoted title as written, quotes removed; the whole rest of the line.
std::string read_title(const std::string& line, size_t keyword_length)
{
    std::string text = line.substr(keyword_length);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    text = text.substr(first);
    // The line was trimmed by the reader, so a closing quote is its last character. The length
    // test keeps a lone quote from counting as both opening and closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// std::to_chars writes a decimal point whatever the locale, which the format needs; 0.5 becomes
// "0.5000".
void append_number(QByteArray& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    out.append(buffer, static_cast<int>(result.ptr - buffer));
}
}  // namespace

void lut_rgba_variable::load_cube(const QString& path)
{
    if (!is_regular_file(path))
        return;
    const std::unique_ptr<QIODevice> opened = lut_file::open_table_file(path);
    if (!opened)
        return;
    QIODevice& file = *opened;

    int size = 17;
    bool three_dimensional = false;
    double minimum[3] = {0.0, 0.0, 0.0};
    double maximum[3] = {1.0, 1.0, 1.0};
    std::string table_title;
    lut_file::line_reader lines(file);
    std::string line;
    bool have_value_line = false;
    while (!lines.at_end())
    {
        line = lines.next();
        if (lut_file::is_comment_or_empty(line))
            continue;
        if (lut_file::starts_with_number(line))
        {
            // The first value line is already in line here; the flag makes the second loop use it
            // before reading on.
            have_value_line = true;
            break;
        }
        // A keyword takes at most three numbers.
        const std::vector<std::string> items = lut_file::items(line, 4);
        const std::string keyword = lower_ascii(items[0]);
        if (keyword == "title")
            table_title = read_title(line, items[0].size());
        else if ((keyword == "lut_3d_size" || keyword == "lut_1d_size") && items.size() >= 2)
        {
            // The last size keyword wins, for the size and the dimension alike: a LUT_1D_SIZE
            // after a LUT_3D_SIZE gets the file refused.
            size = read_size(items[1]);
            three_dimensional = keyword == "lut_3d_size";
        }
        else if ((keyword == "domain_min" || keyword == "domain_max") && items.size() >= 4)
        {
            double* target = keyword == "domain_min" ? minimum : maximum;
            const double fallback = keyword == "domain_min" ? 0.0 : 1.0;
            for (int c = 0; c < 3; ++c)
            {
                target[c] = to_double(items[c + 1], fallback);
                if (!lut_file::storable(target[c]))
                    fail("The domain must be finite.");
            }
        }
    }

    // Tested before the header checks, so that a drive error is not reported as a missing size
    // keyword.
    if (lines.failed())
        fail("The file could not be read to its end.");
    // Also reached when the header names no size at all, as the flag starts out false.
    if (!three_dimensional)
        fail("One dimensional LUTs are not supported.");
    if (!valid_edge_length(size))
        fail("Edge length " + std::to_string(size) + " is outside 2 ... 256.");
    double divisor[3];
    for (int c = 0; c < 3; ++c)
    {
        const double range = maximum[c] - minimum[c];
        if (!(range > 0.0))
            fail("The domain maximum must be above the minimum.");
        if (!std::isfinite(range))
            fail("The domain must be finite.");
        // A domain wider than 1 is treated as integer codes and counted inclusively: 0 to 1023
        // gives 1024, so 1023 becomes about 0.999. The default domain 0 to 1 keeps its divisor of
        // 1.
        divisor[c] = range > 1.0 ? range + 1.0 : range;
    }

    const uint64_t count = node_count(size);
    // An early bound that spares the allocation: size 33 needs 35937 nodes, so at least 215621
    // bytes. The header counts towards the file size here, so the exact test is the one on stored
    // after the loop.
    if (uint64_t(file.size()) < lut_file::minimum_value_bytes(count))
        fail("Less values than dimension^3 are not supported.");
    lut_rgba_variable table;
    table.edge_length = size;
    table.title = table_title;
    table.nodes.assign(count, lut_node{});
    uint64_t stored = 0;
    while (stored < count && have_value_line)
    {
        if (!lut_file::is_comment_or_empty(line))
        {
            const std::vector<std::string> items = lut_file::items(line, 3);
            // Lines with fewer than three items are passed over without advancing stored, so they
            // do not shift the nodes that follow.
            if (items.size() >= 3)
            {
                float value[3];
                for (int c = 0; c < 3; ++c)
                {
                    const double read = to_double(items[c], maximum[c]);
                    if (!lut_file::storable(read))
                        fail("Values must be finite numbers.");
                    const double v = (read - minimum[c]) / divisor[c];
                    value[c] = static_cast<float>(v < minimum[c] ? minimum[c] : std::min(v, maximum[c]));
                }
                // Splits the running number with red fastest: for size 17, value 300 is red 11,
                // green 0, blue 1, since 300 = 1 * 289 + 0 * 17 + 11.
                const int red = static_cast<int>(stored % size);
                const int green = static_cast<int>(stored / size % size);
                const int blue = static_cast<int>(stored / (uint64_t(size) * size));
                table.nodes[node_index(size, red, green, blue)] = {value[2], value[1], value[0], 1.0f};
                ++stored;
            }
        }
        // Tested after the line is used, so a last line without a line feed still counts.
        if (lines.at_end())
            break;
        line = lines.next();
    }
    if (lines.failed())
        fail("The file could not be read to its end.");
    if (stored < count)
        fail("Less values than dimension^3 are not supported.");
    if (size == packed_edge_length)
        table.pack_nodes();
    *this = std::move(table);
}

bool lut_rgba_variable::save_as_cube(const QString& path, unsigned size, const std::string& program_name,
                                     const QString& author) const
{
    if (size != 17 && size != 32)
        throw std::logic_error("Cube length must be 17 or 32");

    QByteArray out = "#Generated by: Kestrune";
    if (!program_name.empty())
        out += " - " + QByteArray::fromStdString(program_name);
    if (!author.isEmpty())
        out += " - Author: " + author.toUtf8();
    out += "\nTITLE \"" + QFileInfo(path).completeBaseName().toUtf8() + "\"\n";
    out += "LUT_3D_SIZE " + QByteArray::number(size) + "\n";

    int coordinate[32];
    // For 17 points the coordinate is the lattice index itself, for sample17. For 32 points the
    // indexes are spread over 0 to 255 in steps of 255 / 31: 1 gives 8, 16 gives 132 and 31 gives
    // 255.
    for (unsigned i = 0; i < size; ++i)
        coordinate[i] = size == 17 ? int(i) : std::min(255, int(std::lround(float(i) * 8.225806f)));
    // A line takes 21 bytes: three numbers such as "0.5020" of six characters, each with a
    // separator or line feed.
    out.reserve(out.size() + int(size * size * size) * 21);
    for (unsigned b = 0; b < size; ++b)
        for (unsigned g = 0; g < size; ++g)
            for (unsigned r = 0; r < size; ++r)
            {
                const lut_node node = size == 17 ? sample17(coordinate[r], coordinate[g], coordinate[b])
                                                 : sample(coordinate[r], coordinate[g], coordinate[b]);
                const float channels[3] = {node.red, node.green, node.blue};
                for (int c = 0; c < 3; ++c)
                {
                    // Output passes through a byte, so it has at most 256 levels a channel: 128 is
                    // written as 0.5020.
                    double value = lut_byte(channels[c]) / 255.0;
                    if (size == 32)
                        value = std::round(value * 10000.0) / 10000.0;
                    append_number(out, value);
                    out += c < 2 ? ' ' : '\n';
                }
            }
    return write_file_replacing(path, out);
}
}  // namespace zev
