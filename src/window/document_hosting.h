// The window's answers to the document keepers: the side-file keeper, the
// output saver, the newcomer watch, the shown photo and the lookup-table
// keeper (document_hosts.cpp).
#pragma once

#include "src/document/lut_keeper.h"
#include "src/document/newcomer_watch.h"
#include "src/document/output_saver.h"
#include "src/document/shown_photo.h"
#include "src/document/side_file_keeper.h"
#include "src/window/handed_rooms.h"

class QMainWindow;

namespace vel
{
class ai_requester;
class automatic_mask_wait;
class editing_state;
class image_buffer;
class mask_panel;
class mask_pipeline;
class photo_browser;
class photo_panel;
class remote_mode;
class save_panel;
class view_keeper;

// Each adapter is made just before its keeper with the members it reaches
// that are built before it; those made later are handed over once built.
class side_file_hosting final : public side_file_host
{
public:
    side_file_hosting(editing_state& editing, mask_pipeline& pipeline, image_buffer& images_buffer,
                      view_keeper& viewing)
        : editing(editing), pipeline(pipeline), images_buffer(images_buffer), viewing(viewing)
    {
    }

    struct later_rooms
    {
        ai_requester& ai;
        mask_panel& mask;
        remote_mode& remote;
        automatic_mask_wait& start_mask_wait;
    };
    void follow_with(const later_rooms& rooms) { later.follow_with(rooms); }

    void apply_optimizer_points(const optimizer_points& points) override;
    void brush_load_begins() override;
    void buffer_brush_planes(plane brush, plane ai_mask, plane ai_shadow, const QString& side_file,
                             const file_identity& identity) override;
    bool find_buffered_brush_planes(const QString& side_file, const file_identity& now, plane& brush,
                                    plane& ai_mask, plane& ai_shadow, file_identity& identity) override;
    void update_optimizer_histogram() override;
    void update_image_mask_combined_rotated() override;
    void mask_shrink() override;
    void commit_image_shift() override;
    bool start_automatic_ai_mask() override;

private:
    editing_state& editing;
    mask_pipeline& pipeline;
    image_buffer& images_buffer;
    view_keeper& viewing;
    handed_rooms<later_rooms> later{"side_file_hosting"};
};

class output_hosting final : public output_host
{
public:
    output_hosting(QMainWindow& window, editing_state& editing, mask_pipeline& pipeline, image_buffer& images_buffer,
                   const shown_photo& shown, view_keeper& viewing)
        : window(window), editing(editing), pipeline(pipeline), images_buffer(images_buffer), shown(shown),
          viewing(viewing)
    {
    }

    struct later_rooms
    {
        photo_browser& browsing;
        ai_requester& ai;
        photo_panel& photo;
        save_panel& saving;
        remote_mode& remote;
    };
    void follow_with(const later_rooms& rooms) { later.follow_with(rooms); }

    void show_outputs_not_saved(int count) override;
    bool make_output_folder_ready(QString& why, bool& unanswered) override;
    void border_shrink(bool fast_mode, bool forced) override;
    void send_action_done(const QString& name) override;
    void update_output_file_name() override;
    view_mode current_view_mode() const override;
    void set_view_mode(view_mode mode, bool through_switch) override;
    void request_ai_mask_now() override;
    bool partner_command_runs() const override;
    void load_photo_for_folder_save(const QString& path, bool for_partner) override;
    QObject* timer_owner() override;
    std::vector<std::pair<QKeySequence, std::function<void()>>> step_keys() override;

private:
    QMainWindow& window;
    editing_state& editing;
    mask_pipeline& pipeline;
    image_buffer& images_buffer;
    const shown_photo& shown;
    view_keeper& viewing;
    handed_rooms<later_rooms> later{"output_hosting"};
};

class newcomer_hosting final : public newcomer_host
{
public:
    explicit newcomer_hosting(QMainWindow& window) : window(window) {}

    struct later_rooms
    {
        photo_browser& browsing;
        mask_panel& mask;
    };
    void follow_with(const later_rooms& rooms) { later.follow_with(rooms); }

    QObject* timer_owner() override;
    void untick_auto_ai_mask() override;
    bool load_newcomer(const QString& file) override;
    void show_newcomer_waits(const QString& text) override;

private:
    QMainWindow& window;
    handed_rooms<later_rooms> later{"newcomer_hosting"};
};

}  // namespace vel
