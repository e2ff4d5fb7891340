// ".3dl" files: an input lattice line (its item count is the edge length, its
// first and last items the data range), then edge^3 lines of red, green, blue
// with blue varying fastest. Many writers state 1023 and write 12-bit data, so
// the real maximum is derived from the largest value found.
#include "toolkit/files/lut_rgba_variable.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QFile>
#include <QtGlobal>

#include "toolkit/core/exception.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/text.h"
#include "toolkit/files/lut_file_impl.h"

namespace zev
{
namespace
{
// Parses the lattice line first, which fixes the edge length and data range, then reads the nodes
// in file order and scales them once the largest value is known. Reading and scaling work on a
// local table that replaces this object in the last step, so a throw leaves the old table as it
// was. A path that is no regular file, or cannot be opened, returns without an exception and also
// changes nothing. Bad content ends in fail_3dl.
[[noreturn]] void fail_3dl(const std::string& reason)
{
    throw exception("ERROR while loading 3DL LUT: " + reason);
}

// "3DMESH" needs its own test because it begins with a digit and would otherwise be taken for the
// lattice line.
bool is_header_line(const std::string& line)
{
    return lut_file::is_comment_or_empty(line) || line.compare(0, 6, "3DMESH") == 0 ||
           !lut_file::starts_with_number(line);
}

// Converting a double outside the range of int is undefined, and a derived maximum can be far
// beyond it, so the value is clamped first.
int printable(double value)
{
    return static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}
}  // namespace

void lut_rgba_variable::load_3dl(const QString& path)
{
    if (!is_regular_file(path))
        return;
    const std::unique_ptr<QIODevice> opened = lut_file::open_table_file(path);
    if (!opened)
        return;
    QIODevice& file = *opened;

    lut_file::line_reader lines(file);
    int edge = 17;
    double minimum = 0.0;
    double maximum = 1023.0;
    while (!lines.at_end())
    {
        bool cut = false;
        const std::string line = lines.next(&cut);
        if (is_header_line(line))
            continue;
        // Splitting stops at the first item beyond the largest edge length.
        const std::vector<std::string> items = lut_file::items(line, size_t(max_edge_length) + 1);
        if (items.size() < 2)
            fail_3dl("Edge length is less than 2.");
        if (items.size() > size_t(max_edge_length))
            fail_3dl("Edge length is greater than 256.");
        // A cut line may have lost its last items, and with them the true edge length and maximum.
        if (cut)
            fail_3dl("The input lattice line is longer than " + std::to_string(lut_file::max_line_bytes) + " bytes.");
        edge = static_cast<int>(items.size());
        minimum = to_double(items.front(), 0.0);
        maximum = to_double(items.back(), 1023.0);
        if (!lut_file::storable(minimum) || !lut_file::storable(maximum))
            fail_3dl("The data range must be finite.");
        break;
    }

    if (lines.failed())
        fail_3dl("The file could not be read to its end.");
    const uint64_t count = node_count(edge);
    // Checked before the nodes are reserved: edge 17 needs 4913 nodes, so at least 29477 bytes
    // must follow the lattice line.
    if (uint64_t(file.size() - lines.position()) < lut_file::minimum_value_bytes(count))
        fail_3dl("Less values than needed.");
    lut_rgba_variable table;
    table.edge_length = edge;
    table.nodes.clear();
    table.nodes.reserve(count);
    double largest = 0.0;
    while (table.nodes.size() < count && !lines.at_end())
    {
        const std::string line = lines.next();
        if (lut_file::is_comment_or_empty(line))
            continue;
        const std::vector<std::string> items = lut_file::items(line, 3);
        if (items.size() < 3)
            continue;
        const double red = to_double(items[0], maximum);
        const double green = to_double(items[1], maximum);
        const double blue = to_double(items[2], maximum);
        if (!lut_file::storable(red) || !lut_file::storable(green) || !lut_file::storable(blue))
            fail_3dl("Values must be finite numbers.");
        largest = std::max({largest, red, green, blue});
        table.nodes.push_back({float(blue), float(green), float(red), 1.0f});
    }
    if (lines.failed())
        fail_3dl("The file could not be read to its end.");
    if (table.nodes.size() < count)
        fail_3dl("Less values than needed.");

    // Rounds up to the next 2^n - 1: a largest value of 4000 gives log2 of about 11.97, then 12,
    // then 4095. A table of zeros gives 2^-infinity - 1 = -1, which does not raise a maximum of
    // 1023.
    const double derived = std::exp2(std::ceil(std::log2(largest))) - 1.0;
    if (derived > maximum)
    {
        qWarning("%s: Actual maximum data value is %d which differs from value indicated in file %d",
                 qUtf8Printable(path), printable(derived), printable(maximum));
        maximum = derived;
    }
    // The derived maximum needs new checks: a value near FLT_MAX derives 2^128 - 1, finite as a
    // double but too large for a float.
    if (!(maximum > minimum) || !std::isfinite(maximum))
        fail_3dl("The data range is empty.");
    // Nodes are clamped to the range, which must hold floats.
    if (!lut_file::storable(maximum))
        fail_3dl("The data range must be finite.");
    // Counts the codes of the range: 0 to 4095 gives 4096, so 2048 becomes 0.5 and 4095 about
    // 0.9998.
    const double divisor = maximum - minimum + 1.0;
    auto normalised = [&](float x) {
        const double v = double(x) / divisor - minimum;
        return static_cast<float>(v < minimum ? minimum : std::min(v, maximum));
    };
    for (lut_node& node : table.nodes)
        node = {normalised(node.blue), normalised(node.green), normalised(node.red), 1.0f};
    if (edge == packed_edge_length)
        table.pack_nodes();
    *this = std::move(table);
}
}  // namespace zev
