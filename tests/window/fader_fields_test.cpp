// The number fields beside the panels' faders: a value typed into one and
// ended with Enter or by leaving the field reaches the fader, the editing
// state and the pipeline, as a move of the fader does.
#include <functional>
#include <optional>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/views/zev_graphics_view.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/lineedit.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
using edits = vel::photo_edits;

// Drives the number fields and the faders beside them through a window, and checks that field,
// fader, editing state and pipeline controls agree. The first test walks a table of fields twice,
// once per way of ending the input, and goes from typed text to the stored values. The second goes
// the other way, from a stored setting to the fader's position and the number shown. The rows of a
// test share one window, so what one row sets is still there for the rows after it; both tests
// therefore set or check the starting position before they act.
class FaderFields : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The photo is 40 by 30 and the background image below has the same size. The base
        // fixture's set-up has to come first, since the window is used from here on.
        load_photo(40, 30);
        // The tinting works on an image background only.
        vel::rooms(*window).pipeline.image_background = vel::photo_image(40, 30, 4);
        vel::rooms(*window).background.show_image_type();
        widgets_of(vel::rooms(*window).background).b_background_image().click();
        // Delivers the events the click has posted, so that they are not left over for the test
        // body.
        QCoreApplication::sendPostedEvents();
    }
};

// How a typed value is ended.
enum class ending
{
    enter,
    leaving,
};

// One field and fader pair with its expected outcome. The widgets are given as functions of the
// window, because the table is built without one and looks them up only when a row runs.
struct fader_field_row
{
    const char* what;
    std::function<QLineEdit*(MainWindow&)> field;
    std::function<zev::fader*(MainWindow&)> fader;
    const char* typed;
    int position;  // where the typed value puts the fader
    // Checks the stored edits and the pipeline's controls separately, as the two may hold
    // different numbers for the same input: a position in one, a size in the other.
    std::function<void(MainWindow&, const edits&, const vel::pipeline_controls&)> expect;
};

// In the background rows the typed number is also the position, so 40 puts the fader at 40. In the
// mask rows the two differ: the remover, enlarge and blur pairs fit 1000 times the base 10
// logarithm, rounded up. For 7 that is 845.1, so 846; for 3 it is 477.1, so 478; for 12 it is
// 1079.2, so 1080. Brush smoothness, with 5 at 797, does not follow this rule.
std::vector<fader_field_row> fader_fields()
{
    return {
        // ---- background panel ----
        {"background blur",
         [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).background).le_background_blur(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).background).fader_background_blur(); },
         "40", 40,
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.background_blur, 40);
             EXPECT_EQ(c.background_blur, 40);
         }},
        {"tinting", [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).background).le_tinting(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).background).fader_tinting(); },
         "25", 25,
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.tinting, 25);
             EXPECT_FLOAT_EQ(c.tint_value, 25);
         }},
        {"shadow intensity",
         [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).background).le_shadow_strength(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).background).fader_shadow_strength(); },
         "30", 30,
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.shadow_strength, 30);
             EXPECT_EQ(c.shadow_strength, 30);
         }},
        // ---- mask panel ----
        {"brush smoothness",
         [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).mask).le_brush_smoothness(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).mask).fader_brush_smoothness(); }, "5", 797,
         [](MainWindow& w, const edits&, const vel::pipeline_controls&) {
             // Read through the editing state's own accessor, as a float; this row looks at
             // neither the edits nor the controls.
             EXPECT_FLOAT_EQ(vel::rooms(w).editing.brush_smoothness(), 5.0f);
         }},
        {"dust remover", [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).mask).le_stain_remover(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).mask).fader_stain_remover(); }, "12", 1080,
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             // The edits keep the fader's position, 1080, while the controls get the size that was
             // typed, 12. Swapping the two would still compile, as both compare with an int.
             EXPECT_EQ(e.stain_remover, 1080);
             EXPECT_EQ(c.dust_remover, 12);
         }},
        {"hole remover", [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).mask).le_hole_remover(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).mask).fader_hole_remover(); }, "7", 846,
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.hole_remover, 846);
             EXPECT_EQ(c.hole_remover, 7);
         }},
        {"mask enlarge", [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).mask).le_mask_enlarge(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).mask).fader_mask_enlarge(); }, "3", 478,
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.mask_enlarge, 478);
             EXPECT_EQ(c.mask_enlarge, 3);
         }},
        {"mask blur", [](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).mask).le_mask_blur(); },
         [](MainWindow& w) -> zev::fader* { return &widgets_of(vel::rooms(w).mask).fader_mask_blur(); }, "7", 846,
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.mask_blur, 846);
             EXPECT_EQ(c.mask_blur, 7);
         }},
    };
}

