// Dark scroll bars for any scroll area and a dark progress bar. Each gives the
// bars a "fusion" style object owned by the styled widget, so the sheets
// look the same whatever the application style.
#pragma once

class QProgressBar;
class QScrollBar;
class QWidget;

namespace zev
{
void apply_dark_scrollbar_style(QWidget* owner, QScrollBar* vertical, QScrollBar* horizontal);

// W: any scroll area (QScrollArea, QGraphicsView, QTextEdit ...).
template <typename W>
void apply_dark_scrollbar_style(W* widget)
{
    apply_dark_scrollbar_style(widget, widget->verticalScrollBar(), widget->horizontalScrollBar());
}

void apply_dark_progressbar_style(QProgressBar* bar);
}  // namespace zev
