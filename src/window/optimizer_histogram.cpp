// The black and white point optimizer's histogram, fed from the AI mask.
#include "src/window/main_window.h"

void MainWindow::update_optimizer_histogram()
{
    mask.show_optimizer_histogram(pipeline.image_ai_mask_original, pipeline.ai_mask_changes);
}
