// The photo's own half of its edits, held apart from any widget: the planes
// the user and the service made over the photo (the brush plane, the mask
// polygons, the AI mask as delivered, the AI shadow at the rotation it
// stands at) and its geometry (the crop rectangle and whether the user set
// it, the AI mask's shift against the photo), with the side file's record
// they came from. The other half, the control values and the rotation, is
// the editing state's (editing_state.h).
//
// The document is the only writer of what it holds: the pipeline, the views,
// the panels and the keepers read it through the const accessors and change
// it through the named operations below. Those operations say what kind of
// change they are:
// - the user's edits and the service's results (a stroke, a polygon vertex
//   added, moved or deleted, the crop drawn, the markings pasted or cleared,
//   an AI mask or shadow delivered, the user's turn of the planes, kept edits
//   taken up) advance the document's change count;
// - what the program places (a crop fitted to the photo or to a ratio, the
//   brush plane made at the photo's size, the polygon selection) and what a
//   read brings (the side file's planes and record, the image buffer's
//   planes) is no edit.
// Whether the side file holds the edits is the document's count together
// with the editing state's count of the control values: each is marked when
// the side file was read or written, or the edits were dropped.
//
// The document announces (announce, document_news.h) the region of the
// planes each of the user's edits changed, which the window composes and
// repaints, and whether its edits are unsaved. Edits made within one
// one_change are announced once, at its end. The pipeline composes the
// changes it makes itself (an AI mask or shadow delivered, the user's
// turn) after its own work: those are not announced.
//
//   photo_document& document = pipeline.document;
//   {
//       photo_document::brush_painting paint(document);
//       paint.plane().draw_stroke(...);
//   }                                   // the stroke is an unsaved edit now
//   if (document.has_unsaved_edits()) ...
#pragma once

#include <functional>
#include <string>

#include <QRectF>
#include <QSize>
#include <QString>

#include "src/pipeline/change_count.h"
#include "src/pipeline/document_news.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_polygons.h"
#include "src/pipeline/pipeline_types.h"
#include "src/pipeline/vertex_picking.h"

namespace vel
{
// What a read of the side file has settled (photo_document::read_from).
enum class read_settled
{
    values,
    planes,
};

class photo_document
{
public:
    // editing holds the control values' count; it outlives the document.
    explicit photo_document(editing_state& editing);
    ~photo_document() { wait_for_reader_beside(); }
    photo_document(const photo_document&) = delete;
    photo_document& operator=(const photo_document&) = delete;

    // What the document tells of itself: heard by the window (room_wiring.cpp).
    document_announcer announce;

    // While one lives, the edits made are announced once, at its end: one
    // change of the region they cover together (the whole photo when one of
    // them covers it), settled when one of them is. Nests: the outermost
    // announces.
    class one_change
    {
    public:
        explicit one_change(photo_document& document) : document(document) { ++document.gathering; }
        ~one_change();
        one_change(const one_change&) = delete;
        one_change& operator=(const one_change&) = delete;

    private:
        photo_document& document;
    };

    // ---- what it holds ----

    const plane& brush() const { return brush_plane; }  // offsets, 127 untouched
    const mask_polygon_set& polygons() const { return polygon_set; }
    const plane& ai_mask() const { return ai_mask_plane; }  // as delivered
    // Counts every change of the AI mask: what is worked out from it alone
    // (the optimizer's histogram) is worked out again only when this moved.
    unsigned long long ai_mask_changes() const { return ai_mask_count; }
    const plane& ai_shadow() const { return ai_shadow_plane; }
    // The rotation in force when the AI shadow arrived, or the one its side
    // file records: the shadow fits the photo only at that rotation.
    const float& ai_shadow_rotation() const { return shadow_rotation; }
    const QRectF& crop() const { return crop_rectangle; }  // in photo pixels
    const bool& crop_user_defined() const { return crop_by_hand; }
    const int& mask_shift_x() const { return shift_x; }  // of the AI mask against the photo
    const int& mask_shift_y() const { return shift_y; }

    // ---- the user's edits and the service's results ----

    // While one lives the brush plane is painted pixel by pixel; its end is
    // one edit, whatever the pixels painted (a stroke that leaves them as
    // they were counts all the same: nothing compares pixels). A painting
    // that names the pixels it touches (the main view's stroke) announces
    // them at its end, shown as what says; one that names none is composed
    // by whoever painted it.
    class brush_painting
    {
    public:
        explicit brush_painting(photo_document& document) : document(document)
        {
            document.wait_for_reader_beside();
        }
        brush_painting(photo_document& document, QRect touched, plane_change what)
            : document(document), touched(touched), what(what)
        {
            document.wait_for_reader_beside();
        }
        ~brush_painting();
        brush_painting(const brush_painting&) = delete;
        brush_painting& operator=(const brush_painting&) = delete;
        vel::plane& plane() { return document.brush_plane; }

