#include "toolkit/widgets/art.h"

#include <mutex>

#include <QtGlobal>

// Q_INIT_RESOURCE declares the bundle's registration function in the
// enclosing namespace, so it must be called outside zev.
static void register_art_bundle()
{
    Q_INIT_RESOURCE(art);
}

namespace zev
{
void load_art()
{
    static std::once_flag once;
    std::call_once(once, register_art_bundle);
}
}  // namespace zev
