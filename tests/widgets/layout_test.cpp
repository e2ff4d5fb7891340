/*
 * Checks the cell layout: where added cells land, what geometry they get and how long their
 * records live. add() puts a widget into the layout's parent and records its cell in the shared
 * cell_registry, where the tests look it up by its content widget. setGeometry() then runs a pass
 * that sizes the cells from the parent widget, not from the rectangle passed in, which is why an
 * empty QRect is enough. Layouts and placed contents belong to the parent widget and go with it.
 */
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include "toolkit/core/exception.h"
#include "toolkit/widgets/cell_properties.h"
#include "toolkit/widgets/layout.h"

namespace
{
using zev::qt::cell;
using zev::qt::grid_position;
using zev::qt::layout;

struct added_cell
{
    bool line_break = false;
    int column_span = 1;
};

// wrap is how many cells fit in a row before the next row starts, or in a column with
// column_first; 0 never wraps.
struct placement_case
{
    const char* name;
    int wrap;
    bool column_first;
    std::vector<added_cell> added;
    std::vector<grid_position> expected;  // column, row of each added cell
    // Positions covered by a neighbour's column span; they are marked as spanned and included in
    // count().
    std::vector<grid_position> placeholders;
    // Positions passed over by a line break: they get a background but no content, and count()
    // leaves them out.
    std::vector<grid_position> fillers;
};

TEST(CellLayout, PlacesCellsAtTheNextFreePosition)
{
    // With wrap 2, a break after the first cell leaves (1, 0) empty and sends the rest to (0, 1),
    // (1, 1) and (0, 2). A first cell spanning 2 columns fills its row, so the next cells start at
    // (0, 1).
    const std::vector<placement_case> cases = {
        {"wrap 1 by rows stacks", 1, false, {{}, {}, {}}, {{0, 0}, {0, 1}, {0, 2}}, {}, {}},
        {"wrap 1 by columns lines up", 1, true, {{}, {}, {}}, {{0, 0}, {1, 0}, {2, 0}}, {}, {}},
        {"wrap 0 by rows is one row", 0, false, {{}, {}, {}}, {{0, 0}, {1, 0}, {2, 0}}, {}, {}},
        {"a line break starts a row, the next pass fills the gap",
         2,
         false,
         {{true, 1}, {}, {}, {}},
         {{0, 0}, {0, 1}, {1, 1}, {0, 2}},
         {},
         {{1, 0}}},
        {"a line break by columns starts a column", 2, true, {{true, 1}, {}}, {{0, 0}, {1, 0}}, {}, {}},
        {"a span placeholder is skipped", 2, false, {{false, 2}, {}, {}}, {{0, 0}, {0, 1}, {1, 1}}, {{1, 0}}, {}},
    };
    for (const placement_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        QWidget parent;
        auto* grid = new layout(&parent, test.wrap, test.column_first);
        std::vector<QWidget*> contents;
        for (const added_cell& settings : test.added)
        {
            cell new_cell(new QWidget);
            new_cell.line_break = settings.line_break;
            new_cell.column_span = settings.column_span;
            grid->add(new_cell);
            EXPECT_EQ(new_cell.owner, grid);
            contents.push_back(new_cell.content);
        }
        for (size_t i = 0; i < contents.size(); ++i)
        {
            const cell* stored = zev::qt::cell_registry::find(contents[i]);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->column, test.expected[i].column) << "cell " << i;
            EXPECT_EQ(stored->row, test.expected[i].row) << "cell " << i;
            EXPECT_EQ(contents[i]->parentWidget(), &parent);
        }
        for (const grid_position& position : test.placeholders)
        {
            ASSERT_EQ(grid->cells.count(position), 1u);
            EXPECT_TRUE(grid->cells.at(position).spanned);
        }
        for (const grid_position& position : test.fillers)
        {
            ASSERT_EQ(grid->cells.count(position), 1u);
            EXPECT_FALSE(grid->cells.at(position).spanned);
            EXPECT_EQ(grid->cells.at(position).content, nullptr);
            EXPECT_NE(grid->cells.at(position).background(), nullptr);
        }
        EXPECT_EQ(grid->count(), static_cast<int>(contents.size() + test.placeholders.size()));
    }
}

