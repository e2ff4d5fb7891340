/*
 * Stores the placement settings of one grid position and turns property lists into them. Most
 * properties only fill fields, while those for style, fixed size, visibility and enabling also act
 * on the widgets at once. Since copies share their widgets, such a change shows through every
 * copy, whereas the fields belong to one copy. Animation requests are passed on to the layout that
 * placed the cell. The QLayoutItem size and geometry functions are fixed answers that take no
 * account of the content.
 */
#include "toolkit/widgets/cell.h"

#include <QWidget>

#include "toolkit/widgets/layout.h"
#include "toolkit/widgets/stylesheet.h"

namespace zev
{
namespace qt
{
namespace
{
// Beside a content made in place in a widget not shown yet, the background
// is made there too: the layout finds it in place, and its style is worked
// out once rather than again as it moves in. Otherwise it waits parentless
// for its cell to be placed.
QWidget* background_beside(QWidget* content)
{
    QWidget* parent = content != nullptr ? content->parentWidget() : nullptr;
    // An ancestor that is not shown makes the parent count as not visible too, so a whole window
    // can be filled before its first show.
    return new QWidget(parent != nullptr && !parent->isVisible() ? parent : nullptr);
}
}  // namespace

cell::cell() : background_widget(new QWidget)
{
}

// The argument content is the parameter, so it does not matter that the member of that name is
// initialised after background_widget.
cell::cell(QWidget* content) : background_widget(background_beside(content)), content(content)
{
}

cell::~cell() = default;

// Each entry only selects a branch by its id; the value is read from the global property object at
// this moment. The qt:: prefix is needed because members such as width and row_height hide the
// properties of the same name. Ids are given out at run time, which rules out a switch, and an id
// that matches no branch is skipped.
void cell::apply(const property_list& properties)
{
    for (const property* entry : properties)
    {
        const int id = entry->id;
        if (id == qt::margin.id)
        {
            // The order is clockwise from the top, but short forms differ from CSS: margin(15, 10)
            // gives top 15 and 10 for the other three, bottom included. A margin_left later in the
            // list still overrides its side.
            margin_top = qt::margin.values[0];
            margin_right = qt::margin.values[1];
            margin_bottom = qt::margin.values[2];
            margin_left = qt::margin.values[3];
        }
        else if (id == qt::margin_top.id)
            margin_top = qt::margin_top.value;
        else if (id == qt::margin_bottom.id)
            margin_bottom = qt::margin_bottom.value;
        else if (id == qt::margin_left.id)
            margin_left = qt::margin_left.value;
        else if (id == qt::margin_right.id)
            margin_right = qt::margin_right.value;
        else if (id == qt::padding.id)
        {
            padding_top = qt::padding.values[0];
            padding_right = qt::padding.values[1];
            padding_bottom = qt::padding.values[2];
            padding_left = qt::padding.values[3];
        }
        else if (id == qt::padding_top.id)
            padding_top = qt::padding_top.value;
        else if (id == qt::padding_bottom.id)
            padding_bottom = qt::padding_bottom.value;
        else if (id == qt::padding_left.id)
            padding_left = qt::padding_left.value;
        else if (id == qt::padding_right.id)
            padding_right = qt::padding_right.value;
        else if (id == qt::width.id)
            width = qt::width.value;
        else if (id == qt::height.id)
            height = qt::height.value;
        else if (id == qt::fixed_size.id)
        {
            width = qt::fixed_size.values[0];
            height = qt::fixed_size.values[1];
            // Only content already in the cell is resized; content assigned later gets just the
            // recorded width and height.
            if (content != nullptr)
                content->setFixedSize(qt::fixed_size.values[0], qt::fixed_size.values[1]);
        }
        else if (id == qt::content_style.id)
        {
            // The old sheet is put in front as plain text, so it must end in a complete
            // declaration or rule.
            if (content != nullptr)
                stylesheet(content->styleSheet() + qt::content_style.text).apply(content);
        }
        else if (id == qt::background_style.id)
        {
            // The text is appended each time, so applying the same property twice leaves it in the
            // sheet twice.
            if (background_widget != nullptr)
                background_widget->setStyleSheet(background_widget->styleSheet() + qt::background_style.text);
        }
        else if (id == qt::transparent.id)
        {
            if (background_widget != nullptr)
                background_widget->setStyleSheet(background_widget->styleSheet() +
                                                 QStringLiteral("background-color:none;background-image:none;"));
        }
        else if (id == qt::row_height.id)
            row_height = qt::row_height.value;
        else if (id == qt::row_span.id)
            row_span = qt::row_span.value;
        else if (id == qt::column_span.id)
            column_span = qt::column_span.value;
        else if (id == qt::column_width.id)
            column_width = qt::column_width.value;
        else if (id == qt::hidden.id)
        {
            // Works in one direction only: no property shows the content again, and the same holds
            // for disabled below.
            if (content != nullptr)
                content->setVisible(false);
        }
        else if (id == qt::disabled.id)
        {
            if (content != nullptr)
                content->setEnabled(false);
        }
        else if (id == qt::first_column_width.id)
            first_column_width = qt::first_column_width.value;
        else if (id == qt::line_break.id)
            line_break = true;
        else if (id == qt::offset_x.id)
            offset_x = qt::offset_x.value;
        else if (id == qt::offset_y.id)
            offset_y = qt::offset_y.value;
        else if (id == qt::offset.id)
        {
            offset_x = qt::offset.values[0];
            offset_y = qt::offset.values[1];
        }
        else if (id == qt::size_from_widget.id || id == qt::size_and_column_from_widget.id)
        {
            if (content == nullptr)
                continue;
            // Takes the size the content has right now, so it must have been sized before. For
            // example, set(fixed_size(80, 24), size_and_column_from_widget) gives width 80, height
            // 24 and first_column_width 80, while the reverse order would record the old size for
            // the column.
            width = content->width();
            height = content->height();
            if (id == qt::size_and_column_from_widget.id)
                first_column_width = content->width();
        }
    }
}

// A negative value puts all four sides back to not set; 0 is a real margin.
void cell::set_margins(float value)
{
    margin_left = margin_right = margin_top = margin_bottom = value;
}

void cell::set_paddings(float value)
{
    padding_left = padding_right = padding_top = padding_bottom = value;
}

// Does nothing before placement, when owner is still null. The first argument of animate_entry
// selects the row table when true and the column table when false.
void cell::animate_row_height(int target, float seconds)
{
    if (owner != nullptr)
        owner->animate_entry(true, row, target, seconds);
}

void cell::animate_column_width(int target, float seconds)
{
    if (owner != nullptr)
        owner->animate_entry(false, column, target, seconds);
}

// Makes two separate requests, so the entry of the column and that of the row each get their own
// target.
void cell::animate_size(int target_width, int target_height, float seconds)
{
    animate_column_width(target_width, seconds);
    animate_row_height(target_height, seconds);
}

// A constant that only satisfies the QLayoutItem interface; the wanted content size is in the
// fields width and height.
QSize cell::sizeHint() const
{
    return QSize(100, 100);
}

QSize cell::minimumSize() const
{
    return QSize(100, 100);
}

QSize cell::maximumSize() const
{
    return QSize(100, 100);
}

Qt::Orientations cell::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

// Ignored on purpose of the interface alone: the rectangle is not stored, so geometry() below
// keeps returning the same value.
void cell::setGeometry(const QRect&)
{
}

QRect cell::geometry() const
{
    return QRect(0, 0, 100, 100);
}
}  // namespace qt
}  // namespace zev
