// The report shown when a Qt-backed image cannot be allocated: a modal
// critical box "Out Of Memory while creating an image." with the size that
// failed. A message box can only be shown on the GUI thread: from any other
// thread the report is logged at once and the box is queued to the GUI thread.
#pragma once

#include <functional>

#include <QSize>
#include <QString>

namespace zev
{
// Returns at once off the GUI thread; on it, when the user has closed the box.
void show_out_of_memory_message(QSize size);

// The texts of the report (translated in the context "QObject").
QString out_of_memory_title();
QString out_of_memory_text(QSize size);

// What shows the box, always called on the GUI thread. The program installs
// out_of_memory_message_box (toolkit/widgets) at its start, so that this
// library links no widgets; tests install their own to answer it without a
// modal dialog. With an empty function the report is only logged. Returns
// the previous one.
using out_of_memory_box = std::function<void(const QString& title, const QString& text)>;
out_of_memory_box set_out_of_memory_box(out_of_memory_box box);
}  // namespace zev
