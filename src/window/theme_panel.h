// The theme panel: saved pairs of a lookup table and a background image, one
// tile each in a horizontal strip, stored as a JSON array under "themes".
#pragma once

#include <QCoreApplication>
#include <QString>

#include <vector>

#include "src/window/panel_widgets.h"

class QHBoxLayout;
class QVBoxLayout;
class widget_theme;

namespace zev
{
class button_dark;
class widget_fold;
}  // namespace zev

namespace vel
{
class editing_state;
class settings_keeper;
class window_services;

// What the theme panel asks of the window beyond its services.
class theme_panel_host
{
public:
    virtual ~theme_panel_host() = default;

    // Loads a theme's lookup table and background and switches the table on.
    virtual void apply_theme(const QString& background_path, const QString& lut_path) = 0;
};

class theme_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<theme_panel>;

public:
    // A new theme takes the background's and the lookup table's paths as
    // the editing state holds them.
    theme_panel(window_services& services, settings_keeper& settings, editing_state& editing,
                theme_panel_host& host)
        : services(services), settings(settings), editing(editing), host(host)
    {
    }
    theme_panel(const theme_panel&) = delete;
    theme_panel& operator=(const theme_panel&) = delete;

    void build(QVBoxLayout* column);
    // The stored themes' tiles.
    void restore_themes();
    // Some tile's preview is still being read beside the window.
    bool reading_previews() const { return previews_pending > 0; }

private:
    // Reads the tiles' previews beside the window, without waiting: each
    // shows when read.
    void read_previews(const std::vector<widget_theme*>& tiles);
    widget_theme* add_theme(const QString& background_path, const QString& lut_path);
    void save_themes();
    void apply_theme(widget_theme* theme);
    void update_theme(widget_theme* theme);
    void delete_theme(widget_theme* theme);

    // The panel's own: others ask the functions above; tests reach them
    // through panel_widgets.
    zev::widget_fold* fold_theme = nullptr;
    // Makes a theme of the current lookup table and background.
    zev::button_dark* b_add_theme = nullptr;
    // The tiles in display order.
    QHBoxLayout* layout_themes = nullptr;
    // Readings of previews started and not yet all shown.
    int previews_pending = 0;

    window_services& services;
    settings_keeper& settings;
    editing_state& editing;
    theme_panel_host& host;
};
}  // namespace vel
