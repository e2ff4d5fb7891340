// The window's answers to the document keepers: the side-file keeper, the
// output saver, the newcomer watch, the shown photo and the lookup-table
// keeper (document_hosts.cpp).
#pragma once

#include "src/document/lut_keeper.h"
#include "src/document/newcomer_watch.h"
#include "src/document/output_saver.h"
#include "src/document/shown_photo.h"
#include "src/document/side_file_keeper.h"

class MainWindow;

namespace vel
{
class side_file_hosting final : public side_file_host
{
public:
    explicit side_file_hosting(MainWindow& window) : window(window) {}

    void apply_optimizer_points(const optimizer_points& points) override;
    void brush_load_begins() override;
    void buffer_brush_planes(const plane& brush, const plane& ai_mask, const plane& ai_shadow,
                             const QString& side_file, const file_identity& identity) override;
    bool find_buffered_brush_planes(const QString& side_file, const file_identity& now, plane& brush,
                                    plane& ai_mask, plane& ai_shadow, file_identity& identity) override;
    void update_optimizer_histogram() override;
    void update_image_mask_combined_rotated() override;
    void mask_shrink() override;
    void commit_image_shift() override;
    bool start_automatic_ai_mask() override;

private:
    MainWindow& window;
};

class output_hosting final : public output_host
{
public:
    explicit output_hosting(MainWindow& window) : window(window) {}

    void show_outputs_not_saved(int count) override;
    bool make_output_folder_ready(QString& why, bool& unanswered) override;
    void border_shrink(bool fast_mode, bool forced) override;
    void send_action_done(const QString& name) override;
    void update_output_file_name() override;
    view_mode current_view_mode() const override;
    void set_view_mode(view_mode mode, bool through_switch) override;
    void request_ai_mask_now() override;
    bool partner_command_runs() const override;
    void load_photo_for_folder_save(const QString& path) override;
    QObject* timer_owner() override;
    std::vector<std::pair<QKeySequence, std::function<void()>>> step_keys() override;

private:
    MainWindow& window;
};

class newcomer_hosting final : public newcomer_host
{
public:
    explicit newcomer_hosting(MainWindow& window) : window(window) {}

    QObject* timer_owner() override;
    void untick_auto_ai_mask() override;
    bool load_newcomer(const QString& file) override;
    void show_newcomer_waits(const QString& text) override;

private:
    MainWindow& window;
};

}  // namespace vel
