// The out-of-memory report's box for the program with widgets: a modal
// critical box with one OK. Installed with zev::set_out_of_memory_box
// (toolkit/image/out_of_memory.h) at the program's start.
#pragma once

#include <QString>

namespace zev
{
void out_of_memory_message_box(const QString& title, const QString& text);
}  // namespace zev
