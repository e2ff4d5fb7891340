// What the photo document (photo_document.h) tells as it changes: the
// region of its planes an edit changed, and whether the side file holds its
// edits. The window hears a change of the planes once (room_wiring.cpp)
// and starts the image update, which repaints the views; nothing in the
// window shows whether the edits are unsaved yet.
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