struct geometry_case
{
    const char* name;
    QSize parent_size;
    // A height of 0 lets the row share what the fixed rows leave.
    std::vector<int> row_heights;  // one widget per row, one column
    std::function<void(cell&)> settings;
    int checked_row;
    QRect content;
    QRect background;
};

TEST(CellLayout, ComputesGeometryFromTheParentSizeAndTheCellSettings)
{
    const auto none = [](cell&) {};
    // A margin of -1 is automatic and takes the free space. For a width of 100 in 300, two of them
    // centre the cell at x = 100; one on the left with 50 on the right gives 300 - 50 - 100 = 150.
    // With both margins fixed the cell is expected at x = 0.
    const auto fixed_width = [](float margin_left, float margin_right) {
        return [=](cell& target) {
            target.width = 100;
            target.margin_left = margin_left;
            target.margin_right = margin_right;
        };
    };
    // Two automatic rows share 300 - 32 = 268, 134 each, so the second starts at 32 + 134 = 166.
    // Margins of 5 shrink the background to 90 by 30; paddings of 2 inset the content further, to
    // 86 by 26 at (7, 7).
    const std::vector<geometry_case> cases = {
        {"explicit row", {300, 300}, {32, 0, 0}, none, 0, {0, 0, 300, 32}, {0, 0, 300, 32}},
        {"first automatic row", {300, 300}, {32, 0, 0}, none, 1, {0, 32, 300, 134}, {0, 32, 300, 134}},
        {"second automatic row", {300, 300}, {32, 0, 0}, none, 2, {0, 166, 300, 134}, {0, 166, 300, 134}},
        {"fixed width centred", {300, 40}, {0}, fixed_width(-1, -1), 0, {100, 0, 100, 40}, {100, 0, 100, 40}},
        {"fixed width right aligned", {300, 40}, {0}, fixed_width(-1, 50), 0, {150, 0, 100, 40}, {150, 0, 100, 40}},
        {"fixed width left margin", {300, 40}, {0}, fixed_width(20, -1), 0, {20, 0, 100, 40}, {20, 0, 100, 40}},
        {"fixed width both margins", {300, 40}, {0}, fixed_width(20, 50), 0, {0, 0, 100, 40}, {0, 0, 100, 40}},
        {"margins and paddings",
         {100, 40},
         {0},
         [](cell& target) {
             target.set_margins(5);
             target.set_paddings(2);
         },
         0,
         {7, 7, 86, 26},
         {5, 5, 90, 30}},
        {"offset moves the content only",
         {100, 40},
         {0},
         [](cell& target) {
             target.offset_x = 3;
             target.offset_y = -2;
         },
         0,
         {3, -2, 100, 40},
         {0, 0, 100, 40}},
    };
    for (const geometry_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        QWidget parent;
        parent.setFixedSize(test.parent_size);
        auto* grid = new layout(&parent, 1, false);
        std::vector<cell*> stored;
        for (size_t row = 0; row < test.row_heights.size(); ++row)
        {
            cell new_cell(new QWidget);
            if (static_cast<int>(row) == test.checked_row)
                test.settings(new_cell);
            new_cell.row_height = test.row_heights[row];
            grid->add(new_cell);
            // The registry's cell outlives new_cell, so its pointer can be kept past this turn of
            // the loop.
            stored.push_back(zev::qt::cell_registry::find(new_cell.content));
        }
        grid->setGeometry(QRect());
        const cell* checked = stored[test.checked_row];
        EXPECT_EQ(checked->content->geometry(), test.content);
        EXPECT_EQ(checked->background()->geometry(), test.background);
        EXPECT_EQ(checked->background()->parentWidget(), &parent);
    }
}

TEST(CellLayout, SpansAddUpTheirColumnsAndAnEmptyPositionKeepsItsColumn)
{
    QWidget parent;
    parent.setFixedSize(200, 50);
    auto* grid = new layout(&parent, 0, false);
    // wide covers columns 0 and 1, so its width is 40 + 60 = 100, and narrow in column 2 gets the
    // other 100 of 200. Two automatic rows share the height of 50, 25 each.
    cell wide(new QWidget);
    wide.column_span = 2;
    grid->add(wide);
    cell narrow(new QWidget);
    grid->add(narrow);
    cell lonely(new QWidget);
    grid->place(lonely, 1, 1, true);
    grid->set_column_width(0, 40);
    grid->set_column_width(1, 60);
    grid->setGeometry(QRect());
    EXPECT_EQ(wide.content->geometry(), QRect(0, 0, 100, 25));
    EXPECT_EQ(narrow.content->geometry(), QRect(100, 0, 100, 25));
    // Nothing stands at (0, 1) yet: the cell still starts at its own column.
    EXPECT_EQ(lonely.content->geometry(), QRect(40, 25, 60, 25));
}

