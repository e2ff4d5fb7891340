#include "toolkit/image/save_impl.h"

namespace zev::detail
{
bool save_fast_png(const image_freeimage&, const QString&, int)
{
    return false;
}
}  // namespace zev::detail
