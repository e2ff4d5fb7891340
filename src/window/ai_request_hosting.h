// The window's answers to the AI requester (ai_hosting.cpp).
#pragma once

#include "src/window/ai_requester.h"
#include "src/window/keeper_access_hosting.h"

namespace vel
{
class ai_request_hosting final : public ai_request_host, public keeper_access_hosting
{
public:
    explicit ai_request_hosting(MainWindow& window) : keeper_access_hosting(window) {}

    void refresh_controls(pipeline_controls& controls) override;
    void enable_ai_buttons() override;
};
}  // namespace vel
