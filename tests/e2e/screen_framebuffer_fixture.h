// The screen as a screen grab reads it ("xwd -root", which reads each
// window's part of the screen through that window's colormap), beside a
// window's own pixels.
#pragma once

#include <optional>

#include <QRect>
#include <QString>

namespace e2e
{
// A mapped top-level window of the display whose title begins with `title`,
// where it stands on the screen.
struct shown_window
{
    unsigned long id = 0;
    QRect area;
};
std::optional<shown_window> find_shown_window(const QString& display, const QString& title);

// The window's pixels against the screen's pixels where it stands, the
// screen as "xwd -root" dumps it.
struct framebuffer_reading
{
    int pixels = 0;            // of the window, 0 when either could not be read
    int agreeing = 0;          // equal on the screen and in the window
    int colours_in_window = 0;  // distinct colours of the window's own pixels (counted up to 16)
    int black_on_screen = 0;    // black pixels of the screen there
};
framebuffer_reading read_framebuffer_under(const QString& display, const shown_window& window);

// The screen shows the window's content: the window has some (more than a
// couple of colours) and the screen has it too, pixel for pixel but for a
// caret's blink (99 in 100).
bool screen_shows_window(const framebuffer_reading& reading);
}  // namespace e2e
