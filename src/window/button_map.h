// A test seam for driving the real program with xdotool: with the environment
// variable VELTRIM_BUTTON_MAP naming a file, the shown window writes there the
// screen rectangle of every visible button that has a name (its object name,
// else its text without mnemonics, else its tool tip), one per line:
//
//   b_calculate_mask<TAB>812 344 180 28
//
// and writes it again after each show, move or resize. Without the variable
// nothing is installed.
#pragma once

#include <QString>

class QWidget;

namespace vel
{
// The lines described above for the buttons under the root.
QString button_map_text(const QWidget& root);

// Installs the writer on the window when VELTRIM_BUTTON_MAP is set.
void install_button_map_writer(QWidget& window);
}  // namespace vel
