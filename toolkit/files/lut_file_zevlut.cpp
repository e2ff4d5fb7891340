// The own ".zevlut" format: a JSON object with "name", "uuid", "title",
// "program_name", "author_name", "edge_length" and either "values" (one
// [red, green, blue, alpha] array per node, in node order) or, for a packed
// table of edge 256, "values_full": the 2^24 entries as a 4096 x 4096 ARGB32
// PNG image (entry k at column k & 4095, row k >> 12), in Base64.
#include "toolkit/files/lut_rgba_variable.h"

#include <cstdint>
#include <string>
#include <cstring>
#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUuid>

#include "toolkit/core/exception.h"
#include "toolkit/core/json.h"
#include "toolkit/core/png_chunks.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/timer.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/files/lut_file_impl.h"

namespace zev
{
namespace
{
constexpr int packed_image_side = 4096;
// The largest file read: a packed table (2^24 entries) written here takes
// about 90 MiB at the most (64 MiB of pixels that do not compress, in Base64);
// a larger file would only hold the machine while it is parsed.
constexpr qint64 largest_zevlut_bytes = qint64(128) << 20;

[[noreturn]] void fail_zevlut(const std::string& reason)
{
    throw exception("ERROR while loading ZEVLUT LUT: " + reason);
}

float number(const json::value& item)
{
    double value = 0.0;
    if (item.type == json::value_type::real)
        value = item.real_value;
    else if (item.type == json::value_type::integer)
        value = static_cast<double>(item.int_value);
    if (!lut_file::storable(value))
        fail_zevlut("Values must be finite numbers within the range of a float.");
    return static_cast<float>(value);
}

void read_packed_image(const std::string& base64, aligned_buffer& packed)
{
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    // PNG only, its size read from its header bytes before anything is
    // decoded, and only its pixel chunks decoded: no text is inflated.
    uint32_t width = 0;
    uint32_t height = 0;
    QString broken;
    std::optional<png_pixel_stream> pixels;
    if (png_header_size(bytes, width, height) && width == packed_image_side && height == packed_image_side)
        pixels = png_pixels_only(bytes, broken);
    if (!pixels)
        fail_zevlut("\"values_full\" is not a 4096 x 4096 PNG image.");
    QByteArray png = std::move(pixels->bytes);
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    // Qt's PNG reader alone: no other reader is asked what the bytes are.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read();
    if (image.format() != QImage::Format_ARGB32 || image.size() != QSize(packed_image_side, packed_image_side))
        fail_zevlut("\"values_full\" is not a 4096 x 4096 PNG image with alpha.");
    aligned_buffer table(lut_rgba_variable::packed_entry_count);
    for (int y = 0; y < packed_image_side; ++y)
        std::memcpy(table.data + uint64_t(y) * packed_image_side, image.constScanLine(y),
                    packed_image_side * sizeof(uint32_t));
    packed = std::move(table);
}
}  // namespace

void lut_rgba_variable::load_zevlut(const QString& path)
{
    if (!is_regular_file(path))
        return;
    const std::unique_ptr<QIODevice> opened = lut_file::open_table_file(path);
    if (!opened)
        return;
    QIODevice& file = *opened;
    const auto refuse_larger = [](qint64 bytes) {
        if (bytes > largest_zevlut_bytes)
            fail_zevlut("The file holds " + std::to_string(bytes) + " bytes; a table file holds at most " +
                 std::to_string(largest_zevlut_bytes) + ".");
    };
    refuse_larger(file.size());
    // Read only up to the bound, in case the file grows while it is read.
    const QByteArray text = file.read(largest_zevlut_bytes + 1);
    refuse_larger(text.size());
    const json::value root = json::value::parse(text.toStdString());
    if (root.type != json::value_type::object)
        fail_zevlut("The file holds no JSON object.");

    lut_rgba_variable table;
    table.title = title;
    int64_t edge = edge_length;
    for (const auto& [key, member] : root.members)
    {
        if (key == "title")
            table.title = member.type == json::value_type::string ? member.string_value : std::string();
        else if (key == "edge_length")
            edge = member.type == json::value_type::integer ? member.int_value : 1;
    }
    if (!valid_edge_length(edge))
        fail_zevlut("Edge length " + std::to_string(edge) + " is outside 2 ... 256.");
    table.edge_length = static_cast<int32_t>(edge);
    table.nodes.clear();

    if (edge == packed_edge_length)
    {
        for (const auto& [key, member] : root.members)
            if (key == "values_full" && member.type == json::value_type::string)
            {
                read_packed_image(member.string_value, table.values_full);
                break;
            }
        if (table.values_full.count != packed_entry_count)
            fail_zevlut("Edge length 256 without \"values_full\".");
    }
    else
    {
        const uint64_t count = node_count(table.edge_length);
        table.nodes.reserve(count);
        for (const auto& [key, member] : root.members)
        {
            if (key != "values" || member.type != json::value_type::array)
                continue;
            for (const json::value& element : member.elements)
                if (element.type == json::value_type::array && element.elements.size() == 4)
                    table.nodes.push_back({number(element.elements[2]), number(element.elements[1]),
                                           number(element.elements[0]), number(element.elements[3])});
        }
        if (table.nodes.size() < count)
            fail_zevlut("Less values than needed.");
        table.nodes.resize(count);
    }
    *this = std::move(table);
}

bool lut_rgba_variable::save_as_zevlut(const QString& path, const QString& name, const QString& program_name,
                                       const QString& author_name) const
{
    timer profile("save_as_zevlut", false);
    json::value root = json::value::make_object(
        "name", name.toStdString(), "uuid", QUuid::createUuid().toString().toStdString(), "title", title,
        "program_name", program_name.toStdString(), "author_name", author_name.toStdString(), "edge_length",
        static_cast<int32_t>(edge_length));

    if (edge_length == packed_edge_length && values_full.count == packed_entry_count)
    {
        const QImage image(reinterpret_cast<const uchar*>(values_full.data), packed_image_side, packed_image_side,
                           packed_image_side * int(sizeof(uint32_t)), QImage::Format_ARGB32);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        profile.checkpoint("values_full create PNG");
        root.members.emplace_back("values_full", json::value(png.toBase64().toStdString()));
    }
    else
    {
        json::value values(json::value_type::array);
        values.elements.reserve(nodes.size());
        for (const lut_node& node : nodes)
        {
            // Red first: the order the reader takes them in.
            json::value element(json::value_type::array);
            element.elements = {json::value(double(node.red)), json::value(double(node.green)),
                                json::value(double(node.blue)), json::value(double(node.alpha))};
            values.elements.push_back(std::move(element));
        }
        root.members.emplace_back("values", std::move(values));
        profile.checkpoint("values");
    }
    const std::string text = root.to_json(true, 0, "%f");
    profile.checkpoint("print JSON");
    return write_file_replacing(path, QByteArray::fromStdString(text));
}
}  // namespace zev