    private:
        photo_document& document;
        const QRect touched;
        const plane_change what = plane_change::settled;
    };
    // The markings pasted or cleared: the whole photo is announced.
    void replace_brush(plane brush);
    void replace_polygons(polygon_list list);
    // A vertex the user adds with a polygon tool (polygon_set::add_vertex)
    // to the polygons over a photo of the size: announced as a change of
    // all its pixels.
    vertex_index add_polygon_vertex(polygon_point point, bool white, QSize photo);
    // A press on a vertex in the main view: the right button deletes it,
    // which is an edit, announced; any other selects it, which is none.
    vertex_press_result press_polygon_vertex(const vertex_press& press);
    // A vertex dragged: an edit when it stands elsewhere after (a move to
    // where it stands changes nothing). Each move of the drag is announced
    // as dragging. False when there is no such vertex.
    bool move_polygon_vertex(vertex_index vertex, polygon_point point);
    // The keyboard's deletion (mask_polygon_set::delete_selected_vertex): an
    // edit, announced, when a vertex went.
    bool delete_selected_vertex();
    // The crop rectangle the user drew: it is the user's from now on.
    // Announced.
    void draw_crop(QRectF rect);
    // While one lives the crop may be refitted for a ratio the user chose:
    // its end is an edit when the crop changed. Not announced: the ratio's
    // controls compose whether or not the crop changed (mask_panel.cpp).
    class crop_refit
    {
    public:
        explicit crop_refit(photo_document& document) : document(document), before(document.crop_rectangle) {}
        ~crop_refit()
        {
            if (document.crop_rectangle != before)
                document.note_edit();
        }
        crop_refit(const crop_refit&) = delete;
        crop_refit& operator=(const crop_refit&) = delete;

    private:
        photo_document& document;
        const QRectF before;
    };
    // The AI mask the service delivered. This, the AI shadow and the turn
    // are not announced: the pipeline composes them itself once it has
    // worked out what follows from them.
    void set_ai_mask(plane mask);
    // The AI shadow the service delivered, at the rotation in force.
    void set_ai_shadow(plane shadow, float rotation);
    // The AI shadow's pixels turned on to rotation, by the change from where
    // they stand. The user's turn is an edit of the planes and of the
    // control values (the dial's angle): one change with the planes it
    // turned, counted now rather than at the dial's move, as a turn still
    // held is no change of the side file yet (editing_state::side_file_keeps
    // leaves the dial out). The turn that carries out a rotation read back
    // is none: the angle read is what that file holds.
    void turn_ai_shadow_to(float rotation, bool users_turn);
    // Edits kept aside (at a stop) taken up as this photo's unsaved edits,
    // planes and control values alike, once their file was read.
    void take_up_kept_edits();

    // ---- placed by the program: no edit ----

    // The brush plane at the photo's size: made anew, untouched, when it has
    // another size (a stroke follows, which is the edit).
    void size_brush_plane(QSize photo);
    // The brush plane scaled to size (the partner's brush fitted to the photo).
    void scale_brush_plane(QSize size);
    // An empty brush plane becomes an untouched one of the size.
    void fill_empty_brush(int width, int height);
    // The brush plane the image update remade, untouched, at the size of
    // the planes it composes.
    void take_remade_brush(plane untouched)
    {
        wait_for_reader_beside();
        brush_plane = std::move(untouched);
    }
    // The crop rectangle fitted by the program (to the photo, to a ratio, to
    // its bounds); whether the user set it stays.
    void fit_crop(QRectF rect) { crop_rectangle = rect; }
    // The automatic crop: the user's crop no longer.
    void shrink_crop_to(QRectF rect);
    void place_mask_shift(int x, int y);
    // The polygon selection.
    void select_polygon(int polygon) { polygon_set.select_polygon(polygon); }
    void select_vertex(vertex_index vertex) { polygon_set.select_vertex(vertex); }
    void clear_polygon_selection() { polygon_set.clear_selection(); }

    // ---- read from a side file or the image buffer: no edit ----

