// One main window shared by the tests of a suite, brought back to a plain
// state before each test: photo view, no photo, no tool, zoom 1, an 800 x 600
// main view that is not shown (no scroll bars), and the updates, modifiers and
// pointer through the test seams.
#pragma once

#include <memory>
#include <vector>

#include <QPoint>
#include <QPointF>

#include "tests/window/window_fixture.h"

class QAbstractButton;
class QButtonGroup;
class zev_graphics_view;

struct recorded_update
{
    bool whole = true;  // no record: the whole photo
    bool fast = false;
    QRect region;
};

class ViewTest : public WindowTest
{
protected:
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A photo of that size (32-bit grey) as the working photo, with the
    // composed image and the planes at its size.
    void load_photo(int width, int height);
    // A background image of that size.
    void load_background(int width, int height);
    // Checks the tool of the brush group (-1: none).
    void choose_tool(int id);
    void hold(Qt::KeyboardModifiers modifiers) { modifiers_held = modifiers; }

    // Events to the main view's viewport at view positions.
    void wheel(QPoint at, int delta, Qt::MouseButtons buttons = Qt::NoButton);
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void move(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton);
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    // The pointer (for the overlays) at a view position.
    void point_at(QPoint at);
    double zoom() const;

    MainWindow* w = nullptr;
    zev_graphics_view* view = nullptr;
    std::vector<recorded_update> updates;
    Qt::KeyboardModifiers modifiers_held = Qt::NoModifier;
    QPoint pointer;

    static std::unique_ptr<MainWindow> shared;
    // Tool buttons made here when the mask panel has not built its own.
    static std::vector<QAbstractButton*> made_tools;
};
