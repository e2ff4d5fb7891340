// Stand-ins for what the window calls in parts of the program still being
// built. Each section goes when its own files define these members; until
// then the window starts, shows and closes without them.
#include "src/window/main_window.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <QDebug>

#include "toolkit/widgets/button_dark.h"

// ---- views: fitting, the external view, screen profiles ----



// ---- mask panel: the histogram ----


// ---- application log, settings dialog ----



