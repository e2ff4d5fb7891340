// One position of the cell grid layout (zev::qt::layout): the content widget,
// a background widget drawn behind it, and the placement settings of that
// position. Cells are copied by value; copies share their widgets, and a cell
// never deletes them (once placed, they belong to the layout's parent widget).
#pragma once

#include <cstdint>

#include <QLayoutItem>

#include "toolkit/widgets/cell_properties.h"

class QWidget;

namespace zev
{
namespace qt
{
class layout;

// Ordered by row first, then column.
struct grid_position
{
    int column = 0;
    int row = 0;

    int64_t key() const { return static_cast<int64_t>(row) * (int64_t(1) << 32) + column; }
    friend bool operator<(const grid_position& a, const grid_position& b) { return a.key() < b.key(); }
    friend bool operator==(const grid_position& a, const grid_position& b) { return a.key() == b.key(); }
};

class cell : public QLayoutItem
{
public:
    // Both create the background widget: beside a content made in a widget
    // not shown yet, in that widget; otherwise parentless until placed.
    cell();
    explicit cell(QWidget* content);
    ~cell() override;

    // Applies properties (lists or flag objects) in argument order.
    template <typename... Properties>
    void set(const Properties&... properties)
    {
        property_list all;
        (append_properties(all, properties), ...);
        apply(all);
    }
    void apply(const property_list& properties);

    QWidget* background() const { return background_widget; }
    QWidget* widget() override { return content; }

    void set_margins(float value);
    void set_paddings(float value);

    // Move the table entry of this cell's row (column, both) to the target
    // over the duration, one geometry pass per animation step. Only a placed
    // cell animates; a duration of 0 or less jumps at once.
    void animate_row_height(int target, float seconds);
    void animate_column_width(int target, float seconds);
    void animate_size(int target_width, int target_height, float seconds);

    // A span placeholder or a cell with content; fillers are empty.
    bool isEmpty() const override { return !spanned && content == nullptr; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect&) override;
    QRect geometry() const override;

    bool spanned = false;
    QWidget* background_widget = nullptr;
    QWidget* content = nullptr;
    // A margin counts as set when it is 0 or more.
    float margin_left = -1, margin_right = -1, margin_top = -1, margin_bottom = -1;
    float padding_left = 0, padding_right = 0, padding_top = 0, padding_bottom = 0;
    // Fixed content size; 0 or less means the content fills the cell.
    float width = -1, height = -1;
    int row_span = 1, column_span = 1;
    // Written into the layout's tables at placement when greater than 0.
    int column_width = -1, row_height = -1;
    int first_column_width = 0;
    int offset_x = 0, offset_y = 0;
    bool line_break = false;
    int row = 0, column = 0;
    qt::layout* owner = nullptr;  // the layout that placed the cell
};
}  // namespace qt
}  // namespace zev
