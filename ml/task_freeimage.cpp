/*
 * Backs the task steps' FreeImage calls with one shared lock, toolkit message forwarding and white
 * compositing.
 */
#include "ml/task_freeimage.h"

#include "toolkit/image/image_freeimage.h"

std::mutex& freeimage_detect_mutex()
{
    static std::mutex mutex;
    return mutex;
}

QString freeimage_last_error()
{
    return zev::image_freeimage::last_library_message();
}

void clear_freeimage_last_error()
{
    zev::image_freeimage::clear_last_library_message();
}

FIBITMAP* composite_over_white(FIBITMAP* bitmap)
{
    RGBQUAD white{255, 255, 255, 255};
    // A null bitmap gives null; the caller unloads the result.
    return bitmap ? FreeImage_Composite(bitmap, FALSE, &white, nullptr) : nullptr;
}
