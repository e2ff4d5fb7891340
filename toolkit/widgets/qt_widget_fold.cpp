/*
 * Lays out header, title and body in its own grid, and folds by animating the row of the enclosing
 * cell that holds the whole fold. A click on the header leads to toggle, which looks that cell up
 * each time, remembers the row's height when closing, and emits folded at the end.
 */
#include "toolkit/widgets/qt_widget_fold.h"

#include <QLabel>
#include <QPushButton>

#include "toolkit/widgets/layout.h"

namespace zev
{
namespace qt
{
widget_fold::widget_fold(const QString& title, QPushButton* header, double duration_seconds, int closed_height)
    : header(header), duration_seconds(duration_seconds), closed_height(closed_height), own_header(header == nullptr)
{
    if (own_header)
        this->header = new QPushButton(QStringLiteral("fold"));
    auto* grid = new qt::layout(this, 2, false);
    grid->add(this->header, qt::row_height(closed_height));
    // A hint of exactly 20 would leave a width of 0; closed_height is then used instead.
    const int header_width = this->header->sizeHint().width() - 20;
    grid->set_last_column_width(header_width != 0 ? header_width : closed_height);
    title_area = title.isEmpty() ? new QWidget : new QLabel(title);
    grid->add(title_area);
    body = new QWidget;
    grid->add(body, qt::margin_top(0), qt::height(400), qt::column_span(2));
    connect(this->header, &QPushButton::clicked, this, &widget_fold::toggle);
}

void widget_fold::toggle()
{
    // Outside a layout cell the click does nothing: no state change and no signal.
    cell* own_cell = cell_registry::find(this);
    if (own_cell == nullptr || own_cell->owner == nullptr)
        return;
    is_closed = !is_closed;
    if (is_closed)
    {
        // Read before the animation starts to shrink the row; if the row has no entry, the earlier
        // open_height stays.
        const std::vector<int>& rows = own_cell->owner->row_heights;
        if (own_cell->row < static_cast<int>(rows.size()))
            open_height = rows[own_cell->row];
        own_cell->animate_row_height(closed_height, static_cast<float>(duration_seconds));
    }
    else
        own_cell->animate_row_height(open_height, static_cast<float>(duration_seconds));
    if (own_header)
        header->setText(is_closed ? QStringLiteral("unfold") : QStringLiteral("fold"));
    emit folded(is_closed);
}
}  // namespace qt
}  // namespace zev