TEST(CellLayout, ShowingTheParentLaysOutItsCells)
{
    QWidget parent;
    parent.resize(120, 60);
    auto* grid = new layout(1, false);
    auto* label = new QLabel(QStringLiteral("text"));
    // The layout has no parent widget yet; setLayout must hand the label added here over to the
    // parent.
    grid->add(label);
    parent.setLayout(grid);
    EXPECT_EQ(label->parentWidget(), &parent);
    parent.show();
    // Read right after show(), without processing events, so the layout pass has to happen within
    // show() itself.
    EXPECT_EQ(label->geometry(), QRect(0, 0, 120, 60));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(grid->sizeHint(), QSize(20, 20));
    EXPECT_EQ(grid->minimumSize(), QSize(0, 0));
}

// A cell's background lies under its content once placed, whether the
// content was made in the layout's widget before or after that widget was
// shown, or made elsewhere; made in place in a widget not shown yet, it is
// there from the start, and otherwise parentless until placed.
TEST(CellLayout, EachBackgroundLiesUnderItsContentWhereverTheContentWasMade)
{
    enum class made
    {
        in_place_before_show,
        in_place_after_show,
        parentless,
    };
    struct background_case
    {
        const char* name;
        made content;
        // Whether the background is a child of the parent as soon as the cell is built, before
        // add().
        bool in_place_at_once;
    };
    const background_case cases[] = {
        {"made in the widget before it is shown", made::in_place_before_show, true},
        {"made in the widget once it is shown", made::in_place_after_show, false},
        {"made parentless", made::parentless, false},
    };
    for (const background_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        QWidget parent;
        parent.resize(120, 60);
        auto* grid = new layout(&parent, 1, false);
        if (row.content == made::in_place_after_show)
        {
            parent.show();
            QCoreApplication::processEvents();
        }
        auto* label = new QLabel(QStringLiteral("text"), row.content == made::parentless ? nullptr : &parent);
        // A widget made in a shown one is shown by its maker, as Qt asks.
        if (row.content == made::in_place_after_show)
            label->show();
        cell placed(label);
        QWidget* background = placed.background();
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->parentWidget(), row.in_place_at_once ? &parent : nullptr);
        placed.set(zev::qt::background_style(QStringLiteral("background-color:rgb(1,2,3);")));
        grid->add(placed);
        parent.show();
        QCoreApplication::processEvents();

        EXPECT_EQ(background->parentWidget(), &parent);
        EXPECT_TRUE(background->isVisible());
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(background->geometry(), label->geometry());
        // Qt keeps child widgets in stacking order, later ones on top, so the lower index is the
        // one beneath. An absent background would give -1, which the parent check above rules out.
        const QObjectList stacking = parent.children();
        EXPECT_LT(stacking.indexOf(background), stacking.indexOf(label)) << "the background must lie under its content";
        EXPECT_EQ(background->styleSheet(), QStringLiteral("background-color:rgb(1,2,3);"));
    }
}

TEST(CellLayout, RepeatsAPassForTheSameSizeAtMostFourTimes)
{
    QWidget parent;
    parent.setFixedSize(100, 100);
    auto* grid = new layout(&parent, 1, false);
    auto* content = new QWidget;
    grid->add(content);
    // One first pass and four repeats for the same size make five calls and leave pass_repeats at
    // 4.
    for (int pass = 0; pass < 5; ++pass)
        grid->setGeometry(QRect());
    EXPECT_EQ(grid->pass_repeats, 4);
    // Serves as a marker: a pass that ran would size the widget to the parent again, as happens
    // below once the parent's size changes.
    content->setFixedSize(10, 10);
    grid->setGeometry(QRect());
    EXPECT_EQ(content->size(), QSize(10, 10)) << "a sixth pass for the same size is skipped";
    parent.setFixedSize(100, 90);
    grid->setGeometry(QRect());
    EXPECT_EQ(content->size(), QSize(100, 90));
    EXPECT_EQ(grid->pass_repeats, 0);
}

