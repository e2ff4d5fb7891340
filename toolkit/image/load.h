// Process-wide settings of image loading: which profile photos with a
// non-D50 profile are converted to, and which file names are camera RAW files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
// 0: sRGB (the start value), 1: Adobe RGB. The main window sets it from the
// setting "d50_fallback_profile" ("srgb" or "adobe"); every FreeImage load
// reads it. Written by the GUI thread only, read without a lock.
extern int d50_fallback_profile;

// The setting's text as d50_fallback_profile: "srgb" 0, "adobe" 1, any other
// text the current value.
int d50_fallback_profile_from_setting(const QString& text, int current);

// The FreeImage format number that decodes camera RAW files: FreeImage's own
// RAW plugin (which keeps identifying them by their contents) until the
// LibRaw plugin of the image-files library registers itself
// (zev::camera_raw_format(), called once at start-up) and takes over.
extern std::atomic<int> camera_raw_decoder_format;

// The bytes of memory a photo's pixels may take when it is loaded: a
// FreeImage load reads the file's header first and refuses a picture whose
// decoded and loaded pixels would need more. The source is MemAvailable of
// /proc/meminfo; tests put their own in its place (the previous source is
// returned; an empty source restores /proc/meminfo). 0 means unknown: every
// picture is decoded.
using available_memory_source = std::function<uint64_t()>;
available_memory_source set_available_memory_source(available_memory_source source);
uint64_t available_memory_for_images();

// The last failed picture load of this thread as it was reported ("Can't
// load <name>. <why>"): report_load_failure writes the text to standard error
// and keeps it; forget_load_failure empties it before a load whose failure a
// caller wants to tell.
void report_load_failure(const QString& text);
// Keeps the text as the last failure without writing it (the decoder
// process has written it already).
void keep_load_failure(const QString& text);
QString last_load_failure();
void forget_load_failure();

// The seconds a load itself waits at most for a look at its file or for
// ExifTool's read of its tags.
int load_outside_seconds();

// How much longer than for its picture a photo waits for ExifTool's read of
// its tags (5000 ms, and the decode's own time again): past it the read is
// given up, and the photo opens with the tags it tells itself (own_tags.h).
// Returns the previous value; tests shorten it.
int set_tags_wait_after_picture(int ms);
int tags_wait_after_picture();

// ExifTool's tags of a photo whose picture is in (shown with the tags it
// tells itself), read on the calling thread: given up as a load gives its
// read up, tags_wait_after_picture() after ExifTool has loaded (a start
// still under way is waited for as long again at most), so that the
// commands behind it (the side file's write, an output's tags) do not wait
// for a read the photo does not need. Empty, given_up set, when given up.
exif_tag_map read_tags_of_shown_photo(const QString& path, bool* given_up = nullptr);

// What the log says a photo shown without ExifTool's tags goes without,
// its outputs too; own: the tags it tells itself, which it keeps.
QString tags_not_read(const exif_tag_map& own);

// The name filters of camera RAW files, "*.3fr" ... "*.x3f".
const QStringList& raw_file_extensions();
// Whether the path's suffix, in lower case, is one of raw_file_extensions().
bool is_raw_file(const QString& path);

// The orientation code (image_unified::correct_orientation) for ExifTool's
// printed "Orientation" text: "Rotate 90 CW" 8, "Rotate 270 CW" 6, ...;
// 1 (nothing to do) for an upright or unknown text.
int orientation_code(const QString& orientation_text);
}  // namespace zev
