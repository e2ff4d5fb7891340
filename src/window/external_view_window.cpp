// The external view: building it on a scene of its own, showing, hiding
// and fitting it, and letting it go with the window.
#include <iostream>

#include <QGraphicsScene>

#include "src/pipeline/mask_pipeline.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_external.h"
#include "src/window/screen_colours.h"

#include "src/document/window_services.h"
#include "src/window/view_keeper.h"

// Creates the second view on its own scene, then shows, hides, fits, recolours and releases it.
// Building makes the scene a child of the view, so deleting the view takes the scene and the image
// in it along. A move of the view goes to the external profile helper, and a profile change the
// helper reports ends in external_monitor_profile_changed. The methods that follow test their
// pointers first, so they can be called while no view is built.
void vel::screen_colours::build_external_view(zev_graphics_view* shown_in)
{
    auto* scene = new QGraphicsScene;
    scene_image_external = new scene_image(shown_in != nullptr ? shown_in->window_host() : nullptr);
    scene_image_external->color_managed = color_managed_external_view;
    scene->addItem(scene_image_external);
    window_external_view = new zev_graphics_view_external(shown_in, nullptr, scene);
    scene->setParent(window_external_view);
    set_monitor_profile(nullptr);
    QObject::connect(window_external_view, &zev_graphics_view_external::moved, services.window_widget(),
                     [this](QWidget* widget) { monitor_profile_helper_external.update(widget); });
    QObject::connect(&monitor_profile_helper_external, &zev::monitor_profile_helper::profile_changed,
                     services.window_widget(), [this](cmsHPROFILE profile, const QString& description)
                     { external_monitor_profile_changed(profile, description); });
}

void vel::screen_colours::toggle_external_view()
{
    if (window_external_view == nullptr)
    {
        std::cerr << "window_external_view is nullptr!!" << std::endl;
        return;
    }
    if (window_external_view->isVisible())
    {
        window_external_view->hide();
    }
    else
    {
        window_external_view->show();
        // The fit comes after show(), because a widget that was never shown may not have its final
        // size yet.
        window_external_view->fitInView(window_external_view->sceneRect(), Qt::KeepAspectRatio);
        set_monitor_profile(nullptr);
        if (color_managed_external_view)
        {
            // The mark is set before the update is asked for, so that the update can find it.
            pipeline.background_dirty = true;
            services.update_images(false);
        }
    }
    // Reached from both branches, so the view is fitted after hiding as well.
    window_external_view->fit_to_scene();
}

void vel::screen_colours::apply_external_view_color_management()
{
    if (scene_image_external != nullptr)
        scene_image_external->color_managed = color_managed_external_view;
    if (window_external_view != nullptr)
        window_external_view->viewport()->update();
}

void vel::screen_colours::close_external_view()
{
    if (window_external_view != nullptr && window_external_view->isVisible())
        window_external_view->close();
}

void vel::screen_colours::release_external_view()
{
    // deleteLater leaves the deletion to the event loop, so events still being handled for the
    // view can finish. The pointer is cleared at once, and from then on a toggle only prints its
    // message.
    if (window_external_view != nullptr)
        window_external_view->deleteLater();
    window_external_view = nullptr;
}

void vel::screen_colours::leave_external_full_screen()
{
    // Only the full screen bit is cleared; a maximized or minimized state stays as it was.
    if (window_external_view != nullptr)
        window_external_view->setWindowState(window_external_view->windowState() & ~Qt::WindowFullScreen);
}

void vel::screen_colours::refit_external_view()
{
    if (window_external_view == nullptr)
        return;
    window_external_view->fit_to_scene();
    window_external_view->viewport()->update();
}

void vel::screen_colours::repaint_external_image()
{
    if (scene_image_external != nullptr)
        scene_image_external->update();
    // After every image update the external view shows the whole image again.
    if (window_external_view != nullptr && window_external_view->isVisible())
        window_external_view->fit_to_scene();
}
