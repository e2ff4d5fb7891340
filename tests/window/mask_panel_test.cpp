/*
 * Drives the mask panel of a whole window with clicks, typed keys and dragged knots, then checks
 * that the widgets, the settings store, the editing state and the photo's document agree. AI runs
 * go through replaceable request functions, so a double can stand in for the service and note the
 * buttons while a run is under way. Restart tests destroy the window, write keys to the store and
 * make a new window, in that order. Changes that wait on a timer are followed by polling, and
 * updates are counted as differences from a number taken just before the step under test.
 */
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include "src/document/side_file_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/pipeline_controls.h"
#include "tests/support/mask_panel_widgets.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/window_rooms.h"

namespace
{
// A ratio typed into its field as the user types it, over what it showed.
void type_ratio(QLineEdit* field, const QString& text)
{
    // Selecting everything lets the first key replace the shown text, so the field isn't emptied
    // on the way. Each key is an edit of its own: "2.5" passes through "2" and "2." before it is
    // complete.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The two AI buttons as the user sees them.
struct ai_buttons
{
    bool mask_enabled;
    bool folder_enabled;
    QString folder_text;

    // Comparing all three fields at once keeps a test from passing with the right text on a button
    // that is wrongly enabled.
    friend bool operator==(const ai_buttons& a, const ai_buttons& b)
    {
        return a.mask_enabled == b.mask_enabled && a.folder_enabled == b.folder_enabled &&
               a.folder_text == b.folder_text;
    }
    // GoogleTest finds this operator through the argument's type and prints both sides of a failed
    // comparison with it; without it the message would show the raw bytes of the struct.
    friend std::ostream& operator<<(std::ostream& out, const ai_buttons& b)
    {
        return out << b.mask_enabled << " " << b.folder_enabled << " " << b.folder_text.toStdString();
    }
};

const ai_buttons idle{true, true, "Calculate All in Folder"};
const ai_buttons single_request{false, false, "Calculate All in Folder"};
// The folder button doubles as the abort button, so it stays enabled during a pass. Once the abort
// is asked for it is disabled too, and a second click can't ask again.
const ai_buttons folder_pass{false, true, "Abort"};
const ai_buttons cancelling{false, false, "Please wait..."};

// The accessors go through the fixture's current window at each call, so they still work after a
// test has replaced it. A widget reference kept from before that would dangle.
class MaskPanel : public PanelTest
{
protected:
    // The mask panel's widgets.
    vel::panel_widgets<vel::mask_panel> mask() const { return widgets_of(vel::rooms(*window).mask); }
    QAbstractButton& calculate() const { return mask().b_calculate_mask(); }
    QAbstractButton& calculate_all() const { return mask().b_calculate_all_in_folder(); }
    // Returns a copy of what the widgets show at this moment, so a value taken inside a double
    // still tells the state during the run after the buttons have changed back.
    ai_buttons buttons() const
    {
        return {calculate().isEnabled(), calculate_all().isEnabled(), calculate_all().text()};
    }
    // A request double: records the force flag and the buttons while it runs.
    void install_request_double()
    {
        // The double finishes before the click returns, so tests can check the buttons right after
        // click(). It records them before calling done(), which ends the request and gives the
        // buttons back. It is installed on the current window's requests; a window made later
        // needs it installed again.
        vel::rooms(*window).ai.requests.calc_ai_mask = [this](const std::function<void()>& done, bool force) {
            requests.push_back(force);
            seen.push_back(buttons());
            done();
        };
    }

    // The optimizer's points moved by the user wait for the knots to rest.
    bool optimizer_change_held() const
    {
        return vel::rooms(*window).editing.change_held(vel::editing_state::held_change::optimizer_points);
    }

    // One force flag for each request, in order; its size is also the number of requests made.
    // Entry i of the button states belongs to entry i here as long as the request double is the
    // one recording.
    std::vector<bool> requests;
    std::vector<ai_buttons> seen;
};

// Walks one click through three situations: no result yet (force false, no question), mask and
// shadow both there (question, and force true after Yes), and mask alone (no question). The
// request count goes 1, 1 after No, 2 after Yes, then 3.
TEST_F(MaskPanel, CalculateMaskRunsOneRequestAndReturnsToIdle)
{
    install_request_double();
    EXPECT_EQ(buttons(), idle);
    calculate().click();
    ASSERT_EQ(requests, std::vector<bool>{false});
    EXPECT_EQ(seen.at(0), single_request);
    EXPECT_EQ(buttons(), idle);

    // Mask and shadow present: asked first; No changes nothing, Yes forces.
    vel::rooms(*window).pipeline.ai_mask_present = true;
    vel::rooms(*window).pipeline.ai_shadow_present = true;
    {
        // The recorder answers the box with No. Its own scope ends it before the next recorder,
        // which answers Yes, takes over.
        zev::message_box_recorder boxes({QMessageBox::No});
        calculate().click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Already exists");
        EXPECT_EQ(boxes.boxes[0].text, "AI mask already calculated.\nDo you want to recalculate it?");
        EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Yes);
    }
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(buttons(), idle);
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        calculate().click();
    }
    // The list still starts with the one unforced request, which shows that No added nothing and
    // Yes added a forced one.
    EXPECT_EQ(requests, (std::vector<bool>{false, true}));
    EXPECT_EQ(buttons(), idle);

