// A shown main window for the side panels' tests, with a stand-in photo and
// its planes, and doubles for the AI requests.
#pragma once

#include <memory>

#include "tests/window/window_fixture.h"

class PanelTest : public WindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A photo of width x height in one colour, with an AI mask whose subject
    // is the centre half, a neutral brush plane and empty stain and polygon
    // planes, as after loading.
    void load_photo(int width, int height, uint32_t colour = 0xff808080u);

    std::unique_ptr<MainWindow> window;
};
