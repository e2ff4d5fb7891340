// The graphics item that paints the image of the main window's view mode
// into a scene, sized to that image; in the main view also the crop
// rectangle and the subject's bounding box. The main scene holds one (shown
// by the main view and the navigator), the external view's scene another.
#pragma once

#include <vector>

#include <QGraphicsItem>
#include <QObject>
#include <QPointer>
#include <QTransform>

namespace vel
{
class view_host;
}  // namespace vel

// What every scene item shares: the main view's viewport transform seen at
// the last paint: when it changes the navigator is repainted, so that its
// frame follows zoom and scroll.
struct scene_image_watch
{
    QTransform last_viewport_transform;
    bool seen = false;
};

class scene_image : public QGraphicsItem
{
public:
    // An item of the window host, which it reads at every paint; it paints
    // nothing once that window is gone (the external view may outlive it
    // until its deferred deletion).
    explicit scene_image(vel::view_host* host);
    ~scene_image() override;

    QRectF boundingRect() const override;
    // The parts of scene_area where what paint() draws first may not be
    // opaque, so that what is painted under it can show (scene_area itself
    // where that is not known); none when it covers scene_area opaquely.
    std::vector<QRectF> translucent_parts(const QRectF& scene_area) const;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The photo's shift over an image background that is painted, in
    // background pixels: the editing state's shift as it was last committed
    // (vel::view_host::commit_image_shift). The scale is painted as the
    // editing state holds it.
    int committed_shift_x = 0;
    int committed_shift_y = 0;
    // Paint the colour-managed copies (external view only).
    bool color_managed = false;

private:
    vel::view_host* host;
    // Tells whether host is still there.
    QPointer<QObject> owner;

    // The window while it is there, else null.
    vel::view_host* window() const;
    void paint_main_overlays(QPainter& painter, const vel::view_host& w, float zoom) const;
};
