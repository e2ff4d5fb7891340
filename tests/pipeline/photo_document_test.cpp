#include "src/pipeline/photo_document.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "src/document/plane_fill.h"

namespace
{
// Each operation of the document, and whether it is an unsaved edit of the
// planes: the user's edits and the service's results are; what a read
// brings and what the program places are not. None is a change of the
// control values.
struct operation
{
    const char* what;
    std::function<void(vel::photo_document&)> run;
    bool edit;
};

// A triangle read from a side file, its second vertex (at 0.8, 0.2) selected.
vel::photo_document& with_triangle(vel::photo_document& d)
{
    d.read_polygons({{{{0.2f, 0.2f}, {0.8f, 0.2f}, {0.5f, 0.8f}}, true}});
    d.select_polygon(0);
    d.select_vertex({0, 1});
    return d;
}

// A press with button at a pixel of a 100 x 100 photo, at scale 1.
vel::vertex_press press_on_100(double x, double y, Qt::MouseButton button)
{
    return {QPointF(x, y), button, 1.0, QSize(100, 100)};
}

const std::vector<operation>& operations()
{
    static const std::vector<operation> all = {
        {"a stroke", [](vel::photo_document& d) { vel::photo_document::brush_painting stroke(d); }, true},
        {"a stroke of the main view",
         [](vel::photo_document& d) {
             vel::photo_document::brush_painting stroke(d, QRect(1, 2, 3, 1), vel::plane_change::dragging);
         },
         true},
        {"the brush pasted or cleared", [](vel::photo_document& d) { d.replace_brush(vel::filled_plane(4, 3, 9)); },
         true},
        {"the polygons pasted or cleared", [](vel::photo_document& d) { d.replace_polygons({}); }, true},
        {"a polygon vertex added", [](vel::photo_document& d) { d.add_polygon_vertex({0.5f, 0.5f}, true, QSize(4, 3)); }, true},
        {"the crop drawn", [](vel::photo_document& d) { d.draw_crop(QRectF(1, 1, 2, 2)); }, true},
        {"an AI mask delivered", [](vel::photo_document& d) { d.set_ai_mask(vel::filled_plane(4, 3, 0)); }, true},
        {"an AI shadow delivered", [](vel::photo_document& d) { d.set_ai_shadow(vel::filled_plane(4, 3, 0), 2); },
         true},
        {"the user's turn", [](vel::photo_document& d) { d.turn_ai_shadow_to(1, true); }, true},
        {"kept edits taken up", [](vel::photo_document& d) { d.take_up_kept_edits(); }, true},
        {"the turn that carries out an angle read", [](vel::photo_document& d) { d.turn_ai_shadow_to(1, false); },
         false},
        {"the brush read", [](vel::photo_document& d) { d.read_brush(vel::filled_plane(4, 3, 9)); }, false},
        {"the polygons read", [](vel::photo_document& d) { d.read_polygons({}); }, false},
        {"an AI mask read", [](vel::photo_document& d) { d.read_ai_mask(vel::filled_plane(4, 3, 0)); }, false},
        {"an AI shadow read", [](vel::photo_document& d) { d.read_ai_shadow(vel::filled_plane(4, 3, 0), 2); },
         false},
        {"the record's crop", [](vel::photo_document& d) { d.read_crop_user_defined(); }, false},
        {"a crop fitted", [](vel::photo_document& d) { d.fit_crop(QRectF(0, 0, 4, 3)); }, false},
        {"the automatic crop", [](vel::photo_document& d) { d.shrink_crop_to(QRectF(0, 0, 4, 3)); }, false},
        {"the mask shift placed", [](vel::photo_document& d) { d.place_mask_shift(2, -1); }, false},
        {"the brush made at the photo's size", [](vel::photo_document& d) { d.size_brush_plane(QSize(5, 4)); },
         false},
        {"an empty brush filled", [](vel::photo_document& d) { d.fill_empty_brush(5, 4); }, false},
        {"the brush remade by the image update",
         [](vel::photo_document& d) { d.take_remade_brush(vel::filled_plane(5, 4, 127)); }, false},
        {"the AI planes cleared for a load", [](vel::photo_document& d) { d.clear_ai_planes(); }, false},
        {"the planes handed to the buffer", [](vel::photo_document& d) { d.hand_over_planes(false); }, false},
        {"the reset", [](vel::photo_document& d) { d.empty_planes(); }, false},
        {"a polygon selected", [](vel::photo_document& d) { d.select_polygon(0); }, false},
        {"a vertex dragged", [](vel::photo_document& d) { with_triangle(d).move_polygon_vertex({0, 1}, {0.6f, 0.4f}); },
         true},
        {"a vertex dragged back to where it stands",
         [](vel::photo_document& d) { with_triangle(d).move_polygon_vertex({0, 1}, {0.8f, 0.2f}); }, false},
        {"a vertex dragged beyond the edge it stands at",
         [](vel::photo_document& d) {
             with_triangle(d).move_polygon_vertex({0, 1}, {1.5f, 0.2f});
             d.mark_stored();
             d.move_polygon_vertex({0, 1}, {3.0f, 0.2f});
         },
         false},
        {"a vertex that is not there dragged",
         [](vel::photo_document& d) { with_triangle(d).move_polygon_vertex({0, 5}, {0.6f, 0.4f}); }, false},
        {"the selected vertex deleted by key",
         [](vel::photo_document& d) { with_triangle(d).delete_selected_vertex(); }, true},
        {"a deletion by key with nothing selected",
         [](vel::photo_document& d) {
             with_triangle(d).clear_polygon_selection();
             d.delete_selected_vertex();
         },
         false},
        {"a vertex deleted by a right press",
         [](vel::photo_document& d) { with_triangle(d).press_polygon_vertex(press_on_100(20, 20, Qt::RightButton)); },
         true},
        {"a vertex selected by a press",
         [](vel::photo_document& d) { with_triangle(d).press_polygon_vertex(press_on_100(20, 20, Qt::LeftButton)); },
         false},
        {"a press beside every vertex",
         [](vel::photo_document& d) { with_triangle(d).press_polygon_vertex(press_on_100(50, 50, Qt::RightButton)); },
         false},
    };
    return all;
}

TEST(PhotoDocument, TheUsersEditsAndTheServicesResultsAreUnsavedReadsAndPlacingsAreNot)
{
    for (const operation& o : operations())
    {
        SCOPED_TRACE(o.what);
        vel::editing_state editing;
        vel::photo_document document(editing);
        o.run(document);
        EXPECT_EQ(document.planes_changed(), o.edit);
        EXPECT_EQ(document.has_unsaved_edits(), o.edit);
        // Kept edits are the control values' too, and so is the user's turn
        // (the dial's angle); nothing else is.
        EXPECT_EQ(document.values_changed(),
                  std::string(o.what) == "kept edits taken up" || std::string(o.what) == "the user's turn");
        document.mark_stored();
        EXPECT_FALSE(document.has_unsaved_edits());
    }
}

// What the document announced while one lived: each change of the planes
// (its region and how it is shown) and each word on whether its edits are
// unsaved.
struct heard_news
{
    explicit heard_news(vel::photo_document& document)
    {
        const vel::document_announcer* news = &document.announce;
        connections[0] = QObject::connect(news, &vel::document_announcer::planes_changed,
                                          [this](QRect region, vel::plane_change what) {
                                              regions.push_back(region);
                                              planes.push_back(what);
                                          });
        connections[1] = QObject::connect(news, &vel::document_announcer::unsaved_changed,
                                          [this](bool now) { unsaved.push_back(now); });
    }
    ~heard_news()
    {
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }
    heard_news(const heard_news&) = delete;
    heard_news& operator=(const heard_news&) = delete;

