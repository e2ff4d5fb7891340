// The toolkit's grid layout. Widgets are added in reading order and placed at
// the next free grid position (row by row, or column by column), wrapping
// after a fixed number of cells. Each sits in a zev::qt::cell with its own
// settings; columns and rows are explicit or share the space left free
// equally. No size hints are asked: every pass computes each content's
// geometry from the parent widget's size and forces it as a fixed size.
#pragma once

#include <map>
#include <set>
#include <vector>

#include <QLayout>
#include <QPointer>
#include <QVariantAnimation>

#include "toolkit/widgets/cell.h"

namespace zev
{
namespace qt
{
class layout : public QLayout
{
public:
    // wrap: cells per row (per column when column_first); 0 never wraps.
    layout(int wrap, bool column_first);
    layout(QWidget* parent, int wrap, bool column_first);
    ~layout() override;

    // Automatic placement of a copy of the cell; sets the given cell's owner.
    void add(cell& new_cell);
    void add(cell&& new_cell);
    // A cell with the widget as content and the properties applied.
    template <typename... Properties>
    QWidget* add(QWidget* content, const Properties&... properties)
    {
        cell new_cell(content);
        new_cell.set(properties...);
        add(new_cell);
        return content;
    }
    // Nests a layout: it is set on a new plain widget, which becomes the content.
    template <typename... Properties>
    QWidget* add(QLayout* sub_layout, const Properties&... properties)
    {
        return add(wrap_layout(sub_layout), properties...);
    }

    // Stores the cell at the position, replacing what is there; the cursor
    // does not move.
    void place(cell& new_cell, int column, int row, bool skip_fill);

    void set_column_width(int column, int value);
    void set_row_height(int row, int value);
    // The entry of the most recent placement.
    void set_last_column_width(int value);
    void set_last_row_height(int value);

    // Animates a table entry towards the target (cell::animate_row_height and
    // its twins); a running animation of the same entry is replaced.
    void animate_entry(bool row_table, int index, int target, float seconds);
    // Runs a geometry pass now, also for an unchanged parent size.
    void relayout();

    // Throws zev::exception: widgets come in through add().
    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& unused) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;  // nothing can be taken out
    int count() const override;
    QSize sizeHint() const override;

    std::map<grid_position, cell> cells;
    std::vector<int> row_heights;    // 0 = automatic
    std::vector<int> column_widths;  // 0 = automatic
    int last_column = 0, last_row = 0;
    int cursor_column = 0, cursor_row = 0;
    int pass_width = -1, pass_height = -1;
    int pass_repeats = 0;
    bool column_first = false;
    int wrap = 0;

private:
    static QWidget* wrap_layout(QLayout* sub_layout);
    bool occupied(int column, int row) const;
    void advance_cursor(bool line_break);
    void skip_occupied();
    void store(const cell& new_cell, int column, int row);
    void fill_pass();
    void grow_tables(int column, int row);
    void watch(QWidget* widget);
    void forget_widget(QWidget* widget);
    void adopt(QWidget* widget);

    std::set<QWidget*> watched;
    std::map<std::pair<bool, int>, QPointer<QVariantAnimation>> animations;
};

// Content widget -> its cell inside its layout. Entries go when the layout or
// the content widget is destroyed.
class cell_registry
{
public:
    static cell* find(const QWidget* content);
    static void record(QWidget* content, cell* stored);
    static void forget(const QWidget* content);
    static void forget_cells_of(const layout* owner);
    static bool empty();
};
}  // namespace qt
}  // namespace zev