    // Only the mask present: nothing is asked.
    vel::rooms(*window).pipeline.ai_shadow_present = false;
    zev::message_box_recorder boxes;
    calculate().click();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(MaskPanel, FolderPassCanBeAbortedAfterTheCurrentPhoto)
{
    int photos = 0;
    // Stands in for a whole pass and runs inside the outer click. The count goes from 0 to 1 for
    // the first photo; at 1 the abort is clicked, the second photo is still counted, and the loop
    // condition then stops it at 2.
    vel::rooms(*window).ai.requests.calculate_all_in_folder = [&] {
        seen.push_back(buttons());
        // Five photos; the user aborts during the second.
        for (; photos < 5 && !vel::rooms(*window).pipeline.batch_abort_requested; ++photos)
            if (photos == 1)
            {
                // This click is nested in the one that started the pass. It has to set the abort
                // flag and not start another pass: a second entry into the double would record a
                // third button state.
                calculate_all().click();
                seen.push_back(buttons());
            }
        // As the end of a run gives the buttons back.
        vel::rooms(*window).mask.enable_ai_buttons();
        return true;
    };
    // Taken before the click, while the long idle text is showing. Afterwards the minimum and
    // maximum width must both equal it, so changing the text to "Abort" and back can't resize the
    // button.
    const int width = calculate_all().width();
    calculate_all().click();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], folder_pass);
    EXPECT_EQ(seen[1], cancelling);
    EXPECT_EQ(photos, 2);
    EXPECT_EQ(buttons(), idle);
    EXPECT_EQ(calculate_all().minimumWidth(), width);
    EXPECT_EQ(calculate_all().maximumWidth(), width);

    // A new pass starts uncancelled.
    photos = 0;
    seen.clear();
    // The abort flag is still set from the first pass unless starting a pass clears it, so it is
    // read inside the run, where a real pass would look at it.
    vel::rooms(*window).ai.requests.calculate_all_in_folder = [&]
    {
        seen.push_back(buttons());
        // The counter is reused to carry the flag out of the double: 0 for not aborted, 1 for
        // aborted.
        photos = vel::rooms(*window).pipeline.batch_abort_requested;
        return true;
    };
    calculate_all().click();
    EXPECT_EQ(photos, 0);
}

// The real requester refuses the run while another operation runs: the
// buttons come straight back, and nothing was asked of the service.
TEST_F(MaskPanel, AFolderPassRefusedGivesTheButtonsBack)
{
    zev::message_box_recorder boxes;
    // Holds the photo removal as the running operation until the end of the test, so the folder
    // request meets a guard that is already taken. The request function is left as the window set
    // it up.
    const vel::operation_guard::scope removing(vel::rooms(*window).operations, vel::operation::photo_removal);
    calculate_all().click();
    EXPECT_EQ(buttons(), idle);
    EXPECT_FALSE(vel::rooms(*window).pipeline.folder_run_active);
}

