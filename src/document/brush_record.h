// The brush state record: everything about a photo's edits that is not a
// pixel plane, kept as a zev::packet in the "Description" of its side file.
// It has no version field: every value is positional in its vector and a
// reader applies only the values present, so older, shorter records stay
// readable. This file holds the layout; capturing and applying the window's
// state is brush_state.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>

#include "src/pipeline/mask_polygons.h"
#include "toolkit/core/packet.h"

// Each vector's positions, every one written as its number and never taken
// from an order, so that no position moves: a side file written before keeps
// each value where a reader looks for it. An edit value's position is in its
// row (VELTRIM_RECORDED in src/kinds/edit_field_rows.h); the others' are
// here, in VELTRIM_OTHER_POSITIONS. Each vector's namespace points its
// VELTRIM_POSITION_IN_ at VELTRIM_FORM and takes its enumerators, `positions`
// (all of them) and `count` (the vector's length) from
// brush_record_positions.h, with a compile-time check that the positions fill
// the vector, each once.
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) record
#define VELTRIM_RECORDED(vector, name, index, phase, units) VELTRIM_POSITION_IN_##vector(name, index)
#define VELTRIM_UNRECORDED
#define VELTRIM_POSITION_IN_flag(name, index)
#define VELTRIM_POSITION_IN_number(name, index)
#define VELTRIM_POSITION_IN_value(name, index)

namespace vel
{
namespace record_layout
{
// Whether the positions are 0 to their number - 1, each once.
template <std::size_t size>
constexpr bool fill_their_vector(const int (&positions)[size])
{
    for (std::size_t place = 0; place < size; ++place)
    {
        std::size_t found = 0;
        for (const int position : positions)
            if (position == static_cast<int>(place))
                ++found;
        if (found != 1)
            return false;
    }
    return true;
}
}  // namespace record_layout

// Positions in the uint8 vector (flags are 1 or 0): background_type holds the
// background kind's stored integer, chromakey_color the colour index's low
// byte.
namespace record_flag
{
#define VELTRIM_OTHER_POSITIONS(form) \
    form(auto_optimize, 1)            \
    form(chromakey_color, 3)          \
    form(has_ai_mask, 7)              \
    form(has_ai_shadow, 8)
#undef VELTRIM_POSITION_IN_flag
#define VELTRIM_POSITION_IN_flag(name, index) VELTRIM_FORM(name, index)
#include "src/document/brush_record_positions.h"
#undef VELTRIM_POSITION_IN_flag
#define VELTRIM_POSITION_IN_flag(name, index)
}  // namespace record_flag

// Positions in the int32 vector.
namespace record_number
{
#define VELTRIM_OTHER_POSITIONS(form) \
    form(mask_shift_x, 0)             \
    form(mask_shift_y, 1)             \
    form(crop_left, 2)                \
    form(crop_right, 3)               \
    form(crop_top, 4)                 \
    form(crop_bottom, 5)              \
    form(photo_shift_x, 6)            \
    form(photo_shift_y, 7)            \
    form(chroma_factor, 9)            \
    form(desaturate_key, 10)
#undef VELTRIM_POSITION_IN_number
#define VELTRIM_POSITION_IN_number(name, index) VELTRIM_FORM(name, index)
#include "src/document/brush_record_positions.h"
#undef VELTRIM_POSITION_IN_number
#define VELTRIM_POSITION_IN_number(name, index)
}  // namespace record_number

// Positions in the float vector.
namespace record_value
{
#define VELTRIM_OTHER_POSITIONS(form) form(photo_scale, 3)
#undef VELTRIM_POSITION_IN_value
#define VELTRIM_POSITION_IN_value(name, index) VELTRIM_FORM(name, index)
#include "src/document/brush_record_positions.h"
#undef VELTRIM_POSITION_IN_value
#define VELTRIM_POSITION_IN_value(name, index)
}  // namespace record_value

#undef VELTRIM_POSITION_IN_number
#undef VELTRIM_POSITION_IN_flag
#undef VELTRIM_UNRECORDED
#undef VELTRIM_RECORDED
#undef VELTRIM_EDIT_FIELD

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

// A crop rectangle brought into a photo of this size: its left and top edges
// within the photo, its right and bottom edges at most one pixel short of the
// photo's; an empty rectangle for an empty photo.
QRectF crop_within_photo(const QRectF& crop, QSize photo);

// Paths are stored as their UTF-16 code units, little-endian, no terminator.
std::string utf16_bytes(const QString& text);
QString text_of_utf16_bytes(const std::string& bytes);
}  // namespace vel
