// Colour transforms built once per process and shared. A profile comes from
// outside (a photo's, the screen's), and Little CMS may take minutes and
// gigabytes to build a transform from a hostile one: so a profile past a
// size no real profile reaches is refused unread, every transform is built
// on a worker thread of its own under a time limit, and what was built (or
// refused) is remembered by a digest of the profiles' bytes, so that the
// copies of a photo, its border copies and the display tables reuse it.
//
// A transform is shared between threads: Little CMS keeps no state in a
// transform while it converts.
#pragma once

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QString>

#include <lcms2.h>

namespace zev::colour_transforms
{
// Real profiles stay far below this (a camera's or a printer's with large
// tables takes a few hundred KiB; a monitor's a few KiB).
constexpr qint64 largest_profile_bytes = qint64(4) << 20;

// Why a profile of this many bytes is refused ("it holds 52428800 bytes, more
// than any colour profile (at most 4194304)"); empty when it is not.
QString size_refusal(qint64 bytes);

// A built transform; the last holder deletes it.
using shared_transform = std::shared_ptr<void>;

struct recipe
{
    QByteArray from;  // the profiles' bytes
    QByteArray to;
    cmsUInt32Number input_format = TYPE_BGRA_8;
    cmsUInt32Number output_format = TYPE_BGRA_8;
    cmsUInt32Number intent = INTENT_PERCEPTUAL;
    cmsUInt32Number flags = 0;
};

struct outcome
{
    shared_transform transform;
    // Not empty when a profile is not to be used at all: too large, its
    // transform took longer than the time limit, the wait was cancelled.
    // Empty with no transform when Little CMS could not combine the profiles
    // (a grey profile with RGB pixels, say) or could not read one.
    QString refusal;
    cmsHTRANSFORM get() const { return transform.get(); }
};

// The transform of the recipe: the one built before, or built now on a
// worker thread while the caller waits up to the time limit (on the GUI
// thread with its events going on and, after about a second, the wait box
// with Cancel). A refusal is said once on standard error and remembered, so
// the same profiles are not tried again; a build given up on goes on to its
// end on its worker and is then discarded.
outcome shared(const recipe& wanted);

// The bytes of an open profile (empty when it cannot be written out), and
// those of Little CMS's built-in sRGB profile.
QByteArray profile_bytes(cmsHPROFILE profile);
const QByteArray& srgb_bytes();

// How long a transform may take to build (3 seconds; a real profile's takes
// milliseconds). Returns the previous limit.
std::chrono::milliseconds set_time_limit(std::chrono::milliseconds limit);

// True while a build given up on still runs on its worker.
bool builds_given_up_running();
}  // namespace zev::colour_transforms