// Ticking and unticking both store the key, but a tick requests a mask just when none is present.
// The request is unforced, as there is nothing to replace.
TEST_F(MaskPanel, AutoCalculateStoresItsKeyAndRequestsOnlyWithoutMask)
{
    install_request_double();
    vel::rooms(*window).pipeline.ai_mask_present = true;
    mask().cb_auto_ai_mask().click();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(store()->value("auto_ai_mask").toBool());
    mask().cb_auto_ai_mask().click();
    EXPECT_FALSE(store()->value("auto_ai_mask").toBool());
    // The box is unticked at this point, so the next click is a tick again and the missing mask is
    // the one difference from the first.
    vel::rooms(*window).pipeline.ai_mask_present = false;
    mask().cb_auto_ai_mask().click();
    EXPECT_EQ(requests, std::vector<bool>{false});
    EXPECT_EQ(buttons(), idle);
}

TEST_F(MaskPanel, ShrinkMaskFitsOnlyARectangleNotDrawnByHand)
{
    load_photo(200, 100);
    const QRectF whole(0, 0, 200, 100);

    // A 30 by 30 crop marked as drawn by hand. The tick must drop it for the whole photo and not
    // fit it to the subject, so a result of either 30 by 30 or some fitted size would fail.
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(10, 10, 30, 30));
    vel::rooms(*window).pipeline.document.read_crop_user_defined();
    mask().checkbox_shrink_mask().click();  // ticked after a hand drag: no fit
    EXPECT_EQ(vel::rooms(*window).pipeline.document.crop(), whole);
    EXPECT_TRUE(store()->value("shrink_mask").toBool());

    mask().checkbox_shrink_mask().click();  // unticked: the whole photo
    EXPECT_EQ(vel::rooms(*window).pipeline.document.crop(), whole);
    EXPECT_FALSE(store()->value("shrink_mask").toBool());

    // Sets the crop to the rectangle it already has. Its size stays, but the next tick does fit,
    // unlike the one after the hand drag.
    vel::rooms(*window).pipeline.document.shrink_crop_to(vel::rooms(*window).pipeline.document.crop());
    // Counted from here, so the updates of the two earlier clicks don't enter the check for
    // exactly one.
    const long long updates = vel::rooms(*window).image_update_count;
    mask().checkbox_shrink_mask().click();  // ticked: fitted to the subject
    EXPECT_FALSE(vel::rooms(*window).pipeline.document.crop_user_defined());
    EXPECT_LT(vel::rooms(*window).pipeline.document.crop().width(), whole.width());
    EXPECT_TRUE(whole.contains(vel::rooms(*window).pipeline.document.crop()));
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed());
}

// With a zero or empty number there is no ratio to apply: the typed values reach the store and the
// editing state, but the crop stays as it was until both numbers are above zero.
TEST_F(MaskPanel, AspectRatioAppliesOnlyWithBothNumbersAboveZero)
{
    load_photo(200, 100);
    // Set in the editing state and not by clicking the box, since the click would itself change
    // the crop.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::shrink_mask, true);
    mask().checkbox_aspect_ratio().click();
    EXPECT_TRUE(store()->value("cb_aspect_ratio").toBool());

    // At 100 by 40 this crop is far from square, so the later 1:1 ratio has to change it visibly.
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(20, 20, 100, 40));
    type_ratio(&mask().le_aspect_ratio_denominator(), "0");
    EXPECT_EQ(store()->value("aspect_ratio_denominator").toDouble(), 0.0);
    EXPECT_EQ(vel::rooms(*window).editing.edits().crop_aspect_denominator, 0.0);
    EXPECT_TRUE(vel::rooms(*window).editing.edits().crop_aspect_kept);
    QLineEdit& numerator = mask().le_aspect_ratio_numerator();
    numerator.setFocus();
    // With the whole text selected, one Backspace empties the field in a single edit.
    numerator.selectAll();
    QTest::keyClick(&numerator, Qt::Key_Backspace);
    EXPECT_EQ(vel::rooms(*window).editing.edits().crop_aspect_numerator, 0.0) << "an emptied field reads as 0";
    EXPECT_EQ(vel::rooms(*window).pipeline.document.crop(), QRectF(20, 20, 100, 40));

    // The denominator is still 0 while the numerator is typed, so the refit comes with the second
    // field. One pixel of difference between width and height is allowed for rounding.
    type_ratio(&mask().le_aspect_ratio_numerator(), "1");
    type_ratio(&mask().le_aspect_ratio_denominator(), "1");
    EXPECT_EQ(store()->value("aspect_ratio_numerator").toDouble(), 1.0);
    EXPECT_NEAR(vel::rooms(*window).pipeline.document.crop().width(),
                vel::rooms(*window).pipeline.document.crop().height(), 1.0);
}

