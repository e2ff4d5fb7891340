/*
 * Turns a brush record into a packet of typed lists and back, and confines a crop rectangle to a
 * photo's pixels. Flags, numbers and values travel as plain lists read by index, while paths,
 * preview and polygons travel as strings whose meaning depends on their position and on how many
 * there are. Writing and reading therefore have to change together. Reading is lenient: only a
 * wrong signature refuses the whole packet, and absent or malformed parts leave their fields at
 * the defaults.
 */
#include "src/document/brush_record.h"

#include <algorithm>
#include <cmath>

#include "toolkit/core/json.h"

namespace vel
{
namespace
{
constexpr int8_t record_signature = 66;

// An index outside the list gives no value, so a record with shorter lists can be asked for later
// entries and the caller can tell an absent entry from a stored 0.
template <typename T>
std::optional<T> at(const std::vector<T>& values, int index)
{
    if (index < 0 || index >= static_cast<int>(values.size()))
        return std::nullopt;
    return values[index];
}

std::string bytes_of(const QByteArray& bytes)
{
    // The explicit length keeps zero bytes, which PNG data contains; building from the pointer
    // alone would stop at the first one.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
}  // namespace

std::optional<int> brush_record::flag(int index) const
{
    const std::optional<uint8_t> stored = at(flags, index);
    return stored ? std::optional<int>(*stored) : std::nullopt;
}

std::optional<int> brush_record::number(int index) const
{
    const std::optional<int32_t> stored = at(numbers, index);
    return stored ? std::optional<int>(*stored) : std::nullopt;
}

std::optional<float> brush_record::value(int index) const
{
    return at(values, index);
}

std::string utf16_bytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (const QChar c : text)
    {
        // Low byte first on every machine: U+0141 becomes 41 01. A character outside the 16-bit
        // range passes through as its two surrogate units.
        bytes.push_back(static_cast<char>(c.unicode() & 0xff));
        bytes.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString text_of_utf16_bytes(const std::string& bytes)
{
    QString text;
    text.reserve(static_cast<int>(bytes.size() / 2));
    // Stops before an unpaired last byte, so five bytes give two characters. The unsigned casts in
    // the loop keep a byte such as E9 from being sign-extended over the high half.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8))));
    return text;
}

std::string polygons_to_json(const polygon_list& polygons)
{
    zev::json::value list(zev::json::value_type::array);
    for (const mask_polygon& polygon : polygons)
    {
        zev::json::value points(zev::json::value_type::array);
        for (const polygon_point& point : polygon.points)
        {
            zev::json::value pair(zev::json::value_type::array);
            pair.elements.emplace_back(static_cast<double>(point.first));
            pair.elements.emplace_back(static_cast<double>(point.second));
            points.elements.push_back(std::move(pair));
        }
        list.elements.push_back(zev::json::value::make_object("white", polygon.white, "points", std::move(points)));
    }
    // The reader skips coordinates that do not parse as reals, so a change of this number format
    // must keep whole numbers parsing as reals too.
    return list.to_json(true, 0, "%f");
}

// Gives no value only when the text is not an array at the top. An empty array is a valid, empty
// list, and damaged elements are skipped one by one.
std::optional<polygon_list> polygons_from_json(const std::string& text)
{
    const zev::json::value list = zev::json::value::parse(text);
    if (list.type != zev::json::value_type::array)
        return std::nullopt;
    polygon_list polygons;
    for (const zev::json::value& element : list.elements)
    {
        if (element.type != zev::json::value_type::object)
            continue;
        mask_polygon polygon;
        polygon.white = false;
        const zev::json::value* white = element.find("white");
        if (white != nullptr && white->type == zev::json::value_type::boolean)
            polygon.white = white->bool_value;
        const zev::json::value* points = element.find("points");
        if (points != nullptr && points->type == zev::json::value_type::array)
            for (const zev::json::value& point : points->elements)
            {
                if (point.type != zev::json::value_type::array || point.elements.size() < 2)
                    continue;
                const zev::json::value& x = point.elements[0];
                const zev::json::value& y = point.elements[1];
                if (x.type != zev::json::value_type::real || y.type != zev::json::value_type::real)
                    continue;
                polygon.points.emplace_back(static_cast<float>(x.real_value), static_cast<float>(y.real_value));
            }
        // A polygon left without a usable point is dropped, so every polygon returned has at least
        // one.
        if (!polygon.points.empty())
            polygons.push_back(std::move(polygon));
    }
    return polygons;
}

zev::packet to_packet(const brush_record& record)
{
    zev::packet packet;
    packet.int8s.push_back(record_signature);
    packet.uint8s = record.flags;
    packet.int32s = record.numbers;
    packet.floats = record.values;
    // The order is fixed, and an empty preview still takes its place: leaving it out would make
    // four strings, which the reader takes as another layout.
    packet.strings.push_back(utf16_bytes(record.background_path));
    packet.strings.push_back(utf16_bytes(record.lut_path));
    packet.strings.push_back(bytes_of(record.preview_png));
    packet.strings.push_back(polygons_to_json(record.polygons));
    packet.strings.push_back("end");
    return packet;
}

std::optional<brush_record> brush_record_from_packet(const zev::packet& packet)
{
    if (packet.int8s.empty() || packet.int8s.front() != record_signature)
        return std::nullopt;
    brush_record record;
    record.flags = packet.uint8s;
    record.numbers = packet.int32s;
    record.values = packet.floats;
    const std::vector<std::string>& strings = packet.strings;
    if (strings.size() >= 3)
    {
        record.has_paths = true;
        record.background_path = text_of_utf16_bytes(strings[0]);
        record.lut_path = text_of_utf16_bytes(strings[1]);
    }
    // Four strings: paths, polygons, end (no preview written).
    const bool short_layout = strings.size() == 4;
    if (strings.size() >= 5)
        record.preview_png = QByteArray(strings[2].data(), static_cast<int>(strings[2].size()));
    if (strings.size() >= 4)
    {
        // With four strings the polygons are at index 2, with five or more at index 3, after the
        // preview. Text that does not parse leaves has_polygons false and keeps the rest of the
        // record.
        const std::optional<polygon_list> polygons = polygons_from_json(strings[short_layout ? 2 : 3]);
        if (polygons)
        {
            record.has_polygons = true;
            record.polygons = *polygons;
        }
    }
    return record;
}

QRectF crop_within_photo(const QRectF& crop, QSize photo)
{
    if (photo.isEmpty())
        return QRectF();
    const auto within = [](double value, double low, double high) {
        // NaN would pass through the clamp unchanged, so anything not finite falls to the low
        // bound.
        return std::isfinite(value) ? std::clamp(value, low, high) : low;
    };
    const double last_x = photo.width() - 1;
    const double last_y = photo.height() - 1;
    const double left = within(crop.left(), 0, last_x);
    const double top = within(crop.top(), 0, last_y);
    // Clamped from left upwards, so the width is never negative. In a photo 100 wide, a crop at 90
    // with width 30 ends at 99 and keeps width 9; one starting at 150 becomes width 0 at 99.
    const double right = within(crop.left() + crop.width(), left, last_x);
    const double bottom = within(crop.top() + crop.height(), top, last_y);
    return QRectF(left, top, right - left, bottom - top);
}
}  // namespace vel
