/*
 * Runs Qt's own static box, which returns only once it is closed.
 */
#include "toolkit/widgets/out_of_memory_box.h"

#include <QMessageBox>

namespace zev
{
void out_of_memory_message_box(const QString& title, const QString& text)
{
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
}
}  // namespace zev
