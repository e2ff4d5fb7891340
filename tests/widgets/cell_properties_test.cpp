/*
 * Checks how layout properties reach a cell and how style sheet text is merged. Property objects
 * such as qt::margin are globals: calling one stores its arguments in the object, and cell::set or
 * layout::add applies them, so a value stays until the next call. Widget properties act on the
 * widget within that call, while margins and paddings land in fields of the cell. The style tests
 * compare whole strings, so declaration order and semicolons count.
 */
#include <functional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "toolkit/widgets/cell.h"
#include "toolkit/widgets/cell_properties.h"
#include "toolkit/widgets/layout.h"
#include "toolkit/widgets/stylesheet.h"

namespace
{
namespace qt = zev::qt;

// An id is the property's position in this list, from margin at 0 to size_and_column_from_widget
// at 28, so inserting one in the middle shifts the ids after it.
TEST(CellProperties, IdsFollowTheTableOrder)
{
    const std::vector<const qt::property*> in_order = {
        &qt::margin,        &qt::margin_top,       &qt::margin_bottom,      &qt::margin_left,
        &qt::margin_right,  &qt::padding,          &qt::padding_top,        &qt::padding_bottom,
        &qt::padding_left,  &qt::padding_right,    &qt::width,              &qt::height,
        &qt::fixed_size,    &qt::content_style,    &qt::background_style,   &qt::transparent,
        &qt::row_height,    &qt::row_span,         &qt::column_span,        &qt::column_width,
        &qt::hidden,        &qt::disabled,         &qt::first_column_width, &qt::line_break,
        &qt::offset_x,      &qt::offset_y,         &qt::offset,             &qt::size_from_widget,
        &qt::size_and_column_from_widget};
    for (size_t id = 0; id < in_order.size(); ++id)
        EXPECT_EQ(in_order[id]->id, static_cast<int>(id));
}

// The arguments stay in the global object after the call. margin(8) after margin(15, 10) leaves 8
// in all four places, so nothing of the earlier call survives.
TEST(CellProperties, MissingValuesRepeatTheLastOne)
{
    qt::margin(15, 10);
    EXPECT_EQ(qt::margin.values, (std::vector<int>{15, 10, 10, 10}));
    qt::margin(8);
    EXPECT_EQ(qt::margin.values, (std::vector<int>{8, 8, 8, 8}));
    qt::offset(3);
    EXPECT_EQ(qt::offset.values, (std::vector<int>{3, 3}));

    qt::cell target;
    target.set(qt::margin(15, 10));
    EXPECT_EQ(target.margin_top, 15);
    EXPECT_EQ(target.margin_right, 10);
    EXPECT_EQ(target.margin_bottom, 10);
    EXPECT_EQ(target.margin_left, 10);
}

// Arguments of set apply in order: margin_top(5) before margin(1, 2, 3, 4) leaves 1, the other way
// round 5. Four values run from top first to left last, hence the 4 in padding_left.
TEST(CellProperties, TheLaterEntryWins)
{
    struct later_wins_case
    {
        const char* name;
        std::function<void(qt::cell&)> apply;
        std::function<float(const qt::cell&)> read;
        float expected;
    };
    const std::vector<later_wins_case> cases = {
        {"margin after margin_top", [](qt::cell& c) { c.set(qt::margin_top(5), qt::margin(1, 2, 3, 4)); },
         [](const qt::cell& c) { return c.margin_top; }, 1},
        {"margin_top after margin", [](qt::cell& c) { c.set(qt::margin(1, 2, 3, 4), qt::margin_top(5)); },
         [](const qt::cell& c) { return c.margin_top; }, 5},
        {"padding after padding_left", [](qt::cell& c) { c.set(qt::padding_left(7), qt::padding(1, 2, 3, 4)); },
         [](const qt::cell& c) { return c.padding_left; }, 4},
        {"width after fixed_size", [](qt::cell& c) { c.set(qt::fixed_size(30, 40), qt::width(12)); },
         [](const qt::cell& c) { return c.width; }, 12},
        {"offset_x after offset", [](qt::cell& c) { c.set(qt::offset(3, 4), qt::offset_x(9)); },
         [](const qt::cell& c) { return static_cast<float>(c.offset_x); }, 9},
        {"the same property twice keeps the second value",
         [](qt::cell& c) {
             // Both lists come from the same global margin_left, and only the first is passed on.
             // The expected 2 means a list does not freeze the 1 it was built with: the second
             // call overwrites it before set reads it.
             qt::property_list first = qt::margin_left(1);
             qt::property_list second = qt::margin_left(2);
             c.set(first, qt::margin_right(0));
         },
         [](const qt::cell& c) { return c.margin_left; }, 2},
    };
    for (const later_wins_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        qt::cell target(new QWidget);
        test.apply(target);
        EXPECT_EQ(test.read(target), test.expected);
        delete target.content;
    }
}

TEST(CellProperties, WidgetPropertiesActAtOnce)
{
    QWidget parent;
    parent.setFixedSize(200, 100);
    auto* grid = new qt::layout(&parent, 1, false);
    auto* button = new QPushButton;
    // size_and_column_from_widget takes the current size, so the button needs a known one before
    // it is added; the 44 goes to both width and first_column_width.
    button->resize(44, 22);
    grid->add(button, qt::hidden, qt::disabled, qt::size_and_column_from_widget, qt::transparent,
              qt::background_style(QStringLiteral("border:none;")), qt::row_height(30), qt::line_break);
    const qt::cell* stored = qt::cell_registry::find(button);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(stored->width, 44);
    EXPECT_EQ(stored->height, 22);
    EXPECT_EQ(stored->first_column_width, 44);
    EXPECT_TRUE(stored->line_break);
    EXPECT_EQ(grid->row_heights, std::vector<int>{30});
    EXPECT_EQ(stored->background()->styleSheet(),
              QStringLiteral("background-color:none;background-image:none;border:none;"));

    auto* fixed = new QWidget;
    grid->add(fixed, qt::fixed_size(33, 11));
    EXPECT_EQ(fixed->minimumSize(), QSize(33, 11));
    EXPECT_EQ(fixed->maximumSize(), QSize(33, 11));

    // A cell without a widget must accept hidden and content_style, which have nothing to act on,
    // and still create its background. Background text is appended, not merged, so transparent
    // given twice appears twice.
    qt::cell empty;
    empty.set(qt::hidden, qt::content_style(QStringLiteral("a:b;")), qt::transparent, qt::transparent);
    EXPECT_EQ(empty.background()->styleSheet(),
              QStringLiteral("background-color:none;background-image:none;background-color:none;background-image:none;"));
    delete empty.background();
}

TEST(StyleSheet, ContentStyleSortsDeclarationsAndTheTextWins)
{
    struct content_style_case
    {
        QString existing;
        QString merged;
        QString expected;
    };
    // The result is sorted by property name, and the new text wins where both name the same one:
    // color:red gives way to color:blue while margin stays. A leading space is kept and sorts
    // before letters. Pieces with no colon, no value or no name are dropped.
    const std::vector<content_style_case> cases = {
        {"", "font-size:14px;", "font-size:14px;"},
        {"", "background-color:none;background-image:none;", "background-color:none;background-image:none;"},
        {"color:red;margin:1px;", "border:none;color:blue", "border:none;color:blue;margin:1px;"},
        {"", " spaced:1;plain:2;", " spaced:1;plain:2;"},
        {"", "no colon;empty:;:nameless;kept:1;", "kept:1;"},
    };
    for (const content_style_case& test : cases)
    {
        SCOPED_TRACE(test.merged.toStdString());
        QWidget content;
        content.setStyleSheet(test.existing);
        qt::cell target(&content);
        target.set(qt::content_style(test.merged));
        EXPECT_EQ(content.styleSheet(), test.expected);
        delete target.background();
    }
}

TEST(StyleSheet, GroupsWithASelectorAreWrittenInBraces)
{
    qt::stylesheet sheet(QStringLiteral("b:2;a:1"));
    sheet.rules["QLabel"]["color"] = "red";
    EXPECT_EQ(sheet.to_string(), "a:1;b:2;QLabel{color:red;}\n");
}

TEST(StyleSheet, MergeReplacesDeclarationsInPlace)
{
    struct merge_case
    {
        QString existing;
        QString merged;
        QString expected;
    };
    // A declaration already present takes the new value, and border stays ahead of margin in the
    // first row although the new text names margin first. If the sheet has a selector, the
    // replacement happens inside its braces.
    const std::vector<merge_case> cases = {
        {"border:none;margin:2px 2px 2px 2px;", "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);",
         "border:2px solid rgb(222,222,222);margin:0px 0px 0px 0px;"},
        {"background-color:red;", "color:blue;", "background-color:red;color:blue;"},
        {"background-color:red;color:green;", "color:blue", "background-color:red;color:blue;"},
        {"QPushButton{color:green;}", "color:blue;", "QPushButton{color:blue;}"},
        {"margin:1px;", "margin:1px;", "margin:1px;"},
        {"", "a:1;b:2;", "a:1;b:2;"},
        {"a:1", "a:2;", "a:2;"},
    };
    for (const merge_case& test : cases)
    {
        SCOPED_TRACE(test.existing.toStdString() + " + " + test.merged.toStdString());
        QWidget widget;
        widget.setStyleSheet(test.existing);
        // The merge takes the text by reference and adds a missing closing semicolon to it, so it
        // needs a variable of its own and the caller sees the change.
        QString text = test.merged;
        qt::merge_style_sheet(&widget, text);
        EXPECT_EQ(widget.styleSheet(), test.expected);
        EXPECT_TRUE(text.endsWith(QLatin1Char(';')));
    }
    QWidget untouched;
    untouched.setStyleSheet(QStringLiteral("a:1;"));
    QString empty;
    qt::merge_style_sheet(&untouched, empty);
    EXPECT_EQ(untouched.styleSheet(), QStringLiteral("a:1;"));
    EXPECT_TRUE(empty.isEmpty());
}
}  // namespace
