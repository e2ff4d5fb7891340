#include "src/document/shown_photo.h"

#include <memory>

#include <QFileInfo>

#include "src/document/wait_beside.h"
#include "src/pipeline/mask_pipeline.h"


const vel::editing_state& vel::shown_photo::editing() const
{
    return pipeline.editing;
}

QString vel::shown_photo::read_fingerprint_of(const QString& photo) const
{
    if (photo.isEmpty() || pipeline.image_input.empty() || photo != editing().loaded_photo_path())
        return QString();
    return editing().loaded_photo_identity().fingerprint;
}

QString vel::shown_photo::writes_refused_why(const QString& photo) const
{
    const vel::picture_identity& read = editing().loaded_photo_identity();
    if (photo.isEmpty() || pipeline.image_input.empty() || photo != editing().loaded_photo_path() ||
        !read.file.exists() || read.pinned())
        return QString();
    return tr("it kept changing while it was read, so which picture it is cannot be told; open it again once it "
              "stays the same");
}

bool vel::shown_photo::photo_gone(const QString& photo) const
{
    if (photo.isEmpty() || pipeline.image_input.empty() || photo != editing().loaded_photo_path() ||
        !editing().loaded_photo_identity().file.exists())
        return false;
    // Looked at beside the window. A drive that does not answer tells
    // nothing: the photo is not taken for gone, and the write that follows
    // meets the drive under its own deadline, beside the window too.
    const auto gone = std::make_shared<bool>(false);
    if (!vel::wait_beside(tr("Looking at \"%1\".").arg(QFileInfo(photo).fileName()), [gone, photo] {
            const QFileInfo now(photo);
            *gone = !now.exists() && !now.isSymLink();
        }))
        return false;
    return *gone;
}

vel::shown_photo::shown_photo_state vel::shown_photo::shown_photo_on_disk()
{
    if (pipeline.image_input.empty() || editing().loaded_photo_path().isEmpty())
        return shown_photo_state::unknown;
    // A photo placed without a read (the partner's pixels, a test) has no
    // identity to compare.
    if (!editing().loaded_photo_identity().file.exists())
        return shown_photo_state::not_read;
    // One look beside the window answers it all: the file's stamps, and,
    // when they changed (touched, or written over), its bytes.
    struct disk_look
    {
        shown_photo_state state = shown_photo_state::unknown;
        vel::file_identity now;
    };
    const auto found = std::make_shared<disk_look>();
    const vel::picture_identity shown = editing().loaded_photo_identity();
    const QString path = editing().loaded_photo_path();
    const std::pair<file_identity, file_identity> seen = image_input_seen_unchanged;
    if (!vel::wait_beside(tr("Reading \"%1\" to see whether it changed.").arg(QFileInfo(path).fileName()),
                          [found, shown, path, seen] {
                              found->now = vel::file_identity::of(path);
                              if (!found->now.exists())
                              {
                                  const QFileInfo entry(path);
                                  found->state = entry.exists() || entry.isSymLink() ? shown_photo_state::replaced
                                                                                     : shown_photo_state::gone;
                              }
                              else if (found->now == shown.file ||
                                       (seen.first == shown.file && found->now == seen.second))
                                  found->state = shown_photo_state::same;
                              else
                                  found->state = vel::picture_still_at(shown, path) ? shown_photo_state::same
                                                                                    : shown_photo_state::replaced;
                          }))
        return shown_photo_state::unknown;
    // The same bytes under new stamps: later checks need not read them again.
    if (found->state == shown_photo_state::same && found->now != shown.file)
        image_input_seen_unchanged = {shown.file, found->now};
    return found->state;
}
