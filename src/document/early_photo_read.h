// The photo named on the command line, read while the window is built.
#pragma once

#include <memory>

#include <QString>

#include "src/pipeline/pipeline_types.h"
#include "src/document/picture_fingerprint.h"

namespace vel
{
// What came of a load's taking of the early read: the photo (taken); none to
// take, as the options or the file differ or the read failed (not_taken: the
// load reads the file itself); a read or look that did not end within the
// window's read deadline (unanswered) or whose wait was cancelled
// (cancelled): the load goes on as after its own read so ended, without
// waiting for the drive again.
enum class early_take
{
    taken,
    not_taken,
    unanswered,
    cancelled
};

// Reads one photo on a thread of its own, as any photo is read (the look,
// the tags, the pixels in the decoder process), from the moment the helper
// programs run, so that its read is over by the time the window, built
// meanwhile, opens it. The load takes it only when it was read with the
// load's own options, pinned, from the very file a look taken as it is
// taken finds there; else the load reads the file as always.
class early_photo_read
{
public:
    early_photo_read() = default;
    early_photo_read(const early_photo_read&) = delete;
    early_photo_read& operator=(const early_photo_read&) = delete;

    // Starts the read of path (absolute), turned upright unless
    // ignore_orientation, with the tags the file tells itself while
    // ExifTool loads when tags_may_wait (as photo_image::load).
    void start(const QString& path, bool ignore_orientation, bool tags_may_wait);
    // Whether a read of path is held, and whether the one held has ended.
    bool holds(const QString& path) const;
    bool finished() const;
    // For the load of path with these options: the photo read, its identity
    // and whether its tags wait for ExifTool's (tags_provisional, when asked
    // for). The read is given up either way. Not taken when there is none
    // for path, it was read otherwise, failed, was not pinned, or the file is
    // no longer the one it was read from. Unanswered when it, or the look
    // after it, does not end within the window's read deadline
    // (outside_read_seconds) and the drive did not answer (where it did, the
    // read is waited for within the load's own bounds); cancelled when its wait box is cancelled (or a
    // stop gives the wait up). A read so given up ends unobserved.
    early_take take(const QString& path, bool ignore_orientation, bool tags_may_wait, photo_image& image,
              picture_identity& identity, bool* tags_provisional);
    // Gives a read up that nothing took.
    void forget() { read.reset(); }

private:
    struct state;
    std::shared_ptr<state> read;
};
}  // namespace vel
