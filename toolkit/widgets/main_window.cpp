/*
 * Hands parent and flags to QMainWindow and adds no behaviour.
 */
#include "toolkit/widgets/main_window.h"

namespace zev
{
main_window::main_window(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {}

main_window::~main_window() = default;
}  // namespace zev
