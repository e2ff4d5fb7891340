#include "toolkit/widgets/decoder_wait_box.h"

#include <algorithm>

#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>

#include "toolkit/widgets/keyboard_return.h"
#include "toolkit/widgets/message_box.h"

namespace zev
{
namespace
{
// An information mark drawn here: a standard icon is looked up in the
// desktop's icon themes, whose folders lie under the user's data folder,
// on the window's thread, and a data folder on a share that stopped
// answering would hold the window there.
QPixmap information_mark(int side)
{
    QPixmap mark(side, side);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x7d, 0xd1));
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    painter.setBrush(Qt::white);
    const qreal stroke = side / 8.0;
    painter.drawEllipse(QPointF(side / 2.0, side * 0.28), stroke * 0.75, stroke * 0.75);
    painter.drawRoundedRect(QRectF(side / 2.0 - stroke / 2, side * 0.42, stroke, side * 0.36), stroke / 3, stroke / 3);
    return mark;
}

// The quit key of the platform (Ctrl+Q where it names none, offscreen).
QKeySequence quit_key()
{
    const QKeySequence quit(QKeySequence::Quit);
    return quit.isEmpty() ? QKeySequence(Qt::CTRL + Qt::Key_Q) : quit;
}

// The quit key pressed while a wait box is up reaches the box, which is
// modal: it is handed on to the window's own quit shortcut (the window the
// box stands over first), run from the event loop. What that window's close
// does meanwhile (wait for the work the box shows) is the window's.
void hand_on_quit_key(const QWidget* box, const QPointer<QWidget>& over)
{
    QWidgetList windows = QApplication::topLevelWidgets();
    if (over != nullptr)
        windows.prepend(over->window());
    const QKeySequence key = quit_key();
    for (const QWidget* window : windows)
    {
        if (window == box)
            continue;
        for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        {
            if (!shortcut->isEnabled() || shortcut->key() != key || shortcut->parentWidget() == nullptr ||
                shortcut->parentWidget()->window() != window)
                continue;
            qInfo("The quit key, pressed in the wait box, goes to the window's own quit.");
            QMetaObject::invokeMethod(shortcut, [shortcut] { emit shortcut->activated(); }, Qt::QueuedConnection);
            return;
        }
    }
    qInfo("The quit key, pressed in the wait box, finds no window that quits.");
}
}  // namespace

decoder_wait_box::decoder_wait_box(const QString& name)
    : writing(decoder::current_wait_purpose() == decoder::wait_purpose::writing),
      file_name(writing || QFileInfo(name).fileName().isEmpty() ? name : QFileInfo(name).fileName()),
      over(QApplication::activeWindow()),
      box(std::make_unique<message_box>(QMessageBox::NoIcon,
                                        writing ? QStringLiteral("Saving") : QStringLiteral("Opening"), text(1),
                                        QMessageBox::NoButton, over.data()))
{
    box->setIconPixmap(information_mark(32));
    box->add_standard_buttons(QMessageBox::Cancel, QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    // A write of the user's file asks nothing: a program that ends unattended
    // waits for it rather than cancelling it here.
    box->set_left_to_its_work(writing);
    auto* quit = new QShortcut(quit_key(), box.get());
    QObject::connect(quit, &QShortcut::activated, box.get(),
                     [shown = box.get(), over = over] { hand_on_quit_key(shown, over); });
    bool* const flag = &cancelled;
    box->open_logged([flag](int) { *flag = true; });
    stand_clear_of_dialog();
}

void decoder_wait_box::stand_clear_of_dialog()
{
    // A dialog of its own on screen (a folder run's progress, with its
    // Cancel) is not covered: the box stands below it where there is room,
    // else above it. Centred over the window, it would hide what the dialog
    // shows and offers.
    if (!box->isVisible())
        return;
    QRect dialogs;
    for (QWidget* window : QApplication::topLevelWidgets())
    {
        const Qt::WindowType type = window->windowType();
        if (window != box.get() && window->isVisible() && (type == Qt::Dialog || type == Qt::Tool) &&
            qobject_cast<QMessageBox*>(window) == nullptr)
            dialogs |= window->frameGeometry();
    }
    const QRect own = box->frameGeometry();
    if (dialogs.isEmpty() || !own.intersects(dialogs))
        return;
    const QScreen* screen = box->screen();
    const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
    constexpr int gap = 8;
    QPoint at(dialogs.center().x() - own.width() / 2, dialogs.bottom() + 1 + gap);
    if (!room.isEmpty() && at.y() + own.height() > room.bottom() + 1 && dialogs.top() - gap - own.height() >= room.top())
        at.setY(dialogs.top() - gap - own.height());
    if (!room.isEmpty())
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - own.width())));
    box->move(at);
}

decoder_wait_box::~decoder_wait_box()
{
    hide_returning_keyboard(*box, over, [this] { box->hide(); });
}

bool decoder_wait_box::update(int seconds_waited)
{
    if (box->isVisible())
        box->setText(text(seconds_waited));
    return !cancelled;
}

bool decoder_wait_box::takes_input() const
{
    return box->isVisible();
}

QString decoder_wait_box::text(int seconds_waited) const
{
    if (writing)
        return QStringLiteral("%1\nThis has taken %2 s so far.\nCancel stops this save; the file being written "
                              "stays there as it was.")
            .arg(file_name, QString::number(seconds_waited));
    return QStringLiteral("Decoding \"%1\" has taken %2 s so far.\nCancel ends it; the photo you are working on stays.")
        .arg(file_name, QString::number(seconds_waited));
}

std::unique_ptr<decoder::wait_display> decoder_wait_box::make(const QString& name)
{
    return std::make_unique<decoder_wait_box>(name);
}
}  // namespace zev
