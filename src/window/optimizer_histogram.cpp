// The black and white point optimizer's histogram, fed from the AI mask.
#include "src/window/main_window.h"

void MainWindow::update_optimizer_histogram()
{
    mask.show_ai_mask_histogram();
}
