// The theme panel's tiles as tests reach them: in the order the panel shows
// them, from the strip that holds them.
#pragma once

#include <vector>

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QWidget>

#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/window/widget_theme.h"
#include "tests/support/panel_widgets.h"

// The tiles the panel shows, first to last; a tile being deleted is gone.
inline std::vector<widget_theme*> theme_tiles(const MainWindow& root)
{
    const QHBoxLayout& strip = widgets_of(vel::rooms(root).themes).layout_themes();
    std::vector<widget_theme*> found;
    for (int i = 0; i < strip.count(); ++i)
        if (auto* tile = qobject_cast<widget_theme*>(strip.itemAt(i)->widget()))
            found.push_back(tile);
    return found;
}
