// A photo shown with the tags it tells itself (while ExifTool still loaded)
// takes up ExifTool's tags once they come: they complete its tags when they
// turn and colour it alike, else the photo is read again with them. A read
// ExifTool takes long over is given up as a load's is, and the photo keeps
// the tags it tells itself.
#include <memory>

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include "src/document/operation_guard.h"
#include "src/document/photo_browser.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/image/load.h"
#include "toolkit/image/own_tags.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
// How long a photo read again waits while an operation runs, before it
// looks again.
constexpr int busy_retry_ms = 50;
}  // namespace

void vel::photo_browser::confirm_tags_later(const QString& path, const vel::picture_identity& identity,
                                            bool ignore_orientation)
{
    const std::weak_ptr<tag_confirmations> alive = confirmations;
    const auto read_beside = [alive, path, identity, ignore_orientation] {
        QThreadPool::globalInstance()->start([alive, path, identity, ignore_orientation] {
            auto confirmed = std::make_shared<exif_tag_map>(zev::read_tags_of_shown_photo(path));
            QCoreApplication* application = QCoreApplication::instance();
            if (application == nullptr)
                return;
            QMetaObject::invokeMethod(
                application,
                [alive, path, identity, ignore_orientation, confirmed] {
                    if (const std::shared_ptr<tag_confirmations> browser = alive.lock())
                        browser->browser->take_confirmed_tags(path, identity, ignore_orientation, *confirmed);
                },
                Qt::QueuedConnection);
        });
    };
    if (tag_confirmations_held)
        held_confirmations.push_back(read_beside);
    else
        read_beside();
}

void vel::photo_browser::release_tag_confirmations()
{
    tag_confirmations_held = false;
    std::vector<std::function<void()>> held;
    held.swap(held_confirmations);
    for (const std::function<void()>& read_beside : held)
        read_beside();
}

void vel::photo_browser::take_confirmed_tags(const QString& path, const vel::picture_identity& identity,
                                             bool ignore_orientation, const exif_tag_map& confirmed)
{
    // Another photo (or another reading of it) is shown by now.
    if (editing.loaded_photo_path() != path || editing.loaded_photo_identity().file != identity.file ||
        editing.loaded_photo_identity().fingerprint != identity.fingerprint || pipeline.image_input.empty())
        return;
    // ExifTool told nothing (its read was given up, or it failed): the
    // photo stays as its own tags show it, which a read again would not
    // change, and keeps them.
    if (confirmed.empty())
    {
        qWarning("ExifTool told no tags of '%s'. %s", qUtf8Printable(zev::log_excerpt(path)),
                 qUtf8Printable(zev::tags_not_read(pipeline.image_input.tags)));
        return;
    }
    exif_tag_map shown = pipeline.image_input.tags;
    exif_tag_map answered = confirmed;
    if (ignore_orientation)
    {
        shown.erase(QStringLiteral("Orientation"));
        answered.erase(QStringLiteral("Orientation"));
    }
    if (zev::tags_decide_alike(shown, answered))
    {
        pipeline.image_input.tags = confirmed;
        pipeline.image_input_rotated.tags = confirmed;
        return;
    }
    // Read again once nothing else runs: a load in the middle of another
    // operation would be refused.
    if (operations.running())
    {
        const std::weak_ptr<tag_confirmations> alive = confirmations;
        QTimer::singleShot(busy_retry_ms, QCoreApplication::instance(),
                           [alive, path, identity, ignore_orientation, confirmed] {
                               if (const std::shared_ptr<tag_confirmations> browser = alive.lock())
                                   browser->browser->take_confirmed_tags(path, identity, ignore_orientation,
                                                                         confirmed);
                           });
        return;
    }
    qInfo("'%s': ExifTool's tags turn or colour it otherwise than the file's own; it is read again.",
          qUtf8Printable(zev::log_excerpt(path)));
    reading_afresh = true;
    load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
    reading_afresh = false;
}
