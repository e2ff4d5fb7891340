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

    bool auto_save_ticked() const override;
    void click_auto_save_to(bool ticked) override;
    void click_auto_ai_mask_to(bool ticked) override;
    void click_ignore_orientation_to(bool ticked) override;
    void open_partner_photo(const QString& path) override;
    void request_automatic_ai() override;
    void set_export_location(const QString& folder) override;
    void save_whole_folder() override;
    void close_for_partner() override;

private:
    MainWindow& window;
};
}  // namespace vel