// The ratio is a setting, but the crop it refits is the photo's, which its
// side file records: a ratio typed that refits the crop leaves the photo's
// planes unsaved, one that cannot apply leaves them as stored.
TEST_F(MaskPanel, ARatioThatRefitsTheCropIsAnEditOfThePhotosPlanes)
{
    load_photo(200, 100);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::shrink_mask, true);
    mask().checkbox_aspect_ratio().click();
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(20, 20, 100, 40));
    // Makes the crop just set count as stored, so planes_changed() answers for the typing below
    // alone.
    vel::rooms(*window).pipeline.document.mark_stored();

    // The zero goes in first: it keeps the numerator's 1 from forming a valid ratio with the
    // denominator the field started with.
    type_ratio(&mask().le_aspect_ratio_denominator(), "0");
    type_ratio(&mask().le_aspect_ratio_numerator(), "1");
    ASSERT_EQ(vel::rooms(*window).pipeline.document.crop(), QRectF(20, 20, 100, 40));
    EXPECT_FALSE(vel::rooms(*window).pipeline.document.planes_changed()) << "no refit, no edit of the planes";

    // Completes 1:1, which a crop of 100 by 40 can't satisfy unchanged, so this one key both
    // refits the crop and marks the planes as changed.
    type_ratio(&mask().le_aspect_ratio_denominator(), "1");
    ASSERT_NE(vel::rooms(*window).pipeline.document.crop(), QRectF(20, 20, 100, 40));
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed()) << "the crop refitted is an edit";
}

// What the user types in a ratio field is what its key holds, the number
// read from the text, also when the field held that number already: no key
// stored yet, or one holding the number a little off from what the field
// shows of it.
TEST_F(MaskPanel, ARatioTypedIsStoredAsItsNumberAlsoWhenTheFieldHeldIt)
{
    using mask_widgets = vel::panel_widgets<vel::mask_panel>;
    struct typed_ratio
    {
        const char* case_name;
        // A pointer to the accessor and not to the field, because each row makes a new window and
        // the field has to be looked up in that one.
        zev::lineedit& (mask_widgets::*field)() const;
        const char* key;
        QVariant stored;  // invalid: no key stored
        const char* text;
        double kept;
    };
    const auto numerator = &mask_widgets::le_aspect_ratio_numerator;
    const auto denominator = &mask_widgets::le_aspect_ratio_denominator;
    // The first two rows type the number a field starts with when no key is stored. The third
    // stores 2.0000004, shown as "2", so typing "2" must still write exactly 2. The fourth types
    // 1.5 as "1.50", whose last key changes the text but not the number.
    const typed_ratio cases[] = {
        {"the numerator's start typed again", numerator, "aspect_ratio_numerator", QVariant(), "4", 4.0},
        {"the denominator's start typed again", denominator, "aspect_ratio_denominator", QVariant(), "3", 3.0},
        {"a number shown rounded typed as shown", numerator, "aspect_ratio_numerator", QVariant(2.0000004), "2",
         2.0},
        {"the number held spelled anew", denominator, "aspect_ratio_denominator", QVariant(1.5), "1.50", 1.5},
        {"another number", numerator, "aspect_ratio_numerator", QVariant(16.0), "2.5", 2.5},
    };
    for (const typed_ratio& each : cases)
    {
        SCOPED_TRACE(each.case_name);
        // The old window goes before the key is removed or set, so no live window holds the key's
        // former value while the store is prepared for the next one.
        window.reset();
        store()->remove(QLatin1String(each.key));
        if (each.stored.isValid())
            store()->setValue(QLatin1String(each.key), each.stored);
        window = make_window();
        type_ratio(&(mask().*each.field)(), QLatin1String(each.text));
        EXPECT_TRUE(store()->contains(QLatin1String(each.key)));
        EXPECT_EQ(store()->value(QLatin1String(each.key)).toDouble(), each.kept);
        // The field keeps the spelling typed: "1.50" isn't rewritten as "1.5", though the stored
        // number is 1.5.
        EXPECT_EQ((mask().*each.field)().text(), QLatin1String(each.text));
    }
}

