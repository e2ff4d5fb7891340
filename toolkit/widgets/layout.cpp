/*
 * Keeps a map from grid position to cell, plus one size table per axis in which 0 means automatic.
 * Adding a cell stores a copy at the cursor, fills gaps and span placeholders, grows the tables
 * and then moves the cursor on. Geometry is computed later from the parent's size alone, by
 * dividing what the fixed entries leave among the automatic ones. A process-wide registry points
 * from contents into the stored copies, so its entries must go before the cells they point to.
 * Animations change single table entries and force a fresh pass after each change.
 */
#include "toolkit/widgets/layout.h"

#include <algorithm>

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "toolkit/core/exception.h"

namespace zev
{
namespace qt
{
namespace
{
std::map<const QWidget*, cell*>& registry_entries()
{
    // Never destroyed: a layout that outlives main() must still find it.
    static auto* entries = new std::map<const QWidget*, cell*>;
    return *entries;
}
}  // namespace

cell* cell_registry::find(const QWidget* content)
{
    const auto found = registry_entries().find(content);
    return found == registry_entries().end() ? nullptr : found->second;
}

void cell_registry::record(QWidget* content, cell* stored)
{
    registry_entries()[content] = stored;
}

void cell_registry::forget(const QWidget* content)
{
    registry_entries().erase(content);
}

void cell_registry::forget_cells_of(const layout* owner)
{
    auto& entries = registry_entries();
    for (auto entry = entries.begin(); entry != entries.end();)
        entry = entry->second->owner == owner ? entries.erase(entry) : std::next(entry);
}

bool cell_registry::empty()
{
    return registry_entries().empty();
}

layout::layout(int wrap, bool column_first) : column_first(column_first), wrap(wrap)
{
}

layout::layout(QWidget* parent, int wrap, bool column_first)
    : QLayout(parent), column_first(column_first), wrap(wrap)
{
}

layout::~layout()
{
    // The animations are children of this object, and children are deleted only after its own
    // members are gone. They are stopped here so that no step can write to a table that no longer
    // exists.
    for (auto& entry : animations)
        if (entry.second != nullptr)
            entry.second->stop();
    cell_registry::forget_cells_of(this);
}

QWidget* layout::wrap_layout(QLayout* sub_layout)
{
    QWidget* wrapper = new QWidget;
    wrapper->setLayout(sub_layout);
    return wrapper;
}

// The cursor must stand on a free position before the store, and the last position is noted before
// the cursor moves, so that set_last_column_width() reaches this cell and not the next. The
// caller's cell only learns its owner and position; later changes to it do not reach the stored
// copy.
void layout::add(cell& new_cell)
{
    if (new_cell.content != nullptr)
        adopt(new_cell.content);
    new_cell.owner = this;
    skip_occupied();
    new_cell.column = cursor_column;
    new_cell.row = cursor_row;
    store(new_cell, cursor_column, cursor_row);
    fill_pass();
    last_column = cursor_column;
    last_row = cursor_row;
    grow_tables(last_column, last_row);
    if (new_cell.column_width > 0)
        column_widths[last_column] = new_cell.column_width;
    if (new_cell.row_height > 0)
        row_heights[last_row] = new_cell.row_height;
    advance_cursor(new_cell.line_break);
    skip_occupied();
    invalidate();
}

void layout::add(cell&& new_cell)
{
    add(static_cast<cell&>(new_cell));
}

void layout::place(cell& new_cell, int column, int row, bool skip_fill)
{
    if (new_cell.content != nullptr)
        adopt(new_cell.content);
    new_cell.owner = this;
    new_cell.column = column;
    new_cell.row = row;
    store(new_cell, column, row);
    if (!skip_fill)
        fill_pass();
    grow_tables(column, row);
    if (new_cell.column_width > 0)
        column_widths[column] = new_cell.column_width;
    if (new_cell.row_height > 0)
        row_heights[row] = new_cell.row_height;
    last_column = column;
    last_row = row;
    invalidate();
}

// Writes the table only: nothing moves until the next geometry pass. The index must be 0 or more,
// since grow_tables() ignores negative ones.
void layout::set_column_width(int column, int value)
{
    grow_tables(column, -1);
    column_widths[column] = value;
}

void layout::set_row_height(int row, int value)
{
    grow_tables(-1, row);
    row_heights[row] = value;
}

void layout::set_last_column_width(int value)
{
    set_column_width(last_column, value);
}

void layout::set_last_row_height(int value)
{
    set_row_height(last_row, value);
}

// Fillers without content count as free, so the cursor may land on them and store() replaces them;
// placeholders of a span count as taken.
bool layout::occupied(int column, int row) const
{
    const auto found = cells.find({column, row});
    return found != cells.end() && (found->second.spanned || found->second.content != nullptr);
}

// With wrap 3 and rows filled first, column 2 is the last: 2 + 1 >= 3, so the cursor goes to
// column 0 of the next row. With column_first the two axes swap roles.
void layout::advance_cursor(bool line_break)
{
    int& along = column_first ? cursor_row : cursor_column;
    int& across = column_first ? cursor_column : cursor_row;
    if (line_break || (wrap > 0 && along + 1 >= wrap))
    {
        along = 0;
        ++across;
    }
    else
        ++along;
}

void layout::skip_occupied()
{
    while (occupied(cursor_column, cursor_row))
        advance_cursor(false);
}

// An existing map node is assigned to, not replaced, so registry pointers to it remain valid.
void layout::store(const cell& new_cell, int column, int row)
{
    cell copy = new_cell;
    copy.owner = this;
    copy.column = column;
    copy.row = row;
    auto found = cells.find({column, row});
    if (found == cells.end())
        found = cells.emplace(grid_position{column, row}, copy).first;
    else
    {
        cell& old = found->second;
        // The widget may have been recorded for another cell since; its entry is dropped only
        // while it still points here.
        if (old.content != nullptr && old.content != copy.content && cell_registry::find(old.content) == &old)
            cell_registry::forget(old.content);
        QWidget* old_background = old.background_widget;
        old = copy;
        // A replaced filler or placeholder takes its background along.
        if (old_background != nullptr && old_background != copy.background_widget &&
            std::none_of(cells.begin(), cells.end(),
                         [old_background](const auto& entry) { return entry.second.background_widget == old_background; }))
            delete old_background;
    }
    cell& stored = found->second;
    if (stored.content != nullptr)
    {
        cell_registry::record(stored.content, &stored);
        watch(stored.content);
    }
    if (stored.background_widget != nullptr)
    {
        watch(stored.background_widget);
        adopt(stored.background_widget);
    }
}

void layout::fill_pass()
{
    // Positions are gathered first because store() adds to the map being walked. A cell at column
    // 1, row 2 with a column span of 3 yields (2,2) and (3,2); its own position is left out.
    std::vector<grid_position> covered;
    for (const auto& [position, stored] : cells)
        for (int i = 0; i < stored.column_span; ++i)
            for (int j = 0; j < stored.row_span; ++j)
                if (i != 0 || j != 0)
                    covered.push_back({position.column + i, position.row + j});
    for (const grid_position& position : covered)
    {
        const auto found = cells.find(position);
        // Whatever stands there without the spanned mark, content cells included, gives way to a
        // placeholder. An existing placeholder stays, so repeated passes do not store it again.
        if (found == cells.end() || !found->second.spanned)
        {
            cell placeholder;
            placeholder.spanned = true;
            store(placeholder, position.column, position.row);
        }
        grow_tables(position.column, position.row);
    }
    // Gives each remaining hole within the tables an empty cell. add() and place() grow the tables
    // for their own position after this, so holes in a newly opened row are filled by a later
    // call.
    for (int row = 0; row < static_cast<int>(row_heights.size()); ++row)
        for (int column = 0; column < static_cast<int>(column_widths.size()); ++column)
            if (cells.find({column, row}) == cells.end())
                store(cell(), column, row);
}

// Tables only grow, and -1 leaves an axis alone. Column 3 on a table of two entries makes it four
// long, the new ones 0. As nothing shrinks them, the index held by a running animation stays
// valid.
void layout::grow_tables(int column, int row)
{
    if (column >= 0 && static_cast<int>(column_widths.size()) <= column)
        column_widths.resize(column + 1, 0);
    if (row >= 0 && static_cast<int>(row_heights.size()) <= row)
        row_heights.resize(row + 1, 0);
}

void layout::watch(QWidget* widget)
{
    if (!watched.insert(widget).second)
        return;
    QObject::connect(widget, &QObject::destroyed, this, [this, widget] { forget_widget(widget); });
}

// Runs while the widget is being destroyed, so the pointer is only compared, never used. The cell
// stays in the map and keeps its place. Leaving the watched set matters because a new widget may
// get the same address and needs its own connection.
void layout::forget_widget(QWidget* widget)
{
    watched.erase(widget);
    for (auto& entry : cells)
    {
        cell& stored = entry.second;
        if (stored.content == widget)
        {
            if (cell_registry::find(widget) == &stored)
                cell_registry::forget(widget);
            stored.content = nullptr;
        }
        if (stored.background_widget == widget)
            stored.background_widget = nullptr;
    }
}

void layout::adopt(QWidget* widget)
{
    QWidget* parent = parentWidget();
    if (parent != nullptr && widget->parentWidget() != parent)
        addChildWidget(widget);
}

void layout::animate_entry(bool row_table, int index, int target, float seconds)
{
    std::vector<int>& table = row_table ? row_heights : column_widths;
    if (index < 0 || index >= static_cast<int>(table.size()))
        return;
    const auto key = std::make_pair(row_table, index);
    const auto running = animations.find(key);
    if (running != animations.end())
    {
        // The old run leaves the map before it is stopped. Stopping midway does not emit finished,
        // so the old target is not written and the new run starts from the value reached so far.
        const QPointer<QVariantAnimation> previous = running->second;
        animations.erase(running);
        if (previous != nullptr)
            previous->stop();
    }
    if (table[index] == target)
        return;
    if (seconds <= 0)
    {
        table[index] = target;
        relayout();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(table[index]);
    animation->setEndValue(target);
    animation->setDuration(static_cast<int>(seconds * 1000));
    QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this, row_table, index](const QVariant& value) {
        std::vector<int>& entries = row_table ? row_heights : column_widths;
        if (entries[index] == value.toInt())
            return;
        entries[index] = value.toInt();
        relayout();
    });
    QObject::connect(animation, &QAbstractAnimation::finished, this, [this, key, target] {
        animations.erase(key);
        std::vector<int>& entries = key.first ? row_heights : column_widths;
        entries[key.second] = target;
        relayout();
        invalidate();
    });
    animations[key] = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The remembered size is cleared so that the repeat check in setGeometry() cannot turn this pass
// away. The empty rectangle has no effect, as that method ignores its argument.
void layout::relayout()
{
    pass_width = -1;
    pass_height = -1;
    pass_repeats = 0;
    setGeometry(QRect());
    if (QWidget* parent = parentWidget())
        parent->update();
}

void layout::addItem(QLayoutItem* item)
{
    // The item belongs to the layout from this call on, so it is freed before the throw.
    delete item;
    throw zev::exception("This layout works different. Use add() instead.");
}

Qt::Orientations layout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

// Automatic entries count as 0 here and as 20 in sizeHint(): widths {100, 0} give a minimum of 100
// and a hint of 120.
QSize layout::minimumSize() const
{
    int total_width = 0, total_height = 0;
    for (int entry : column_widths)
        total_width += entry;
    for (int entry : row_heights)
        total_height += entry;
    return QSize(total_width, total_height);
}

QSize layout::sizeHint() const
{
    int total_width = 0, total_height = 0;
    for (int entry : column_widths)
        total_width += entry != 0 ? entry : 20;
    for (int entry : row_heights)
        total_height += entry != 0 ? entry : 20;
    return QSize(total_width, total_height);
}

namespace
{
// Position and size of a content along one axis.
struct span
{
    float position;
    float size;
};

// A negative margin means unset. In a 100 wide cell at 10, a fixed 40 is centred at 40 when no
// margin is set, and an after margin of 5 alone moves it to 65. With both set it starts at the
// cell's edge. Padding counts only without a fixed size.
span place_along(float running, float cell_size, float fixed, float margin_before, float margin_after,
                 float padding_before, float padding_after)
{
    const bool before_set = margin_before >= 0;
    const bool after_set = margin_after >= 0;
    if (fixed > 0)
    {
        if (!before_set && !after_set)
            return {running + cell_size / 2 - fixed / 2, fixed};
        if (after_set && !before_set)
            return {running + cell_size - fixed - margin_after, fixed};
        if (before_set && !after_set)
            return {running + margin_before, fixed};
        return {running, fixed};
    }
    float position = running + padding_before;
    float size = cell_size - padding_before - padding_after;
    if (before_set)
    {
        position += margin_before;
        size -= margin_before;
    }
    if (after_set)
        size -= margin_after;
    return {position, size};
}

int clamped(float size)
{
    return std::max(0, static_cast<int>(size));
}

// The free space and the count of automatic entries of one table.
struct table_share
{
    float free = 0;
    int automatic = 0;

