#include "toolkit/widgets/decoder_wait_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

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
}  // namespace

decoder_wait_box::decoder_wait_box(const QString& name)
    : file_name(QFileInfo(name).fileName().isEmpty() ? name : QFileInfo(name).fileName()),
      over(QApplication::activeWindow()),
      box(std::make_unique<message_box>(QMessageBox::NoIcon, QStringLiteral("Opening"), text(1),
                                        QMessageBox::NoButton, over.data()))
{
    box->setIconPixmap(information_mark(32));
    box->add_standard_buttons(QMessageBox::Cancel, QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    bool* const flag = &cancelled;
    box->open_logged([flag](int) { *flag = true; });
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
    return QStringLiteral("Decoding \"%1\" has taken %2 s so far.\nCancel ends it; the photo you are working on stays.")
        .arg(file_name)
        .arg(seconds_waited);
}

std::unique_ptr<decoder::wait_display> decoder_wait_box::make(const QString& name)
{
    return std::make_unique<decoder_wait_box>(name);
}
}  // namespace zev
