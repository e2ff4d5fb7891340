// What the task steps share around FreeImage: the lock around format
// detection, the calling thread's last FreeImage message for error texts, and
// an owner for bitmaps that a step makes along the way.
#pragma once

#include <memory>
#include <mutex>

#include <QString>

#include <FreeImage.h>

// Held around every format detection the task steps make.
std::mutex& freeimage_detect_mutex();

// The last message FreeImage gave on this thread since the last clear; the
// steps clear it right before a load or save and quote it when that fails.
QString freeimage_last_error();
void clear_freeimage_last_error();

// A new 24-bit bitmap of a 32-bit one laid over opaque white; null when
// FreeImage cannot compose it.
FIBITMAP* composite_over_white(FIBITMAP* bitmap);

struct bitmap_unloader
{
    void operator()(FIBITMAP* bitmap) const
    {
        if (bitmap)
            FreeImage_Unload(bitmap);
    }
};
using bitmap_ptr = std::unique_ptr<FIBITMAP, bitmap_unloader>;
