// The window's answers to the AI requester (ai_hosting.cpp).
#pragma once

#include "src/window/ai_requester.h"

class MainWindow;

namespace vel
{
class ai_request_hosting final : public ai_request_host
{
public:
    explicit ai_request_hosting(MainWindow& window) : window(window) {}

    void refresh_controls(pipeline_controls& controls) override;
    void enable_ai_buttons() override;

private:
    MainWindow& window;
};
}  // namespace vel
