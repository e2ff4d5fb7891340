#include "toolkit/widgets/keyboard_return.h"

#include <QWidget>

namespace zev
{
void hide_returning_keyboard(QWidget& box, QWidget* over, const std::function<void()>& hide)
{
    const bool had_keyboard = box.isActiveWindow() || (over != nullptr && over->isActiveWindow());
    hide();
    if (had_keyboard && over != nullptr && over->isVisible())
        over->activateWindow();
}
}  // namespace zev