// Follows one drag through its stages: the knot moves, the change is held, the wait runs out, and
// a single update follows for all five moves. The last move, 0.04 times 5, puts the black point at
// 0.2.
TEST_F(MaskPanel, KnotDragUpdatesOnceAfterItRests)
{
    load_photo(60, 40);
    zev::black_white_point_optimizer& optimizer = mask_optimizer(*window);
    const long long updates = vel::rooms(*window).image_update_count;
    // A continuous drag: each move reports 1 ms later and restarts the wait.
    for (int step = 1; step <= 5; ++step)
        optimizer.first_knot->setPos(zev::black_white_point_optimizer::knot_x(0.04f * step), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return optimizer_change_held(); }));
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !optimizer_change_held(); }));
    // Runs the events already queued, so an update posted together with the end of the wait is in
    // the count checked next.
    QTest::qWait(0);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    EXPECT_NEAR(optimizer.black_point, 0.2f, 0.01f);
    EXPECT_EQ(optimizer.black_point_manual, optimizer.black_point);
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed());
}

// Two changes close together: the click updates at once and starts a guard of 100 ms, and the drag
// within it must get its own update when the guard ends, not be lost.
TEST_F(MaskPanel, MidrangeMovesWithinTheGuardEndAtTheLastOne)
{
    load_photo(60, 40);
    zev::black_white_point_optimizer& optimizer = mask_optimizer(*window);
    const long long updates = vel::rooms(*window).image_update_count;
    auto handle_x = [&](float midrange) { return 9 + optimizer.span() * midrange; };

    // A right click on the handle puts the midrange back in the middle and
    // reports at once; a drag reports a moment after the move.
    const auto right_click_handle = [&] {
        // Turns the handle's place in the scene into a place on the viewport, which is the widget
        // that receives a graphics view's mouse events. The 3 added below aims inside the handle
        // and not at its origin.
        const QPoint at = optimizer.mapFromScene(optimizer.midrange_handle->scenePos() + QPointF(0, 3));
        QTest::mouseClick(optimizer.viewport(), Qt::RightButton, Qt::NoModifier, at);
    };
    // Started before the click, so the time measured is at least the time since the click and a
    // slow machine can't make the lower bound of 95 ms fail.
    QElapsedTimer since_first;
    since_first.start();
    right_click_handle();
    EXPECT_FLOAT_EQ(optimizer.midrange, 0.5f);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    // A drag arrives while the click holds the guard: it waits for the
    // guard's end (100 ms after the click, a coarse timer's 5 % early at
    // most) rather than updating on its report.
    optimizer.midrange_handle->setPos(handle_x(0.8f), optimizer.midrange_handle->y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vel::rooms(*window).image_update_count >= updates + 2; }));
    EXPECT_GE(since_first.elapsed(), 95);
    EXPECT_NEAR(optimizer.midrange, 0.8f, 0.01f);
}

