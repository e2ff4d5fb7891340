#include "src/pipeline/photo_document.h"

namespace vel
{
namespace
{
// A plane of one value; none for a size without pixels.
plane filled_plane(int width, int height, unsigned char value)
{
    if (width <= 0 || height <= 0)
        return plane();
    plane made(width, height);
    made.fill(zev::pixel_w{{value}});
    return made;
}
}  // namespace

photo_document::photo_document(editing_state& editing) : editing(editing)
{
    // The control values' count and the changes held move in the editing
    // state: whether the edits are unsaved is told from there too, within
    // the call that moved them, as the document's own operations tell it.
    QObject::connect(
        &editing, &editing_state::side_file_count_moved, &announce, [this] { tell_unsaved(); }, Qt::DirectConnection);
}

photo_document::one_change::~one_change()
{
    if (--document.gathering > 0 || !document.gathered)
        return;
    document.gathered = false;
    emit document.announce.planes_changed(document.gathered_region, document.gathered_what);
}

void photo_document::announce_planes(QRect region, plane_change what)
{
    if (gathering == 0)
    {
        emit announce.planes_changed(region, what);
        return;
    }
    if (!gathered)
    {
        gathered = true;
        gathered_region = region;
        gathered_what = what;
        return;
    }
    // A null region is the whole photo, which covers every other.
    gathered_region = gathered_region.isNull() || region.isNull() ? QRect() : gathered_region.united(region);
    if (what == plane_change::settled)
        gathered_what = plane_change::settled;
}

void photo_document::note_edit()
{
    planes.note();
    tell_unsaved();
}

void photo_document::tell_unsaved()
{
    const bool unsaved = has_unsaved_edits();
    if (unsaved == told_unsaved)
        return;
    told_unsaved = unsaved;
    emit announce.unsaved_changed(unsaved);
}

photo_document::brush_painting::~brush_painting()
{
    document.note_edit();
    if (!touched.isNull())
        document.announce_planes(touched, what);
}

void photo_document::replace_brush(plane brush)
{
    wait_for_reader_beside();
    brush_plane = std::move(brush);
    note_edit();
    announce_planes(QRect(), plane_change::settled);
}

void photo_document::replace_polygons(polygon_list list)
{
    polygon_set.replace(std::move(list));
    note_edit();
    announce_planes(QRect(), plane_change::settled);
}

vertex_index photo_document::add_polygon_vertex(polygon_point point, bool white, QSize photo)
{
    const vertex_index added = polygon_set.add_vertex(point, white);
    note_edit();
    announce_planes(QRect(QPoint(0, 0), photo), plane_change::settled);
    return added;
}

void photo_document::draw_crop(QRectF rect)
{
    crop_rectangle = rect;
    crop_by_hand = true;
    note_edit();
    announce_planes(QRect(), plane_change::settled);
}

void photo_document::set_ai_mask(plane mask)
{
    read_ai_mask(std::move(mask));
    note_edit();
}

void photo_document::set_ai_shadow(plane shadow, float rotation)
{
    read_ai_shadow(std::move(shadow), rotation);
    note_edit();
}

void photo_document::turn_ai_shadow_to(float rotation, bool users_turn)
{
    wait_for_reader_beside();
    // The shadow's pixels are turned on from where they stand: by the change only.
    ai_shadow_plane = ai_shadow_plane.rotated(rotation - shadow_turned_to, true);
    shadow_turned_to = rotation;
    if (!users_turn)
        return;
    editing.value_count.note();
    note_edit();
}

void photo_document::take_up_kept_edits()
{
    // Read from a file, yet not the photo's side file: no change of a value
    // or a plane says it (a read marks nothing).
    note_edit();
    editing.value_count.note();
    tell_unsaved();
}

void photo_document::size_brush_plane(QSize photo)
{
    wait_for_reader_beside();
    if (brush_plane.size() == photo)
        return;
    plane fresh(photo.width(), photo.height());
    fresh.fill(zev::pixel_w{{plane_untouched}});
    brush_plane = std::move(fresh);
}

void photo_document::scale_brush_plane(QSize size)
{
    wait_for_reader_beside();
    brush_plane = brush_plane.scaled_bilinear(size.width(), size.height());
}

void photo_document::fill_empty_brush(int width, int height)
{
    wait_for_reader_beside();
    if (brush_plane.empty() || brush_plane.width() == 0)
        brush_plane = filled_plane(width, height, plane_untouched);
}

void photo_document::shrink_crop_to(QRectF rect)
{
    crop_by_hand = false;
    crop_rectangle = rect;
}

void photo_document::place_mask_shift(int x, int y)
{
    shift_x = x;
    shift_y = y;
}

vertex_press_result photo_document::press_polygon_vertex(const vertex_press& press)
{
    const vertex_press_result result = press_vertex(polygon_set, press);
    if (result == vertex_press_result::deleted)
    {
        note_edit();
        announce_planes(QRect(), plane_change::settled);
    }
    return result;
}

bool photo_document::move_polygon_vertex(vertex_index vertex, polygon_point point)
{
    if (!polygon_set.contains(vertex))
        return false;
    const polygon_point before = polygon_set.polygons()[vertex.polygon].points[vertex.vertex];
    polygon_set.move_vertex(vertex, point);
    // Compared once the point is in the editing range: a drag held beyond it
    // leaves the vertex at its edge.
    if (polygon_set.polygons()[vertex.polygon].points[vertex.vertex] != before)
        note_edit();
    // Every move of the drag is shown, whether or not the vertex went elsewhere.
    announce_planes(QRect(), plane_change::dragging);
    return true;
}

bool photo_document::delete_selected_vertex()
{
    if (!polygon_set.delete_selected_vertex())
        return false;
    note_edit();
    announce_planes(QRect(), plane_change::settled);
    return true;
}

void photo_document::read_ai_mask(plane mask)
{
    wait_for_reader_beside();
    ai_mask_plane = std::move(mask);
    ++ai_mask_count;
}

void photo_document::read_ai_shadow(plane shadow, float rotation)
{
    wait_for_reader_beside();
    ai_shadow_plane = std::move(shadow);
    ai_shadow_stands_at(rotation);
}

void photo_document::ai_shadow_stands_at(float rotation)
{
    shadow_rotation = rotation;
    shadow_turned_to = rotation;
}

void photo_document::empty_planes()
{
    wait_for_reader_beside();
    brush_plane = plane();
    ai_mask_plane = plane();
    ++ai_mask_count;
}

void photo_document::clear_ai_planes()
{
    wait_for_reader_beside();
    if (!ai_mask_plane.empty())
        ai_mask_plane.fill(zev::pixel_w{{0}});
    ++ai_mask_count;
    ai_shadow_plane = plane();
}

void photo_document::zero_ai_mask(QSize size)
{
    wait_for_reader_beside();
    ai_mask_plane = filled_plane(size.width(), size.height(), 0);
    ++ai_mask_count;
}

photo_document::outgoing_planes photo_document::hand_over_planes(bool keep_brush)
{
    wait_for_reader_beside();
    return {keep_brush ? plane(brush_plane) : std::move(brush_plane), std::move(ai_mask_plane),
            std::move(ai_shadow_plane)};
}

void photo_document::lend_planes_to_reader(std::function<void()> wait_for_end)
{
    wait_for_reader_beside();
    reader_beside = std::move(wait_for_end);
}

void photo_document::wait_for_reader_beside()
{
    if (!reader_beside)
        return;
    // Forgotten first: the wait runs no operation of the document's, yet a
    // reader that is waited for once is done.
    const std::function<void()> wait = std::move(reader_beside);
    reader_beside = nullptr;
    wait();
}

void photo_document::keep_record(const QString& path, std::string text)
{
    record_text = std::move(text);
    record_file = path;
}

void photo_document::forget_record()
{
    record_text.clear();
    record_file.clear();
}

void photo_document::mark_stored()
{
    planes.stored();
    editing.value_count.stored();
    tell_unsaved();
}

void photo_document::read_from(read_settled what)
{
    if (what == read_settled::values)
        editing.value_count.stored();
    else
        planes.stored();
    tell_unsaved();
}

photo_document::write_start photo_document::begin_write() const
{
    return {planes.count(), editing.value_count.count()};
}

void photo_document::written(const write_start& taken)
{
    planes.stored_at(taken.planes);
    editing.value_count.stored_at(taken.values);
    tell_unsaved();
}

void photo_document::take_as_changed(bool planes_unsaved, bool values_unsaved)
{
    planes.take_as_changed(planes_unsaved);
    editing.value_count.take_as_changed(values_unsaved);
    tell_unsaved();
}

void photo_document::take_values_as_changed(bool unsaved)
{
    editing.value_count.take_as_changed(unsaved);
    tell_unsaved();
}
}  // namespace vel
