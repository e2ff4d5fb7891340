/*
 * Answers each query from an installed function, or from Qt while that function is empty. Getter
 * and setter share one static per query, reached by reference, with no lock around it.
 */
#include "toolkit/widgets/pointer_state.h"

#include <utility>

#include <QCursor>
#include <QGuiApplication>

namespace zev
{
namespace
{
std::function<Qt::MouseButtons()>& buttons_source()
{
    // Made on first use, so it exists however early a source is installed.
    static std::function<Qt::MouseButtons()> source;
    return source;
}

std::function<QPoint()>& position_source()
{
    static std::function<QPoint()> source;
    return source;
}
}  // namespace

Qt::MouseButtons mouse_buttons()
{
    return buttons_source() ? buttons_source()() : QGuiApplication::mouseButtons();
}

QPoint cursor_position()
{
    return position_source() ? position_source()() : QCursor::pos();
}

void set_mouse_buttons_source(std::function<Qt::MouseButtons()> source)
{
    buttons_source() = std::move(source);
}

void set_cursor_position_source(std::function<QPoint()> source)
{
    position_source() = std::move(source);
}
}  // namespace zev
