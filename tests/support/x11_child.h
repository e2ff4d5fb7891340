// Tests that need a real X server run themselves again under xvfb-run on the
// xcb platform: the parent starts the child and reads its verdict; the child,
// told by an environment variable, runs the test's body.
#pragma once

#include <QByteArray>
#include <QString>

namespace x11_child
{
// True in the child, where the body runs.
bool is_child(const char* variable);

struct verdict
{
    bool ran = false;  // false: xvfb-run is missing (the test skips)
    bool passed = false;
    QByteArray output;
};
// Runs this test executable again under xvfb-run with the filter and the
// variable set; waits up to a minute.
verdict run(const char* variable, const QString& gtest_filter);

// The X window that has the keyboard focus, as the server of DISPLAY says: a
// key pressed now goes there. 0 when no server answers.
unsigned long keyboard_focus();
}  // namespace x11_child
