// What only the window can do for the rooms inside it: be the parent of their
// boxes and dialogs, compose and repaint what the views show, pass a call to
// the tests' observer, and say something on the status line. A room that
// needs nothing else of the window takes this and the siblings it reads.
#pragma once

#include <memory>

class QString;
class QWidget;

namespace vel
{
struct pipeline_controls;
struct update_images_parameters;

class window_services
{
public:
    virtual ~window_services() = default;

    // The parent of the rooms' boxes and dialogs, and the receiver their
    // controls' connections live as long as.
    virtual QWidget* window_widget() = 0;
    // A new composition of the whole photo in the current view mode, from
    // those control values.
    virtual void update_images(bool fast_mode) = 0;
    // The same for the record's region only (the record stays the caller's);
    // a null record composes the whole photo.
    virtual void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode) = 0;
    // The main view and the navigator repainted (the main view alone).
    virtual void repaint_views() = 0;
    virtual void repaint_main_view() = 0;
    // The tests' observer of the window's calls ("load_lut <path>", ...).
    virtual void observe(const QString& call) = 0;
    // A line on the window's status line.
    virtual void show_status(const QString& text) = 0;
};
}  // namespace vel