TEST_F(MaskPanel, StoredKeysAreReadBackWithoutStoringOrUpdating)
{
    // The window reads the store while it is made, so the old one is closed first and the keys are
    // written before the new one exists.
    window.reset();
    store()->setValue("shrink_mask", true);
    store()->setValue("cb_aspect_ratio", true);
    store()->setValue("aspect_ratio_numerator", 16.0);
    store()->setValue("aspect_ratio_denominator", 9.5);
    store()->setValue("value_black", 0.2);
    store()->setValue("value_midrange", 0.25);
    window = make_window();
    EXPECT_TRUE(mask().checkbox_shrink_mask().isChecked());
    EXPECT_TRUE(mask().checkbox_aspect_ratio().isChecked());
    // No key was written for this box, so it shows its start value; the restored keys beside it
    // must not tick it.
    EXPECT_FALSE(vel::rooms(*window).editing.edits().auto_ai_mask);
    EXPECT_EQ(mask().le_aspect_ratio_numerator().text(), "16");
    EXPECT_EQ(mask().le_aspect_ratio_denominator().text(), "9.5");
    // The editing state holds what the restored controls show.
    EXPECT_TRUE(vel::rooms(*window).editing.edits().shrink_mask);
    EXPECT_TRUE(vel::rooms(*window).editing.edits().crop_aspect_kept);
    EXPECT_EQ(vel::rooms(*window).editing.edits().crop_aspect_numerator, 16.0);
    EXPECT_EQ(vel::rooms(*window).editing.edits().crop_aspect_denominator, 9.5);
    EXPECT_NEAR(mask_optimizer(*window).black_point, 0.2f, 0.01f);
    EXPECT_FLOAT_EQ(mask_optimizer(*window).midrange, 0.25f);
    // The new window's count is 1 although six keys were restored: reading them back must not add
    // an update for each.
    EXPECT_EQ(vel::rooms(*window).image_update_count, 1);
    // A progress bar whose minimum and maximum are both 0 shows a busy indicator in Qt; with 100
    // it can show a share of the work.
    EXPECT_EQ(mask().progress_ai_mask().maximum(), 100);
}

