// Events as the window system delivers them, for tests of how far they travel.
#pragma once

class QWidget;

// A wheel turn over the middle of the target that Qt treats as coming from
// the window system: unaccepted, it travels up the parents (a scroll area
// scrolls), which a plain sendEvent never does.
void send_window_wheel(QWidget* target, int angle_delta);

class QPoint;

// The pointer entering a shown top-level window at position, as the window
// system reports it: the widget under it gets its enter event, and later
// QTest::mouseMove calls on the window move between its children.
void send_window_enter(QWidget* window, const QPoint& position);
