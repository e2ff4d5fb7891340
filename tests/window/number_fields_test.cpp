// The panels' number fields hold numbers in the editing state. What a user
// can type into them (or a settings file brings back) is read into that
// number once, where the field writes the state: the image update and the
// output step read the number, and a save writes back the text as it was.
// These tables pin, text by text, the number held, the control the image
// update takes and the bytes the settings keep.
#include <functional>
#include <limits>
#include <optional>

#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/stain_remover.h"
#include "src/settings/settings_keeper.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/window_fixture.h"

namespace
{
using NumberFields = WindowTest;

// Clears the field with a key and types the text into it.
void type_number_text(QLineEdit& field, const QString& text)
{
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, text);
}

// A text of the save panel's output size fields, which take any text, and
// what the output step reads in it: the whole number (a pixel count, a
// size) and the number (a percentage).
struct output_text
{
    const char* text;
    std::optional<int> whole;
    std::optional<double> number;
};

const std::vector<output_text>& output_texts()
{
    static const std::vector<output_text> table = {
        {"", std::nullopt, std::nullopt},
        {"640", 640, 640.0},
        {" 480", 480, 480.0},
        {"480 ", 480, 480.0},
        {"0100", 100, 100.0},
        {"+5", 5, 5.0},
        {"-3", -3, -3.0},
        {"0", 0, 0.0},
        {"1e2", 100, 100.0},
        {"640.5", std::nullopt, 640.5},
        {"12,5", std::nullopt, 12.5},
        {"1.000,5", std::nullopt, 1000.5},
        {"1,000.0", 1000, 1000.0},
        {"2147483648", std::nullopt, 2147483648.0},
        {"-2147483648", std::numeric_limits<int>::min(), -2147483648.0},
        {"abc", std::nullopt, std::nullopt},
        {"12px", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
    };
    return table;
}

// The four fields, each with its settings key, the save panel's widget and
// the members they write.
using save_widgets = vel::panel_widgets<vel::save_panel>;
struct output_field
{
    const char* key;
    QLineEdit& (save_widgets::*widget)() const;
    vel::typed_number vel::photo_edits::*member;
    const vel::typed_number vel::output_controls::*control;
};

const output_field output_fields[] = {
    {"le_output_size_x", &save_widgets::le_output_size_x, &vel::photo_edits::output_width,
     &vel::output_controls::output_width},
    {"le_output_size_y", &save_widgets::le_output_size_y, &vel::photo_edits::output_height,
     &vel::output_controls::output_height},
    {"le_output_size_border", &save_widgets::le_output_size_border, &vel::photo_edits::padding,
     &vel::output_controls::padding},
    {"le_output_keep_motive_border", &save_widgets::le_output_keep_motive_border, &vel::photo_edits::margin,
     &vel::output_controls::margin},
};

TEST_F(NumberFields, OutputSizeTextsComeBackAsStoredAndReadAsTheirNumbers)
{
    for (const output_text& row : output_texts())
    {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        const QString text = QString::fromUtf8(row.text);
        {
            const auto settings = store();
            settings->clear();
            for (const output_field& field : output_fields)
                settings->setValue(QLatin1String(field.key), text);
            settings->sync();
        }
        const auto window = make_window();
        const vel::output_controls controls = vel::rooms(*window).pipeline.build_controls().output;
        for (const output_field& field : output_fields)
        {
            SCOPED_TRACE(field.key);
            const vel::typed_number& held = vel::rooms(*window).editing.edits().*field.member;
            EXPECT_EQ(held.text().toStdString(), row.text);
            EXPECT_EQ(held.whole(), row.whole);
            EXPECT_EQ(held.number(), row.number);
            EXPECT_EQ((controls.*field.control).whole(), row.whole);
            EXPECT_EQ((controls.*field.control).number(), row.number);
            EXPECT_EQ((widgets_of(vel::rooms(*window).saving).*field.widget)().text(), text);
        }
        // Saved back, each key keeps the bytes it was read from.
        vel::rooms(*window).settings.save_bound();
        for (const output_field& field : output_fields)
            EXPECT_EQ(vel::rooms(*window).settings.settings.value(QLatin1String(field.key)).toString().toStdString(), row.text)
                << field.key;
    }
}

TEST_F(NumberFields, OutputSizeTextsTypedAreStoredAsTyped)
{
    const auto window = make_window();
    for (const output_text& row : output_texts())
    {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        const QString text = QString::fromUtf8(row.text);
        for (const output_field& field : output_fields)
        {
            SCOPED_TRACE(field.key);
            auto& widget = (widgets_of(vel::rooms(*window).saving).*field.widget)();
            type_number_text(widget, text);
            const vel::typed_number& held = vel::rooms(*window).editing.edits().*field.member;
            EXPECT_EQ(held.text().toStdString(), row.text);
            EXPECT_EQ(held.whole(), row.whole);
            EXPECT_EQ(held.number(), row.number);
        }
        vel::rooms(*window).settings.save_bound();
        for (const output_field& field : output_fields)
            EXPECT_EQ(vel::rooms(*window).settings.settings.value(QLatin1String(field.key)).toString().toStdString(), row.text)
                << field.key;
    }
}

// A text typed into one of the whole-number fields beside a fader, whose
// validator lets it in, and the number the field then holds.
struct whole_text
{
    const char* text;
    std::optional<int> held;
};

TEST_F(NumberFields, WholeNumberFieldsHoldTheNumberTyped)
{
    const auto window = make_window();
    const whole_text texts[] = {
        {"12", 12}, {"007", 7}, {"0", 0}, {"", std::nullopt}, {"+5", 5}, {"+", std::nullopt}, {"100", 100},
    };
    const auto mask = widgets_of(vel::rooms(*window).mask);
    struct field_row
    {
        const char* name;
        QLineEdit& widget;
        std::optional<int> vel::photo_edits::*member;
        // The control the image update takes for the number held.
        std::function<void(const vel::pipeline_controls&, std::optional<int>)> expect_control;
    };
    const field_row fields[] = {
        {"le_stain_remover", mask.le_stain_remover(), &vel::photo_edits::dust_remover_field,
         [](const vel::pipeline_controls& c, std::optional<int> held) { EXPECT_EQ(c.dust_remover, held); }},
        {"le_hole_remover", mask.le_hole_remover(), &vel::photo_edits::hole_remover_field,
         [](const vel::pipeline_controls& c, std::optional<int> held) { EXPECT_EQ(c.hole_remover, held); }},
        {"le_mask_enlarge", mask.le_mask_enlarge(), &vel::photo_edits::mask_enlarge_field,
         [](const vel::pipeline_controls& c, std::optional<int> held) {
             EXPECT_EQ(c.mask_enlarge, held.value_or(0));
         }},
        {"le_mask_blur", mask.le_mask_blur(), &vel::photo_edits::mask_blur_field,
         [](const vel::pipeline_controls& c, std::optional<int> held) { EXPECT_EQ(c.mask_blur, held.value_or(0)); }},
        {"le_shadow_strength", widgets_of(vel::rooms(*window).background).le_shadow_strength(),
         &vel::photo_edits::shadow_strength_field,
         [](const vel::pipeline_controls& c, std::optional<int> held) {
             EXPECT_EQ(c.shadow_strength, held.value_or(0));
         }},
    };
    for (const field_row& field : fields)
        for (const whole_text& row : texts)
        {
            SCOPED_TRACE(std::string(field.name) + " \"" + row.text + "\"");
            QLineEdit& widget = field.widget;
            type_number_text(widget, QString::fromUtf8(row.text));
            ASSERT_EQ(widget.text(), QString::fromUtf8(row.text)) << "the validator let it in";
            EXPECT_EQ(vel::rooms(*window).editing.edits().*field.member, row.held);
            field.expect_control(vel::rooms(*window).pipeline.build_controls(), row.held);
        }
}

TEST_F(NumberFields, AnEmptyDustFieldSwitchesTheStainRemoverOff)
{
    const auto window = make_window();
    auto& dust = widgets_of(vel::rooms(*window).mask).le_stain_remover();
    auto& holes = widgets_of(vel::rooms(*window).mask).le_hole_remover();
    type_number_text(holes, QStringLiteral("30"));
    type_number_text(dust, QStringLiteral("0"));
    vel::pipeline_controls controls = vel::rooms(*window).pipeline.build_controls();
    const std::optional<vel::stain_limits> on = vel::stain_limits_from(controls.hole_remover, controls.dust_remover);
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->holes, 30);
    EXPECT_EQ(on->dust, 0);
    type_number_text(dust, QString());
    controls = vel::rooms(*window).pipeline.build_controls();
    EXPECT_FALSE(vel::stain_limits_from(controls.hole_remover, controls.dust_remover).has_value());
}

TEST_F(NumberFields, ANumberSetByCodeShowsInItsField)
{
    const auto window = make_window();
    auto& blur = widgets_of(vel::rooms(*window).mask).le_mask_blur();
    type_number_text(blur, QStringLiteral("007"));
    EXPECT_EQ(vel::rooms(*window).editing.edits().mask_blur_field, 7);
    EXPECT_EQ(blur.text(), "007") << "a number being typed stays as typed";
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::mask_blur_field, 12);
    EXPECT_EQ(blur.text(), "12");
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::mask_blur_field, std::nullopt);
    EXPECT_EQ(blur.text(), "");
    auto& width = widgets_of(vel::rooms(*window).saving).le_output_size_x();
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::output_width, vel::typed_number(QStringLiteral(" 0800")));
    EXPECT_EQ(width.text(), " 0800");
    EXPECT_EQ(vel::rooms(*window).editing.edits().output_width.whole(), 800);
}
}  // namespace
