#include "toolkit/widgets/keyboard_return.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace zev
{
namespace
{
void give_back(bool had_keyboard, QWidget* over)
{
    if (had_keyboard && over != nullptr && over->isVisible())
        over->activateWindow();
}

// Whether the box has the keyboard, as it last heard while it showed: its
// hiding takes the application's active window away at once, before anything
// else is heard, so that loss does not count.
class keyboard_watch final : public QObject
{
public:
    keyboard_watch(QWidget& box, bool has_keyboard) : box(box), has_keyboard(has_keyboard)
    {
        box.installEventFilter(this);
    }
    ~keyboard_watch() override { box.removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &box && event->type() == QEvent::WindowActivate)
            has_keyboard = true;
        else if (watched == &box && event->type() == QEvent::WindowDeactivate && !box.isHidden())
            has_keyboard = false;
        return false;
    }

    QWidget& box;
    bool has_keyboard;
};
}  // namespace

void hide_returning_keyboard(QWidget& box, QWidget* over, const std::function<void()>& hide)
{
    const bool had_keyboard = box.isActiveWindow() || (over != nullptr && over->isActiveWindow());
    hide();
    give_back(had_keyboard, over);
}

int exec_returning_keyboard(QDialog& box, QWidget* over)
{
    const QPointer<QWidget> back = over != nullptr ? over->window() : QApplication::activeWindow();
    // Until the box is heard taking the keyboard, the window under it that
    // has it now has it for the box.
    keyboard_watch watch(box, back != nullptr && back->isActiveWindow());
    const int result = box.exec();
    // A modal window still open under the box (a wait box the answer came
    // from) takes the keyboard before the window it blocks.
    QWidget* const modal = QApplication::activeModalWidget();
    give_back(watch.has_keyboard, modal != nullptr && modal != &box && modal->isVisible() ? modal : back.data());
    return result;
}
}  // namespace zev
