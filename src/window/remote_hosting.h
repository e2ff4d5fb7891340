// The window's answers to remote mode (remote_hosting.cpp).
#pragma once

#include "src/window/remote_mode.h"

class MainWindow;

namespace vel
{
class remote_hosting final : public remote_host
{
public:
    explicit remote_hosting(MainWindow& window) : window(window) {}

    void auto_ai_mask_changed() override;
    void open_partner_photo(const QString& path) override;
    void request_automatic_ai() override;
    void set_export_location(const QString& folder) override;
    void save_whole_folder() override;
    void close_for_partner() override;

private:
    MainWindow& window;
};
}  // namespace vel
