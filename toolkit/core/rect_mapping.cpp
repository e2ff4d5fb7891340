/*
 * Carries rectangles over to a turned image by plain arithmetic on the arguments. Quarter turns go
 * through fractions of the image's sides, free angles through one shrink factor, and rounding to
 * whole pixels comes last.
 */
#include "toolkit/core/rect_mapping.h"

#include <algorithm>
#include <cmath>

#include <QtGlobal>

namespace zev
{
QRect rotate_rect(const QRect& rect, int quarter_turns, const QSize& size, QSize turned_size)
{
    // The % operator keeps the sign: -1 stays -1, and adding 4 makes it 3.
    const int turns = ((quarter_turns % 4) + 4) % 4;
    if (turned_size.width() < 0 || turned_size.height() < 0)
        turned_size = size.transposed();

    const double width = size.width(), height = size.height();
    const double tw = turned_size.width(), th = turned_size.height();
    // Neither side of size may be zero, as both are divisors here.
    const double L = rect.left() / width;
    const double T = rect.top() / height;
    const double W = rect.width() / width;  // QRect's width is right - left + 1
    const double H = rect.height() / height;
    const double R = 1.0 - L - W;
    const double B = 1.0 - T - H;

    double left, top, w, h;
    switch (turns)
    {
    case 0:
        left = L * width, top = T * height, w = W * width, h = H * height;
        break;
    case 1:
        // Rect (10, 5) of 20x10 in a 100x50 image: B is 0.7, giving (35, 10) of 10x20.
        left = B * tw, top = L * th, w = H * tw, h = W * th;
        break;
    case 2:
        left = R * width, top = B * height, w = W * width, h = H * height;
        break;
    default:
        left = T * tw, top = R * th, w = H * tw, h = W * th;
        break;
    }
    return QRect(qRound(left), qRound(top), qRound(w), qRound(h));
}

QRect fit_rotated_rect(const QRect& rect, float degrees)
{
    const float w = static_cast<float>(rect.width());
    const float h = static_cast<float>(rect.height());
    const float radians = degrees / 180.0f * 3.141592653589793f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // The turned box's height and width each set a limit and the smaller wins: 100x50 at 90
    // degrees gives 0.5.
    const float scale =
        std::min(h / (w * std::fabs(s) + h * std::fabs(c)), w / (w * std::fabs(c) + h * std::fabs(s)));
    const QRect fitted(qRound(w / 2 - w * scale / 2), qRound(h / 2 - h * scale / 2), qRound(w * scale),
                       qRound(h * scale));
    return fitted.intersected(rect);
}
}  // namespace zev
