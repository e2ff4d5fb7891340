// The window's side of the background, manipulations and theme panels: what
// they ask of the views, the photo and save panels and the pipeline.
#include "src/window/main_window.h"

#include "src/views/zev_graphics_view.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/radio.h"

int MainWindow::background_mode() const
{
    return viewing.view_main != nullptr ? int(viewing.view_main->background_mode) : -1;
}

void MainWindow::set_background_mode(int type)
{
    if (viewing.view_main != nullptr)
        viewing.view_main->background_mode = static_cast<std::uint8_t>(type);
}

void MainWindow::set_view_background(int grey)
{
    if (viewing.view_main != nullptr)
        viewing.view_main->setStyleSheet(QStringLiteral("background:rgb(%1,%1,%1);border-style:none;").arg(grey));
    refit_external_view();
    update();
}

void MainWindow::show_photo_placement(bool shown)
{
    photo.show_placement_controls(shown);
}

void MainWindow::frame_output_at_background()
{
    // The user's choice of an image background frames the output at the
    // background's size. A folder-wide save keeps the output options it
    // began with, whatever backgrounds its photos' side files bring, so
    // that the photos after one with an image background are framed
    // like those before it.
    if (outputs.folder_run_start.isEmpty())
        saving.keep_original_size();
}

bool MainWindow::carry_composite_view(bool onto_image)
{
    const QSize background = background_size();
    if (viewing.view_main == nullptr || viewing.view_mode != vel::view_mode::composite ||
        pipeline.image_input_rotated.empty() || background.isEmpty())
        return false;
    // Background pixels per photo pixel in the composite view.
    const float f = static_cast<float>(background.width()) * photo.photo_scale() /
                    static_cast<float>(pipeline.image_input_rotated.width());
    // The spot under the viewport's centre, where centerOn puts the carried
    // spot back, so that switching back and forth does not drift.
    const QPointF view_middle = viewing.view_main->mapToScene(
        QPoint(viewing.view_main->viewport()->width() / 2, viewing.view_main->viewport()->height() / 2));
    const double zoom = viewing.view_main->transform().m11();
    if (onto_image)
    {
        const QPointF centre = view_middle * f + QPointF(photo.photo_shift());
        set_zoom(static_cast<float>(zoom / f * 100));
        viewing.view_main->setSceneRect(0, 0, background.width(), background.height());
        viewing.view_main->centerOn(centre);
    }
    else
    {
        const QPointF centre = (view_middle - QPointF(photo.photo_shift())) / f;
        set_zoom(static_cast<float>(zoom * f * 100));
        viewing.view_main->setSceneRect(0, 0, pipeline.image_input_rotated.width(),
                                        pipeline.image_input_rotated.height());
        viewing.view_main->centerOn(centre);
    }
    return true;
}

void MainWindow::background_type_shown(int type)
{
    set_background_mode(type);
    // The placement headings follow the photo panel's fold too.
    if (type == 3)
        display_shift_scale(!photo.folded());
    viewing.fit_views(false);
    refit_external_view();
    update_keep_size_label();
    update_images(false);
    refit_external_view();
    repaint_views();
    update();
}

void MainWindow::step_background(bool forward)
{
    if (forward)
        browsing.background_next();
    else
        browsing.background_prev();
}

void MainWindow::add_tool_button(QAbstractButton* button, int id)
{
    mask.add_tool_button(button, id);
}

void MainWindow::correct_rotation_if_ticked()
{
    manipulations.correct_rotation_if_ticked();
}

void MainWindow::apply_theme(const QString& background_path, const QString& lut_path)
{
    zev::timer timer("select theme");
    // A table already named in the field (or a missing file) is read anew.
    if (!(zev::is_regular_file(lut_path) && lut_path != photo.lut_field_text()))
    {
        photo.clear_lut_field();
        luts.lut.reset(1.0f);
    }
    observe(QStringLiteral("load_lut ") + lut_path);
    load_lut(lut_path);
    timer.checkpoint("1");
    observe(QStringLiteral("load_background ") + background_path);
    browsing.load_background(background_path, true, true);
    timer.checkpoint("2");
    if (photo.lut_switched_on())
        update_images(false);
    else
        photo.click_lut_switch();
}
