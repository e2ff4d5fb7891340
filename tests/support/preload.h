// What a child test process is given as LD_PRELOAD to have a library loaded
// ahead of its own. Under AddressSanitizer the sanitizer's runtime must come
// first of all libraries (the child refuses to start otherwise), so the
// runtime this process has is named ahead of the library.
#pragma once

#include <dlfcn.h>

#include <cstring>

#include <QFile>
#include <QString>

namespace test_support
{
inline QString preload_list(const QString& library)
{
    void* const sanitizer_start = dlsym(RTLD_DEFAULT, "__asan_init");
    Dl_info where{};
    if (sanitizer_start != nullptr && dladdr(sanitizer_start, &where) != 0 && where.dli_fname != nullptr &&
        std::strstr(where.dli_fname, "libasan") != nullptr)
        return QFile::decodeName(where.dli_fname) + QLatin1Char(':') + library;
    return library;
}
}  // namespace test_support
