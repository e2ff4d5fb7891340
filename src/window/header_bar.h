// The header bar: the general commands (reset, settings, about, help) above
// the view-mode buttons drawn as photo + mask + background = composite, the
// output view, delete, save, process folder and the logo; and the help, about
// and changelog windows these buttons open.
#pragma once

#include <vector>

#include <QCoreApplication>

#include "src/pipeline/view_mode.h"
#include "src/window/key_binding.h"
#include "src/window/panel_widgets.h"
#include "src/window/window_command.h"

class QButtonGroup;
class QWidget;

namespace zev
{
class button_dark;
}  // namespace zev

namespace vel
{
// What the header bar asks of the window it sits in, and nothing else.
class header_bar_host
{
public:
    virtual ~header_bar_host() = default;

    // The parent of the bar's boxes and the receiver of its connections.
    virtual QWidget* window_widget() = 0;
    virtual void run_window_command(window_command command) = 0;
    // One of the five view switches.
    virtual void show_view_mode(view_mode mode) = 0;
};

class header_bar
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<header_bar>;

public:
    explicit header_bar(header_bar_host& host) : host(host) {}
    header_bar(const header_bar&) = delete;
    header_bar& operator=(const header_bar&) = delete;

    // The bar, made inside parent.
    QWidget* build(QWidget* parent);

    // ---- what the window and the document ask ----

    // The view-mode buttons exist.
    bool built() const;
    // The mode's button checked, without its click.
    void check_view_mode_button(view_mode mode);
    // A click of the mode's button once the event loop runs.
    void click_view_mode_later(view_mode mode);
    // F1 to F5 click the view-mode buttons, H the help button; a button not
    // built yet is listed without a button.
    std::vector<key_binding> view_key_bindings() const;
    std::vector<key_binding> help_key_bindings() const;

    // ---- handlers, reached by their buttons, the keys and tests ----

    // The help page in the desktop's browser; where no browser takes it, a
    // box says where the page is (the H key and the help button).
    void show_help();
    // The about dialog and the changelog window: made once, then reused.
    void show_about();
    static void show_changelog();

private:
    // The bar's own: others ask the functions above; tests reach them
    // through panel_widgets.
    zev::button_dark* b_view_photo = nullptr;
    zev::button_dark* b_view_mask = nullptr;
    zev::button_dark* b_view_background = nullptr;
    zev::button_dark* b_view_composite = nullptr;
    zev::button_dark* b_view_output = nullptr;
    zev::button_dark* b_help = nullptr;
    QButtonGroup* view_mode_group = nullptr;
    zev::button_dark* b_delete = nullptr;
    zev::button_dark* b_save = nullptr;
    zev::button_dark* b_save_folder = nullptr;
    zev::button_dark* b_reset = nullptr;
    zev::button_dark* b_settings = nullptr;
    zev::button_dark* b_about = nullptr;

    header_bar_host& host;
};
}  // namespace vel
