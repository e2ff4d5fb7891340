#include "toolkit/widgets/font_configuration.h"

#include <thread>

#include <dlfcn.h>

void zev::load_font_configuration_beside()
{
    std::thread([] {
        // The library Qt's X11 platform loads; opened here without a link of
        // this program's own, and kept open.
        void* library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        // The current configuration is made once per process, thread-safely:
        // Qt's own FcInit finds it made.
        using init_function = int (*)();
        if (const auto init = reinterpret_cast<init_function>(::dlsym(library, "FcInit")))
            init();
    }).detach();
}