TEST(CellLayout, AddWidgetThrowsWithTheLayoutsOwnWay)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    try
    {
        grid->addWidget(new QLabel);
        FAIL() << "addWidget must throw";
    }
    catch (const zev::exception& error)
    {
        EXPECT_STREQ(error.what(), "This layout works different. Use add() instead.");
    }
    // The refused widget left no cell, and takeAt() on an empty layout gives null, which is how
    // Qt's callers know to stop.
    EXPECT_EQ(grid->count(), 0);
    EXPECT_EQ(grid->takeAt(0), nullptr);
}

TEST(CellLayout, RegistryForgetsDestroyedLayoutsAndWidgets)
{
    QWidget parent;
    parent.setFixedSize(100, 100);
    auto* grid = new layout(&parent, 1, false);
    auto* kept = new QWidget;
    auto* deleted = new QWidget;
    grid->add(kept);
    grid->add(deleted);
    ASSERT_NE(zev::qt::cell_registry::find(deleted), nullptr);
    delete deleted;
    EXPECT_EQ(zev::qt::cell_registry::find(deleted), nullptr);
    EXPECT_EQ(grid->count(), 1);
    grid->setGeometry(QRect());  // must not touch the deleted widget
    // The deleted widget's row still takes its share: the kept one gets 100 / 2 = 50, not the full
    // 100.
    EXPECT_EQ(kept->geometry(), QRect(0, 0, 100, 50));

    delete grid;
    // Only the record goes with the layout; the widget still belongs to parent.
    EXPECT_EQ(zev::qt::cell_registry::find(kept), nullptr);
    // The registry is shared by all layouts, so this fails if another one with cells is still
    // alive, for instance from an earlier test.
    EXPECT_TRUE(zev::qt::cell_registry::empty());
}

TEST(CellLayout, AnimatedRowHeightStepsOnTheEventLoop)
{
    QWidget parent;
    parent.setFixedSize(100, 300);
    auto* grid = new layout(&parent, 1, false);
    cell top(new QWidget);
    top.row_height = 32;
    grid->add(top);
    auto* below = new QWidget;
    grid->add(below);
    grid->setGeometry(QRect());
    std::vector<int> seen;
    cell* stored = zev::qt::cell_registry::find(top.content);
    stored->animate_row_height(100, 0.05f);
    EXPECT_EQ(grid->row_heights[0], 32) << "the call returns before the first step";
    auto* animation = grid->findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    QObject::connect(animation, &QVariantAnimation::valueChanged, [&] { seen.push_back(below->y()); });
    // Must be listening before the event loop runs; wait() then spins the loop until finished
    // arrives or 5000 ms pass.
    QSignalSpy finished(animation, &QAbstractAnimation::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(grid->row_heights[0], 100);
    EXPECT_EQ(below->geometry(), QRect(0, 100, 100, 200));
    ASSERT_FALSE(seen.empty());
    // Neighbouring steps may be equal, but a step back may not happen: the lower widget only moves
    // down as the row grows from 32 to 100.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]) << "every step runs one pass";

    // Nothing runs the event loop here, so both the new height and the layout pass must be done
    // when the call returns.
    stored->animate_row_height(40, 0);
    EXPECT_EQ(grid->row_heights[0], 40) << "no duration jumps at once";
    EXPECT_EQ(below->y(), 40);
}

TEST(CellLayout, NestedLayoutsGetAWrapperWidget)
{
    QWidget parent;
    parent.setFixedSize(100, 100);
    auto* outer = new layout(&parent, 1, false);
    auto* inner = new layout(2, false);
    // add() puts the inner layout into a wrapper widget, which takes its place as a cell of the
    // outer one.
    QWidget* wrapper = outer->add(inner);
    EXPECT_EQ(wrapper->layout(), inner);
    EXPECT_EQ(wrapper->parentWidget(), &parent);
    auto* left = new QWidget;
    auto* right = new QWidget;
    inner->add(left);
    inner->add(right);
    // Order matters: the outer pass gives the wrapper its 100 by 100, and the inner pass then
    // splits that width over two columns, 50 each.
    outer->setGeometry(QRect());
    inner->setGeometry(QRect());
    EXPECT_EQ(right->geometry(), QRect(50, 0, 50, 100));
}
}  // namespace
