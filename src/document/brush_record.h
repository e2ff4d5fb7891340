// The brush state record: everything about a photo's edits that is not a
// pixel plane, kept as a zev::packet in the "Description" of its side file.
// It has no version field: every value is positional in its vector and a
// reader applies only the values present, so older, shorter records stay
// readable. This file holds the layout; capturing and applying the window's
// state is brush_state.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>

#include "src/pipeline/mask_polygons.h"
#include "toolkit/core/packet.h"

namespace vel
{
// Positions in the uint8 vector (flags are 1 or 0).
namespace record_flag
{
enum : int
{
    shrink_mask,
    auto_optimize,
    background_type,  // the background kind's stored integer
    chromakey_color,  // the colour index's low byte
    mask_blur_alt,
    artificial_shadow,
    lut_enabled,
    has_ai_mask,
    has_ai_shadow,
    count
};
}

// Positions in the int32 vector.
namespace record_number
{
enum : int
{
    mask_shift_x,
    mask_shift_y,
    crop_left,
    crop_right,
    crop_top,
    crop_bottom,
    photo_shift_x,
    photo_shift_y,
    background_blur,
    chroma_factor,
    desaturate_key,
    lut_intensity,
    rotation_dial,  // thousandths of a degree
    tinting,
    count
};
}

// Positions in the float vector.
namespace record_value
{
enum : int
{
    black_point_manual,
    white_point_manual,
    midrange,
    photo_scale,
    stain_remover,
    hole_remover,
    mask_blur,
    mask_enlarge,
    shadow_blur,
    shadow_strength,
    shadow_vertical_offset,
    count
};
}

struct brush_record
{
    // As stored: a written record has all values, a read one what its file held.
    std::vector<uint8_t> flags;
    std::vector<int32_t> numbers;
    std::vector<float> values;

    // The strings; a read record has them only when its file held them.
    bool has_paths = false;
    QString background_path;  // empty unless the background is the loaded image
    QString lut_path;
    QByteArray preview_png;   // empty: no preview
    bool has_polygons = false;
    polygon_list polygons;

    // The stored value at index, when the record reaches it.
    std::optional<int> flag(int index) const;
    std::optional<int> number(int index) const;
    std::optional<float> value(int index) const;
};

// The record's packet: signature 66, the three vectors, then always five
// strings (background path, lookup-table path, preview, polygons, "end") so
// that a missing preview is an empty string and never shifts the polygons.
zev::packet to_packet(const brush_record& record);

// A packet read back. Nothing without the signature. A four-string record is
// the short layout of a writer that left the preview out (paths, polygons,
// end). Polygons: only objects; "white" when a bool; points only as arrays
// whose first two elements are reals; polygons without points are dropped.
std::optional<brush_record> brush_record_from_packet(const zev::packet& packet);

// The polygon list as JSON text (pretty, indent 0, "%f": every number has a
// decimal point), and back. Nothing when the text's top level is no array.
std::string polygons_to_json(const polygon_list& polygons);
std::optional<polygon_list> polygons_from_json(const std::string& text);

// A photo scale as the window may use it: within the scale dial's range
// (0.001 to 100), else 1.
float photo_scale_or_default(float scale);
// A crop rectangle brought into a photo of this size: its left and top edges
// within the photo, its right and bottom edges at most one pixel short of the
// photo's; an empty rectangle for an empty photo.
QRectF crop_within_photo(const QRectF& crop, QSize photo);

// Paths are stored as their UTF-16 code units, little-endian, no terminator.
std::string utf16_bytes(const QString& text);
QString text_of_utf16_bytes(const std::string& bytes);
}  // namespace vel