    void read_brush(plane brush)
    {
        wait_for_reader_beside();
        brush_plane = std::move(brush);
    }
    void read_polygons(polygon_list list) { polygon_set.replace(std::move(list)); }
    void read_ai_mask(plane mask);
    // A shadow read stands at the rotation given until its file's record
    // says where it stands (ai_shadow_stands_at).
    void read_ai_shadow(plane shadow, float rotation);
    // The AI shadow held stands at rotation: a shadow read from a side file
    // stands at the rotation that file records, whatever angle was in force
    // when it was read (the photo before's).
    void ai_shadow_stands_at(float rotation);
    // The record's geometry: the crop it holds is the user's.
    void read_crop_user_defined() { crop_by_hand = true; }
    // The reset: no brush plane and no AI mask (the rest is reset apart).
    void empty_planes();
    // A load begins: the AI mask left as zeros of its size, no AI shadow.
    void clear_ai_planes();
    // The AI mask went with the outgoing planes and none came in its place:
    // zeros of the size it had.
    void zero_ai_mask(QSize size);
    // The outgoing photo's planes handed over whole to the image buffer
    // (copies would cost tens of megabytes a step); the brush is copied when
    // the markings stay. What is handed over is left empty here.
    struct outgoing_planes
    {
        plane brush;
        plane ai_mask;
        plane ai_shadow;
    };
    outgoing_planes hand_over_planes(bool keep_brush);

    // ---- read beside the window ----
    // The planes read in place on another thread (the side file's encoder)
    // while the window goes on with its events: every operation above that
    // changes a plane first calls wait_for_end, which returns once that
    // reader is done with them. Reading is free meanwhile.
    void lend_planes_to_reader(std::function<void()> wait_for_end);
    // Returns once the reader lent the planes is done (at once without one).
    void wait_for_reader_beside();

    // ---- the record they came from ----
    // The side file's brush state record (its text) and the file, as the
    // last read found them or the last write left them: a write that would
    // give that file the same record has nothing new to write. Empty when
    // the photo opened without a record.
    const std::string& record() const { return record_text; }
    const QString& record_path() const { return record_file; }
    void keep_record(const QString& path, std::string text);
    void forget_record();

    // ---- whether the side file holds the edits ----

    // The planes and geometry changed since they were read or written.
    bool planes_changed() const { return planes.changed(); }
    // The control values changed since (the editing state's count).
    bool values_changed() const { return editing.value_changes().changed(); }
    bool changed() const { return planes_changed() || values_changed(); }
    // What leaving the photo or closing asks about: a change, or one the
    // editing state still holds back (a rotation or the optimizer's knots).
    bool has_unsaved_edits() const { return changed() || editing.change_held(); }
    // What the file holds is known from a read's or a write's result
    // (read_from, written); the other marks say why they are made where
    // they are.
    //
    // The side file holds everything as it is now, though nothing was read
    // or written: the edits were let go.
    void mark_stored();
    // A read of the side file (side_file_keeper::load_brush) settles, in
    // its order: the control values once they are as the file holds them,
    // the planes once the read is over.
    void read_from(read_settled what);
    // A write takes the counts when it begins and, once it has written,
    // settles them: a change made while it went on stays unsaved.
    struct write_start
    {
        unsigned long long planes = 0;
        unsigned long long values = 0;
    };
    write_start begin_write() const;
    void written(const write_start& taken);
    // Taken as unsaved or not whatever came since: a step that keeps the
    // outgoing photo's state, or that leaves the new one as read; kept
    // edits taken up.
    void take_as_changed(bool planes_unsaved, bool values_unsaved);
    void take_as_changed(bool unsaved) { take_as_changed(unsaved, unsaved); }
    void take_values_as_changed(bool unsaved);

private:
    // The planes changed over region (null: the whole photo): announced
    // now, or gathered for the end of the one_change that lives.
    void announce_planes(QRect region, plane_change what);
    // An edit of the planes or the geometry: counted, and told.
    void note_edit();
    // Tells whether the edits are unsaved when that differs from what it
    // told last.
    void tell_unsaved();

    editing_state& editing;
    change_count planes;
    int gathering = 0;
    bool gathered = false;
    QRect gathered_region;
    plane_change gathered_what = plane_change::dragging;
    bool told_unsaved = false;

    plane brush_plane;
    mask_polygon_set polygon_set;
    plane ai_mask_plane;
    unsigned long long ai_mask_count = 0;
    plane ai_shadow_plane;
    float shadow_rotation = 0;
    // The rotation the AI shadow's pixels are turned to; the dial turns them
    // by the difference to the current rotation.
    float shadow_turned_to = 0;
    QRectF crop_rectangle;
    bool crop_by_hand = false;  // the user set the crop; the automatic crop clears it
    int shift_x = 0;
    int shift_y = 0;
    std::string record_text;
    QString record_file;
    std::function<void()> reader_beside;
};
}  // namespace vel
