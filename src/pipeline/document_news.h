// What the photo document (photo_document.h) tells as it changes: the
// region of its planes an edit changed, and whether the side file holds its
// edits. The window hears it once (room_wiring.cpp): a change of the planes
// starts the image update, which repaints the views.
#pragma once

#include <QObject>
#include <QRect>

namespace vel
{
// How a change of the planes is shown: composed as it settles, or composed
// in fast mode while the user still drags it (the drag's end composes it
// settled).
enum class plane_change
{
    settled,
    dragging,
};

class document_announcer : public QObject
{
    Q_OBJECT

signals:
    // region is in pixels of the photo as it is turned; a null region is the
    // whole photo (what the change covers is not known).
    void planes_changed(QRect region, vel::plane_change what);
    // The document's edits became unsaved (true) or the side file holds
    // them again (false).
    void unsaved_changed(bool unsaved);
};
}  // namespace vel
