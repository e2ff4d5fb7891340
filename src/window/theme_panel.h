// The theme panel: saved pairs of a lookup table and a background image, one
// tile each in a horizontal strip, stored as a JSON array under "themes".
#pragma once

#include <QCoreApplication>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;
class widget_theme;

namespace zev
{
class widget_fold;
}  // namespace zev

namespace vel
{
class panel_host;

class theme_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    explicit theme_panel(panel_host& host) : host(host) {}
    theme_panel(const theme_panel&) = delete;
    theme_panel& operator=(const theme_panel&) = delete;

    void build(QVBoxLayout* column);
    // The stored themes' tiles.
    void restore_themes();

    widget_theme* add_theme(const QString& background_path, const QString& lut_path);
    void save_themes();
    void apply_theme(widget_theme* theme);
    void update_theme(widget_theme* theme);
    void delete_theme(widget_theme* theme);

    zev::widget_fold* fold_theme = nullptr;
    // The tiles in display order.
    QHBoxLayout* layout_themes = nullptr;

private:
    panel_host& host;
};
}  // namespace vel