TEST_F(MaskPanel, TheBrushRecordTakesShrinkMaskFromTheEditingStateAndGivesItBackThroughTheBox)
{
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::shrink_mask, false);
    for (const bool ticked : {true, false})
    {
        // The state alone changes, the box stays unticked: the record
        // follows the state.
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::shrink_mask, ticked);
        // The -1 passed in is neither 1 nor 0, so getting it back would fail in both rounds.
        EXPECT_EQ(vel::rooms(*window).side_files.brush_control_value("shrink_mask", -1), ticked ? 1.0 : 0.0) << ticked;
    }
    // The state was left at false by the loop, so the 1 is a real change, and it must reach both
    // the box and the state.
    vel::rooms(*window).side_files.apply_brush_control_value("shrink_mask", 1);
    EXPECT_TRUE(mask().checkbox_shrink_mask().isChecked());
    EXPECT_TRUE(vel::rooms(*window).editing.edits().shrink_mask);
}
// Restored values show in the panel's widgets; a widget set by code alone
// (not by the user's hand) leaves the editing state as it was.
TEST_F(MaskPanel, RestoredValuesShowAndAWidgetSetByCodeWritesNothing)
{
    window.reset();
    // The faders store positions while the fields show amounts: 1300 shows 19, 1150 shows 14, and
    // the smoothness position 500 shows 1.9.
    store()->setValue("mask_blur", 1300.0);
    store()->setValue("hole_remover", 1150.0);
    store()->setValue("mask_blur_alt", true);
    store()->setValue("auto_ai_mask", true);
    store()->setValue("shrink_mask", true);
    store()->setValue("aspect_ratio_numerator", 16.0);
    store()->setValue("brush_smoothness", 500);
    window = make_window();
    EXPECT_EQ(mask().fader_mask_blur().value(), 1300);
    EXPECT_EQ(mask().le_mask_blur().text(), "19");
    EXPECT_EQ(mask().fader_hole_remover().value(), 1150);
    EXPECT_EQ(mask().le_hole_remover().text(), "14");
    EXPECT_TRUE(mask().mask_blur_alt().isChecked());
    EXPECT_TRUE(mask().cb_auto_ai_mask().isChecked());
    EXPECT_TRUE(mask().checkbox_shrink_mask().isChecked());
    EXPECT_EQ(mask().le_aspect_ratio_numerator().text(), "16");
    EXPECT_EQ(mask().fader_brush_smoothness().value(), 500);
    EXPECT_EQ(mask().le_brush_smoothness().text(), "1.9");

    // A copy, not a reference: edits() gives access to the state itself, and a reference would
    // follow the very changes this test has to rule out.
    const vel::photo_edits before = vel::rooms(*window).editing.edits();
    // The values set from here on differ from the restored ones wherever those are checked by
    // number, so a handler that wrote to the state would show. The false passed to the faders'
    // set_value marks a move not made by the user.
    mask().fader_mask_blur().setValue(100);
    mask().le_mask_blur().setText("9");
    mask().fader_stain_remover().setValue(2000);
    mask().le_stain_remover().setText("44");
    mask().fader_mask_enlarge().set_value(700, false);
    mask().mask_blur_alt().setChecked(false);
    mask().b_highlight_markings().setChecked(!mask().b_highlight_markings().isChecked());
    mask().b_show_stain_remover().setChecked(!mask().b_show_stain_remover().isChecked());
    mask().cb_auto_ai_mask().setChecked(false);
    mask().checkbox_shrink_mask().setChecked(false);
    mask().checkbox_aspect_ratio().setChecked(true);
    mask().le_aspect_ratio_numerator().setText("2");
    mask().le_brush_smoothness().setText("7");
    mask().fader_brush_smoothness().set_value(900, false);
    const vel::photo_edits& now = vel::rooms(*window).editing.edits();
    EXPECT_EQ(now.mask_blur, 1300);
    EXPECT_EQ(now.mask_blur_field, 19);
    EXPECT_EQ(now.stain_remover, before.stain_remover);
    EXPECT_EQ(now.dust_remover_field, before.dust_remover_field);
    EXPECT_EQ(now.mask_enlarge, before.mask_enlarge);
    EXPECT_TRUE(now.mask_blur_inward);
    EXPECT_EQ(now.edits_highlighted, before.edits_highlighted);
    EXPECT_EQ(now.stains_highlighted, before.stains_highlighted);
    EXPECT_TRUE(now.auto_ai_mask);
    EXPECT_TRUE(vel::rooms(*window).editing.edits().shrink_mask);
    EXPECT_FALSE(vel::rooms(*window).editing.edits().crop_aspect_kept);
    EXPECT_EQ(vel::rooms(*window).editing.edits().crop_aspect_numerator, 16.0);
    EXPECT_FLOAT_EQ(vel::rooms(*window).editing.brush_smoothness(), 1.9f);
    EXPECT_EQ(vel::rooms(*window).editing.brush_smoothness_position(), 500);
    // The snapshot for the pipeline is built from the state as well: 19, while the field now shows
    // 9.
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().mask_blur, 19);
}

