// The photo as the window read and showed it (its path and identity are
// the editing state's loaded photo): its fingerprint for every side file,
// output mark, buffer entry and deletion, and whether the file at its path
// is still that picture. A picture changed on disk is told in a box over
// the window, in a folder run's summary, or (nobody watching) in the log.
#pragma once

#include <utility>

#include <QCoreApplication>
#include <QString>

#include "src/document/picture_fingerprint.h"

namespace vel
{
class editing_state;
class mask_pipeline;

class shown_photo
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // pipeline holds the picture shown and its path. Whoever saves tells
    // the user of a picture changed on disk (side_file_keeper::
    // tell_photo_changed_on_disk), as the saver knows who is listening.
    explicit shown_photo(const mask_pipeline& pipeline) : pipeline(pipeline) {}
    shown_photo(const shown_photo&) = delete;
    shown_photo& operator=(const shown_photo&) = delete;

    // Its fingerprint when photo is the photo shown, else empty.
    QString read_fingerprint_of(const QString& photo) const;
    // Why nothing is written to disk for photo (its side file, its outputs):
    // it is the photo shown, read from its file, but its bytes could not be
    // pinned (they kept changing while read), so no fingerprint says which
    // picture the edits belong to. Empty when they may be written.
    QString writes_refused_why(const QString& photo) const;
    // True when photo is the photo shown, read from its file, and nothing is
    // at its path now (its card removed, its folder moved away): its side
    // file written there would land where the picture is not, on the disk
    // beneath a removed card's mount point.
    bool photo_gone(const QString& photo) const;
    // What the window's status line says of it while it is shown.
    QString unpinned_status;
    enum class shown_photo_state
    {
        same,      // the bytes at its path are the picture shown
        replaced,  // another file or other bytes are there now
        gone,      // nothing is there
        unknown,   // no photo shown, or the check was cancelled
        not_read,  // shown without a read of its file: nothing to compare
    };
    shown_photo_state shown_photo_on_disk();

    // Stamps the file at the photo's path had when its bytes were last found
    // to be the picture read (paired with the identity they were checked
    // against): they only spare reading it again, and never stand for the
    // picture in the buffer, marks or deletion, as the check samples its bytes.
    std::pair<file_identity, file_identity> image_input_seen_unchanged;

private:
    // The photo held, its path and the identity it was read with.
    const editing_state& editing() const;

    const mask_pipeline& pipeline;
};
}  // namespace vel
