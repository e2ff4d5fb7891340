// The main window's external view: building it on a scene of its own,
// showing and hiding it, and letting it go with the window.
#include <iostream>

#include <QGraphicsScene>

#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view_external.h"
#include "src/window/main_window.h"

void MainWindow::build_external_view()
{
    auto* scene = new QGraphicsScene;
    scene_image_external = new scene_image;
    scene_image_external->color_managed = color_managed_external_view;
    scene->addItem(scene_image_external);
    window_external_view = new zev_graphics_view_external(view_main, nullptr, scene);
    scene->setParent(window_external_view);
    set_monitor_profile(nullptr);
    connect(window_external_view, &zev_graphics_view_external::moved, this,
            [this](QWidget* widget) { monitor_profile_helper_external.update(widget); });
    connect(&monitor_profile_helper_external, &zev::monitor_profile_helper::profile_changed, this,
            &MainWindow::external_monitor_profile_changed);
}

void MainWindow::toggle_external_view()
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
        window_external_view->fitInView(window_external_view->sceneRect(), Qt::KeepAspectRatio);
        set_monitor_profile(nullptr);
        if (color_managed_external_view)
        {
            pipeline.background_dirty = true;
            update_images(false);
        }
    }
    window_external_view->fit_to_scene();
}

void MainWindow::apply_external_view_color_management()
{
    if (scene_image_external != nullptr)
        scene_image_external->color_managed = color_managed_external_view;
    if (window_external_view != nullptr)
        window_external_view->viewport()->update();
}

void MainWindow::close_external_view()
{
    if (window_external_view != nullptr && window_external_view->isVisible())
        window_external_view->close();
}

void MainWindow::release_external_view()
{
    if (window_external_view != nullptr)
        window_external_view->deleteLater();
    window_external_view = nullptr;
}

void MainWindow::leave_external_full_screen()
{
    if (window_external_view != nullptr)
        window_external_view->setWindowState(window_external_view->windowState() & ~Qt::WindowFullScreen);
}