    // Widths {100, 0, 0} in a total of 400 leave 300 free, so each automatic column gets 150.
    // Fixed entries that exceed the total make the free space negative.
    table_share(const std::vector<int>& table, int total) : free(static_cast<float>(total))
    {
        for (int entry : table)
            if (entry != 0)
                free -= entry;
            else
                ++automatic;
    }
    float entry(const std::vector<int>& table, int index) const
    {
        if (index >= 0 && index < static_cast<int>(table.size()) && table[index] != 0)
            return static_cast<float>(table[index]);
        return automatic > 0 ? free / automatic : 0.0f;
    }
};
}  // namespace

void layout::setGeometry(const QRect&)
{
    QWidget* parent = parentWidget();
    if (parent == nullptr)
        return;
    const int parent_width = parent->width();
    const int parent_height = parent->height();
    // Qt asks again and again for an unchanged size; a few passes settle it.
    if (parent_width == pass_width && parent_height == pass_height)
    {
        // The first pass for a size and four repeats run; the sixth call in a row with the same
        // size returns here.
        if (pass_repeats > 3)
            return;
        ++pass_repeats;
    }
    else
        pass_repeats = 0;
    pass_width = parent_width;
    pass_height = parent_height;

    const table_share columns(column_widths, parent_width);
    const table_share rows(row_heights, parent_height);
    if (row_heights.empty())
        return;
    float y = 0;
    for (int row = 0; row < static_cast<int>(row_heights.size()); ++row)
    {
        float x = 0;
        for (int column = 0; column < static_cast<int>(column_widths.size()); ++column)
        {
            const auto found = cells.find({column, row});
            if (found == cells.end())
            {
                x += columns.entry(column_widths, column);
                continue;
            }
            const cell& item = found->second;
            float cell_width = 0, cell_height = 0;
            for (int k = 0; k < item.column_span; ++k)
                cell_width += k == 0 && item.first_column_width > 0 ? item.first_column_width
                                                                    : columns.entry(column_widths, column + k);
            for (int k = 0; k < item.row_span; ++k)
                cell_height += rows.entry(row_heights, row + k);
            const span horizontal = place_along(x, cell_width, item.width, item.margin_left, item.margin_right,
                                                item.padding_left, item.padding_right);
            const span vertical = place_along(y, cell_height, item.height, item.margin_top, item.margin_bottom,
                                              item.padding_top, item.padding_bottom);
            if (item.content != nullptr)
            {
                item.content->move(static_cast<int>(item.offset_x + horizontal.position),
                                   static_cast<int>(item.offset_y + vertical.position));
                item.content->setFixedSize(clamped(horizontal.size), clamped(vertical.size));
            }
            if (item.background_widget != nullptr)
            {
                // Steps back out by the padding: content at 15, 80 wide, with padding 5 on both
                // sides gets a background at 10, 90 wide. offset_x and offset_y shift only the
                // content.
                item.background_widget->move(static_cast<int>(horizontal.position - item.padding_left),
                                             static_cast<int>(vertical.position - item.padding_top));
                item.background_widget->setFixedSize(
                    clamped(horizontal.size + item.padding_left + item.padding_right),
                    clamped(vertical.size + item.padding_top + item.padding_bottom));
                adopt(item.background_widget);
            }
            if (item.content != nullptr)
            {
                adopt(item.content);
                item.content->raise();
            }
            // A span placeholder lies under its cell's width; an empty position
            // still takes its column's place, so a later cell keeps its column.
            if (!item.spanned)
                x += cell_width;
        }
        y += rows.entry(row_heights, row);
    }
}

QLayoutItem* layout::itemAt(int index) const
{
    if (index < 0)
        return nullptr;
    // Walks the non-empty cells in map order with the same test that count() uses, so indices from
    // 0 to count() - 1 each find an item.
    for (const auto& entry : cells)
        if (!entry.second.isEmpty() && index-- == 0)
            return const_cast<cell*>(&entry.second);
    return nullptr;
}

QLayoutItem* layout::takeAt(int)
{
    return nullptr;
}

int layout::count() const
{
    return static_cast<int>(
        std::count_if(cells.begin(), cells.end(), [](const auto& entry) { return !entry.second.isEmpty(); }));
}
}  // namespace qt
}  // namespace zev
