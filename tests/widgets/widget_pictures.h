// What a widget paints, for tests that compare pixels.
#pragma once

#include <QImage>

class QWidget;

// The widget rendered on transparency, as straight (not premultiplied) ARGB32.
QImage painted(QWidget& widget);
