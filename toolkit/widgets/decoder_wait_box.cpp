#include "toolkit/widgets/decoder_wait_box.h"

#include <QApplication>
#include <QFileInfo>

#include "toolkit/widgets/keyboard_return.h"
#include "toolkit/widgets/message_box.h"

namespace zev
{
decoder_wait_box::decoder_wait_box(const QString& name)
    : file_name(QFileInfo(name).fileName().isEmpty() ? name : QFileInfo(name).fileName()),
      over(QApplication::activeWindow()),
      box(std::make_unique<message_box>(QMessageBox::Information, QStringLiteral("Opening"), text(1),
                                        QMessageBox::NoButton, over.data()))
{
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
