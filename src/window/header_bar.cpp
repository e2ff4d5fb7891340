// The header bar (to be built): an empty band until its commands land.
#include "src/window/main_window.h"

#include <QWidget>

QWidget* MainWindow::build_header_bar()
{
    auto* band = new QWidget;
    band->setFixedHeight(66);
    return band;
}
