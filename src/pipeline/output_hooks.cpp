// The output composition of view mode 4, supplied by the output code. Until
// it lands the preview stays as the driver made it (black, 100 x 100).
#include "src/pipeline/mask_pipeline.h"

namespace vel
{
void mask_pipeline::update_output_preview() {}
}  // namespace vel
