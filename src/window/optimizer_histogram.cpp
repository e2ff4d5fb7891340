// The black and white point optimizer's histogram, fed from the AI mask.
#include "src/window/main_window.h"

#include "toolkit/widgets/black_white_point_optimizer.h"

void MainWindow::update_optimizer_histogram()
{
    if (mask.optimizer == nullptr)
        return;
    mask.optimizer->histogram.set_histogram(image_ai_mask_original.impl.to_image_access_w8());
    mask.optimizer->update();
}