TEST_F(FaderFields, TypedValueReachesTheFaderTheEditingStateAndThePipeline)
{
    // The second pass meets the faders where the first left them, tinting at 25 for example.
    // Without the reset inside the loop, typing 25 again would change nothing.
    for (const ending end : {ending::enter, ending::leaving})
        for (const fader_field_row& row : fader_fields())
        {
            SCOPED_TRACE(std::string(row.what) + (end == ending::enter ? ", Enter" : ", leaving the field"));
            window->activateWindow();
            // Keyboard focus needs an active window; without it the focus check below would fail
            // and leaving the field could not be told.
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            QLineEdit* const field = row.field(*window);
            zev::fader* const fader = row.fader(*window);
            // From a value of the fader's own, so that the typed one is a change.
            fader->set_value(static_cast<float>(fader->minimum()), true);
            QTest::mouseRelease(fader, Qt::LeftButton);
            // Counted after the reset and its release, so that the updates these have made by now
            // are not taken for the typed value's.
            const long long updates = vel::rooms(*window).image_update_count;

            QTest::mouseClick(field, Qt::LeftButton);
            ASSERT_TRUE(field->hasFocus());
            // Select and Backspace empty the field first, so the typed digits are not joined to
            // the old number.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QString::fromLatin1(row.typed));
            // Leaving moves the focus to the main view, which ends the edit in the line edit
            // without any key.
            if (end == ending::enter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                vel::rooms(*window).viewing.view_main->setFocus(Qt::MouseFocusReason);

            EXPECT_EQ(fader->value(), row.position);
            EXPECT_EQ(field->text(), row.typed) << "the field keeps what was typed";
            // Asks for at least one update, not an exact number, so a field that composes the
            // picture more than once still passes.
            EXPECT_GT(vel::rooms(*window).image_update_count, updates) << "the picture is composed anew";
            row.expect(*window, vel::rooms(*window).editing.edits(), vel::rooms(*window).pipeline.build_controls());
            // What the fader stores, it stores for the typed value too.
            if (fader == &widgets_of(vel::rooms(*window).background).fader_shadow_strength())
            {
                // A missing key would read as 0 and fail against 30.
                EXPECT_EQ(store()->value("shadow_strength").toInt(), row.position);
            }
        }
}

// A settings restore of a fader with a number field beside it, one row per
// pair: a fader the restore moves shows the size of its new position in the
// field; a fader it leaves where it stands leaves the field as it is (a
// number typed and not yet ended, say).
TEST_F(FaderFields, ASettingsRestoreShowsTheSizeInTheFieldOnlyWhereItMovesTheFader)
{
    // Pointers to members let one loop check every pair. The position is a plain int, the field's
    // number an optional, which compares unequal to any int while it is empty.
    struct restored_pair
    {
        const char* key;
        int edits::*position;
        std::optional<int> edits::*size;
        const QLineEdit& field;
        int restored_position;
        int shown_size;
    };
    const auto mask = widgets_of(vel::rooms(*window).mask);
    const auto background = widgets_of(vel::rooms(*window).background);
    const restored_pair pairs[] = {
        {"mask_blur", &edits::mask_blur, &edits::mask_blur_field, mask.le_mask_blur(), 846, 7},
        {"mask_enlarge", &edits::mask_enlarge, &edits::mask_enlarge_field, mask.le_mask_enlarge(), 478, 3},
        {"stain_remover", &edits::stain_remover, &edits::dust_remover_field, mask.le_stain_remover(), 1080, 12},
        {"hole_remover", &edits::hole_remover, &edits::hole_remover_field, mask.le_hole_remover(), 846, 7},
        {"shadow_strength", &edits::shadow_strength, &edits::shadow_strength_field, background.le_shadow_strength(),
         30, 30},
    };
    // A reference, so each look at the edits below sees what the restore has just changed.
    vel::editing_state& editing = vel::rooms(*window).editing;
    for (const restored_pair& pair : pairs)
    {
        SCOPED_TRACE(pair.key);
        const QLineEdit& field = pair.field;
        // If the fader already stood at the restored position, the restore would not move it and
        // the first half of the check would prove nothing.
        ASSERT_NE(editing.edits().*pair.position, pair.restored_position);
        store()->setValue(pair.key, pair.restored_position);
        vel::rooms(*window).settings.restore_bound(pair.key);
        EXPECT_EQ(editing.edits().*pair.position, pair.restored_position);
        EXPECT_EQ(editing.edits().*pair.size, pair.shown_size) << "the fader moved: the field shows its size";
        // The field shows the size and not the position: 7 for a mask blur stored as 846.
        EXPECT_EQ(field.text(), QString::number(pair.shown_size));

        // A number in the field that has not reached the fader.
        editing.set_edit(pair.size, std::optional<int>(5));
        // The store still holds the position the fader now has, so this second restore moves
        // nothing. The 5 set above differs from every size in the table (7, 3, 12, 7 and 30), so a
        // field wrongly rewritten would show.
        vel::rooms(*window).settings.restore_bound(pair.key);
        EXPECT_EQ(editing.edits().*pair.position, pair.restored_position);
        EXPECT_EQ(editing.edits().*pair.size, 5) << "the fader stayed: the field keeps its number";
        EXPECT_EQ(field.text(), "5");
    }
}
}  // namespace