// The optimizer's points are the editing state's: the widget shows what the
// state holds, whoever set it (a value set there, a side file read back, a
// stored key), and the state then holds what the widget makes of it (its
// knots lie on its track), a paint included; the user's drag writes the
// state and is a change.
TEST_F(MaskPanel, TheOptimizerShowsThePointsTheEditingStateHolds)
{
    load_photo(60, 40);
    vel::mask_panel& mask = vel::rooms(*window).mask;
    zev::black_white_point_optimizer& optimizer = mask_optimizer(*window);
    vel::editing_state& editing = vel::rooms(*window).editing;
    using bw = zev::black_white_point_optimizer;
    // Compares exactly, without tolerance: the state must hold the very floats the widget worked
    // out, not the ones first asked for. Otherwise a repaint could look like a change made by the
    // user.
    const auto agree = [&] {
        const vel::photo_edits& held = editing.edits();
        EXPECT_EQ(held.black_point, optimizer.black_point);
        EXPECT_EQ(held.white_point, optimizer.white_point);
        EXPECT_EQ(held.black_point_manual, optimizer.black_point_manual);
        EXPECT_EQ(held.white_point_manual, optimizer.white_point_manual);
        EXPECT_EQ(held.midrange, optimizer.midrange);
    };

    {
        SCOPED_TRACE("set in the editing state");
        editing.set_edit(&vel::photo_edits::white_point, 0.75f);
        editing.set_edit(&vel::photo_edits::black_point, 0.25f);
        editing.set_edit(&vel::photo_edits::midrange, 0.6f);
        EXPECT_NEAR(optimizer.left_hand_knot()->x(), bw::knot_x(0.25f), 0.01);
        EXPECT_NEAR(optimizer.right_hand_knot()->x(), bw::knot_x(0.75f), 0.01);
        EXPECT_NEAR(editing.edits().black_point, 0.25f, 0.001f);
        EXPECT_FLOAT_EQ(editing.edits().midrange, 0.6f);
        agree();
        optimizer.grab();  // a paint derives the points again
        agree();
        EXPECT_NEAR(editing.edits().white_point, 0.75f, 0.001f);
    }
    {
        SCOPED_TRACE("a side file's points, the black one past the white one");
        // Takes the present values as the settled ones, so changed() further down speaks of the
        // restored points alone.
        vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
        // The black point, 0.8, lies past the white point held so far, about 0.75. Setting it
        // against that old white point would make the knots cross; both must arrive at 0.8 and 0.9
        // as given.
        mask.apply_optimizer_points(vel::optimizer_points{0.8f, 0.9f, 0.3f});
        EXPECT_NEAR(optimizer.left_hand_knot()->x(), bw::knot_x(0.8f), 0.01);
        EXPECT_NEAR(optimizer.right_hand_knot()->x(), bw::knot_x(0.9f), 0.01);
        EXPECT_NEAR(editing.edits().black_point_manual, 0.8f, 0.001f);
        EXPECT_NEAR(editing.edits().white_point_manual, 0.9f, 0.001f);
        EXPECT_NEAR(editing.edits().black_point, 0.8f, 0.001f);
        EXPECT_NEAR(editing.edits().white_point, 0.9f, 0.001f);
        EXPECT_FLOAT_EQ(editing.edits().midrange, 0.3f);
        agree();
        EXPECT_FALSE(editing.value_changes().changed()) << "a restore is no change";
    }
    {
        // Points whose knots' places give another float back, as a paint
        // works them out again.
        SCOPED_TRACE("a side file's points, painted");
        vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
        mask.apply_optimizer_points(vel::optimizer_points{0.35f, 0.7f, 0.5f});
        optimizer.grab();
        agree();
        EXPECT_FALSE(editing.value_changes().changed()) << "a paint of restored points is no change";
    }
    {
        SCOPED_TRACE("a stored key read back");
        // Goes through the settings' binding for the key, the path of a stored value, and reads it
        // back the same way below.
        vel::rooms(*window).settings.apply_bound(QStringLiteral("value_black"), QVariant(0.5f));
        EXPECT_NEAR(optimizer.left_hand_knot()->x(), bw::knot_x(0.5f), 0.01);
        EXPECT_NEAR(editing.edits().black_point, 0.5f, 0.001f);
        agree();
        EXPECT_EQ(vel::rooms(*window).settings.bound_value(QStringLiteral("value_black")).toFloat(), editing.edits().black_point);
    }
    {
        SCOPED_TRACE("the user's drag");
        vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
        // Moving the knot reports a moment later. The paint right after it comes first, and the
        // state must already have the move by then.
        optimizer.first_knot->setPos(bw::knot_x(0.1f), 0);
        optimizer.grab();
        EXPECT_TRUE(editing.value_changes().changed()) << "a paint before the knot's report takes the move";
        ASSERT_TRUE(QTest::qWaitFor([&] { return optimizer_change_held(); }));
        EXPECT_NEAR(editing.edits().black_point, 0.1f, 0.001f);
        EXPECT_NEAR(editing.edits().black_point_manual, 0.1f, 0.001f);
        agree();
        EXPECT_TRUE(editing.value_changes().changed());
        // Waits until the held change has run out, so the test doesn't end with the drag's wait
        // still pending.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !optimizer_change_held(); }));
    }
}
}  // namespace
