// The window's answers to remote mode (remote_hosting.cpp), each from the
// member it reaches, all made before remote mode, and the window's own two
// (the folder run a partner starts, the partner's close) as functions.
#pragma once

#include <functional>
#include <utility>

#include "src/window/remote_mode.h"

namespace vel
{
class ai_requester;
class mask_panel;
class photo_browser;
class save_panel;

class remote_hosting final : public remote_host
{
public:
    remote_hosting(mask_panel& mask, photo_browser& browsing, ai_requester& ai, save_panel& saving,
                   std::function<void()> save_folder, std::function<void()> close)
        : mask(mask), browsing(browsing), ai(ai), saving(saving), save_folder(std::move(save_folder)),
          close(std::move(close))
    {
    }

    void auto_ai_mask_changed() override;
    void open_partner_photo(const QString& path) override;
    void request_automatic_ai() override;
    void set_export_location(const QString& folder) override;
    void save_whole_folder() override;
    void close_for_partner() override;

private:
    mask_panel& mask;
    photo_browser& browsing;
    ai_requester& ai;
    save_panel& saving;
    const std::function<void()> save_folder;
    const std::function<void()> close;
};
}  // namespace vel