    QMetaObject::Connection connections[2];
    std::vector<QRect> regions;
    std::vector<vel::plane_change> planes;
    std::vector<bool> unsaved;
};

// The user's edits the window composes as they are announced: how often
// the operation announces, the region (null: the whole photo) and how each
// is shown. Every other operation announces nothing (a painting that names
// no pixels is code's, the service's results and the turn are composed by
// the pipeline).
TEST(PhotoDocument, TheEditsTheWindowComposesAreAnnouncedAndNothingElseIs)
{
    struct shown
    {
        std::size_t times;
        QRect region;
        vel::plane_change what;
    };
    const std::map<std::string, shown> announced = {
        {"a stroke of the main view", {1, QRect(1, 2, 3, 1), vel::plane_change::dragging}},
        {"a polygon vertex added", {1, QRect(0, 0, 4, 3), vel::plane_change::settled}},
        {"the brush pasted or cleared", {1, QRect(), vel::plane_change::settled}},
        {"the polygons pasted or cleared", {1, QRect(), vel::plane_change::settled}},
        {"the crop drawn", {1, QRect(), vel::plane_change::settled}},
        {"the selected vertex deleted by key", {1, QRect(), vel::plane_change::settled}},
        {"a vertex deleted by a right press", {1, QRect(), vel::plane_change::settled}},
        // Every move of a drag is shown, whether or not the vertex went.
        {"a vertex dragged", {1, QRect(), vel::plane_change::dragging}},
        {"a vertex dragged back to where it stands", {1, QRect(), vel::plane_change::dragging}},
        {"a vertex dragged beyond the edge it stands at", {2, QRect(), vel::plane_change::dragging}},
    };
    std::size_t announcing = 0;
    for (const operation& o : operations())
    {
        SCOPED_TRACE(o.what);
        vel::editing_state editing;
        vel::photo_document document(editing);
        const heard_news heard(document);
        o.run(document);
        const auto found = announced.find(o.what);
        if (found == announced.end())
        {
            EXPECT_TRUE(heard.planes.empty());
            continue;
        }
        ++announcing;
        EXPECT_EQ(heard.planes.size(), found->second.times);
        for (std::size_t i = 0; i < heard.planes.size(); ++i)
        {
            EXPECT_EQ(heard.planes[i], found->second.what);
            EXPECT_EQ(heard.regions[i], found->second.region);
        }
    }
    EXPECT_EQ(announcing, announced.size()) << "every case named is in the table of operations";
}

// Edits made within one change are announced once, at the end of the
// outermost: over the region they cover together, settled when one of them
// is, and not at all when none was.
TEST(PhotoDocument, EditsWithinOneChangeAreAnnouncedOnceAtItsEnd)
{
    vel::editing_state editing;
    vel::photo_document document(editing);
    with_triangle(document);
    const heard_news heard(document);
    {
        const vel::photo_document::one_change outer(document);
        {
            const vel::photo_document::one_change inner(document);
            document.move_polygon_vertex({0, 1}, {0.6f, 0.4f});
            document.replace_brush(vel::filled_plane(4, 3, 9));
        }
        EXPECT_TRUE(heard.planes.empty()) << "an inner change's end announces nothing";
        document.draw_crop(QRectF(1, 1, 2, 2));
        EXPECT_TRUE(heard.planes.empty());
    }
    ASSERT_EQ(heard.planes.size(), 1u);
    EXPECT_EQ(heard.planes[0], vel::plane_change::settled);
    EXPECT_TRUE(heard.regions[0].isNull()) << "changes of the whole photo";

    {
        const vel::photo_document::one_change drag(document);
        document.move_polygon_vertex({0, 1}, {0.5f, 0.4f});
        document.move_polygon_vertex({0, 1}, {0.4f, 0.4f});
    }
    ASSERT_EQ(heard.planes.size(), 2u);
    EXPECT_EQ(heard.planes[1], vel::plane_change::dragging) << "only drags: shown as a drag";

    {
        const vel::photo_document::one_change strokes(document);
        { vel::photo_document::brush_painting stroke(document, QRect(0, 0, 2, 2), vel::plane_change::dragging); }
        { vel::photo_document::brush_painting stroke(document, QRect(5, 1, 2, 2), vel::plane_change::settled); }
    }
    ASSERT_EQ(heard.planes.size(), 3u);
    EXPECT_EQ(heard.regions[2], QRect(0, 0, 7, 3)) << "the regions' union";
    EXPECT_EQ(heard.planes[2], vel::plane_change::settled);
    {
        const vel::photo_document::one_change strokes(document);
        { vel::photo_document::brush_painting stroke(document, QRect(0, 0, 2, 2), vel::plane_change::dragging); }
        document.replace_polygons({});
    }
    ASSERT_EQ(heard.planes.size(), 4u);
    EXPECT_TRUE(heard.regions[3].isNull()) << "a change of the whole photo covers a region";

    {
        const vel::photo_document::one_change nothing(document);
        document.select_polygon(0);
        document.fit_crop(QRectF(0, 0, 4, 3));
    }
    EXPECT_EQ(heard.planes.size(), 4u) << "no edit, no announcement";
}

// Whether the edits are unsaved is told when it changes, whichever count
// moved: the planes', the control values' or a change held back.
TEST(PhotoDocument, ItTellsWhenItsEditsBecomeUnsavedAndWhenTheFileHoldsThemAgain)
{
    vel::editing_state editing;
    vel::photo_document document(editing);
    const heard_news heard(document);
    { vel::photo_document::brush_painting stroke(document); }
    { vel::photo_document::brush_painting stroke(document); }
    EXPECT_EQ(heard.unsaved, std::vector<bool>({true})) << "told once, not at every edit";
    document.read_from(vel::read_settled::values);
    EXPECT_EQ(heard.unsaved.size(), 1u) << "the planes are still unsaved";
    document.read_from(vel::read_settled::planes);
    editing.set_photo_shift(QPoint(3, 0));
    document.written(document.begin_write());
    editing.hold_change(vel::editing_state::held_change::rotation, [] {});
    editing.apply_held_change(vel::editing_state::held_change::rotation);
    document.take_as_changed(true);
    document.mark_stored();
    document.take_up_kept_edits();
    EXPECT_EQ(heard.unsaved, std::vector<bool>({true, false, true, false, true, false, true, false, true}));
}

TEST(PhotoDocument, TheCropIsTheUsersOnceDrawnOrReadAndNoLongerOnceShrunk)
{
    vel::editing_state editing;
    vel::photo_document document(editing);
    document.fit_crop(QRectF(0, 0, 8, 6));
    EXPECT_FALSE(document.crop_user_defined());
    document.draw_crop(QRectF(1, 1, 3, 3));
    EXPECT_TRUE(document.crop_user_defined());
    EXPECT_EQ(document.crop(), QRectF(1, 1, 3, 3));
    document.fit_crop(QRectF(1, 1, 2, 2));
    EXPECT_TRUE(document.crop_user_defined()) << "a fit keeps whose the crop is";
    document.shrink_crop_to(QRectF(0, 0, 8, 6));
    EXPECT_FALSE(document.crop_user_defined());
    document.read_crop_user_defined();
    EXPECT_TRUE(document.crop_user_defined());
}

// A crop refitted for the user's ratio is an edit only when it moved.
TEST(PhotoDocument, ACropRefitIsAnEditWhenTheCropChanged)
{
    vel::editing_state editing;
    vel::photo_document document(editing);
    document.fit_crop(QRectF(0, 0, 8, 6));
    {
        const vel::photo_document::crop_refit refit(document);
        document.fit_crop(QRectF(0, 0, 8, 6));
    }
    EXPECT_FALSE(document.planes_changed());
    {
        const vel::photo_document::crop_refit refit(document);
        document.fit_crop(QRectF(0, 0, 4, 6));
    }
    EXPECT_TRUE(document.planes_changed());
}

// The shadow's pixels are turned by the change from where they stand; one
// read stands at the angle given, and then where its file's record says.
TEST(PhotoDocument, TheAiShadowTurnsFromWhereItStands)
{
    vel::editing_state editing;
    vel::photo_document document(editing);
    vel::plane shadow = vel::filled_plane(9, 9, 0);
    shadow.row(4)[8][0] = 255;
    document.read_ai_shadow(shadow, 0);
    document.ai_shadow_stands_at(90);
    EXPECT_EQ(document.ai_shadow_rotation(), 90);
    document.turn_ai_shadow_to(90, false);
    EXPECT_EQ(document.ai_shadow().row(4)[8][0], 255) << "standing at the angle: not turned";
    document.turn_ai_shadow_to(180, false);
    EXPECT_NE(document.ai_shadow().row(4)[8][0], 255) << "turned by the change";
    EXPECT_EQ(document.ai_shadow_rotation(), 90) << "the shadow still fits the angle it came at";
}

// A write takes the counts when it begins: what changed while it went on
// stays unsaved, the planes' and the values' alike.
TEST(PhotoDocument, AChangeDuringAWriteStaysUnsaved)
{
    vel::editing_state editing;
    vel::photo_document document(editing);
    { vel::photo_document::brush_painting stroke(document); }
    const vel::photo_document::write_start taken = document.begin_write();
    editing.set_photo_shift(QPoint(3, 0));
    document.written(taken);
    EXPECT_FALSE(document.planes_changed());
    EXPECT_TRUE(document.values_changed());
    EXPECT_TRUE(document.has_unsaved_edits());
}

TEST(PhotoDocument, ABufferTakesThePlanesWholeAndTheKeptBrushStays)
{
    vel::editing_state editing;
    vel::photo_document document(editing);
    document.read_brush(vel::filled_plane(4, 3, 200));
    document.read_ai_mask(vel::filled_plane(4, 3, 10));
    document.read_ai_shadow(vel::filled_plane(4, 3, 20), 0);
    vel::photo_document::outgoing_planes kept = document.hand_over_planes(true);
    EXPECT_EQ(kept.brush.size(), QSize(4, 3));
    EXPECT_EQ(document.brush().size(), QSize(4, 3)) << "the markings kept for the next photo";
    EXPECT_TRUE(document.ai_mask().empty());
    EXPECT_TRUE(document.ai_shadow().empty());
    vel::photo_document::outgoing_planes taken = document.hand_over_planes(false);
    EXPECT_EQ(taken.brush.size(), QSize(4, 3));
    EXPECT_TRUE(document.brush().empty());

    // The AI mask cleared for a load stays as zeros of its size.
    document.read_ai_mask(vel::filled_plane(4, 3, 10));
    const unsigned long long before = document.ai_mask_changes();
    document.clear_ai_planes();
    EXPECT_EQ(document.ai_mask().size(), QSize(4, 3));
    EXPECT_EQ(document.ai_mask().row(2)[3][0], 0);
    EXPECT_GT(document.ai_mask_changes(), before);
}

// The planes lent to a reader on another thread (the side file's encoder):
// each operation that changes a plane waits for that reader first, so the
// reader finds them as they were lent, whole; what only reads or changes
// no plane runs at once.
TEST(PhotoDocument, WhatChangesAPlaneWaitsForTheReaderLentThePlanes)
{
    struct lend_case
    {
        const char* what;
        std::function<void(vel::photo_document&)> run;
        bool changes_a_plane;
    };
    const std::vector<lend_case> cases = {
        {"a stroke", [](vel::photo_document& d) { vel::photo_document::brush_painting stroke(d); }, true},
        {"the brush pasted", [](vel::photo_document& d) { d.replace_brush(vel::filled_plane(4, 3, 9)); }, true},
        {"an AI mask delivered", [](vel::photo_document& d) { d.set_ai_mask(vel::filled_plane(4, 3, 0)); }, true},
        {"an AI shadow delivered", [](vel::photo_document& d) { d.set_ai_shadow(vel::filled_plane(4, 3, 0), 2); },
         true},
        {"the shadow turned", [](vel::photo_document& d) { d.turn_ai_shadow_to(90, true); }, true},
        {"the brush read", [](vel::photo_document& d) { d.read_brush(vel::filled_plane(4, 3, 9)); }, true},
        {"the brush sized", [](vel::photo_document& d) { d.size_brush_plane(QSize(5, 4)); }, true},
        {"the brush scaled", [](vel::photo_document& d) { d.scale_brush_plane(QSize(8, 6)); }, true},
        {"the image update's brush remade",
         [](vel::photo_document& d) { d.take_remade_brush(vel::filled_plane(5, 4, 127)); }, true},
        {"the AI planes cleared for a load", [](vel::photo_document& d) { d.clear_ai_planes(); }, true},
        {"the AI mask zeroed", [](vel::photo_document& d) { d.zero_ai_mask(QSize(4, 3)); }, true},
        {"the planes handed to the buffer", [](vel::photo_document& d) { d.hand_over_planes(false); }, true},
        {"the reset", [](vel::photo_document& d) { d.empty_planes(); }, true},
        {"the crop drawn", [](vel::photo_document& d) { d.draw_crop(QRectF(1, 1, 2, 2)); }, false},
        {"a polygon vertex added", [](vel::photo_document& d) { d.add_polygon_vertex({0.5f, 0.5f}, true, QSize(4, 3)); }, false},
        {"the mask shift placed", [](vel::photo_document& d) { d.place_mask_shift(2, -1); }, false},
    };
    for (const lend_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vel::editing_state editing;
        vel::photo_document document(editing);
        document.read_brush(vel::filled_plane(4, 3, 50));
        document.read_ai_mask(vel::filled_plane(4, 3, 60));
        document.read_ai_shadow(vel::filled_plane(4, 3, 70), 0);
        // The reader takes its time, then reads every plane's last pixel.
        int seen = 0;
        std::thread reader([&document, &seen] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            seen = document.brush().row(2)[3][0] + document.ai_mask().row(2)[3][0] +
                   document.ai_shadow().row(2)[3][0];
        });
        int waits = 0;
        document.lend_planes_to_reader([&reader, &waits] {
            ++waits;
            if (reader.joinable())
                reader.join();
        });
        c.run(document);
        EXPECT_EQ(waits, c.changes_a_plane ? 1 : 0);
        if (reader.joinable())
            reader.join();
        EXPECT_EQ(seen, 50 + 60 + 70) << "the reader found the planes as they were lent";
        // Waited for once, the reader is done: the next change runs at once.
        document.replace_brush(vel::filled_plane(4, 3, 1));
        document.wait_for_reader_beside();
        EXPECT_EQ(waits, 1);
    }
}
}  // namespace
