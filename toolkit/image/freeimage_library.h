// libfreeimage is loaded by the program itself, not by the dynamic loader
// before main: its load (the library and the OpenEXR, JPEG XR, OpenJPEG and
// WebP libraries it brings) then runs beside the start instead of ahead of
// it. Calls go through trampolines (freeimage_trampolines.S); the first call
// loads the library if nothing has yet, or waits for the load under way.
// FreeImage.h stays the interface.
//
// A library or function that cannot be found ends the program with a message
// on standard error ("ERROR: ..."), exit status 1: nothing can work without it.
#pragma once

namespace zev::freeimage_library
{
// Starts the load on a thread of its own and returns at once. Later calls,
// and calls after a load, do nothing.
void start_loading();

// Loads the library now, or waits for the load under way; returns once every
// function can be called. Thread-safe; the library is loaded once.
void load();

// Whether the library has been loaded.
bool loaded();

// For tests only: the file name dlopen is given instead of the library's
// own, from the next load on.
void use_file_name_for_tests(const char* file_name);

// For tests only, with no FreeImage call under way: every function goes back
// to loading on its next call, as before the first load (the library stays
// mapped, its state as it is).
void forget_load_for_tests();
}  // namespace zev::freeimage_library
