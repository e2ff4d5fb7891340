// The window's answers to the document keepers: the side-file keeper, the
// output saver, the newcomer watch, the shown photo and the lookup-table
// keeper (document_hosts.cpp).
#pragma once

#include "src/document/lut_keeper.h"
#include "src/document/newcomer_watch.h"
#include "src/document/output_saver.h"
#include "src/document/shown_photo.h"
#include "src/document/side_file_keeper.h"

class QMainWindow;

namespace vel
{
class ai_requester;
class automatic_mask_wait;
class editing_state;
class image_buffer;
class mask_pipeline;
class photo_browser;
class photo_panel;
class remote_mode;
class save_panel;
class view_keeper;

// Each adapter is made just before its keeper with the members it reaches,
// all built before it: it answers the keeper's questions, reading the rooms
// built after it once all are built (read_later_rooms, room_wiring.cpp),
// and its handlers of what the keeper announces are connected there too,
// which hands a handler a room built later as an argument.
class side_file_hosting final : public side_file_host
{
public:
    side_file_hosting(editing_state& editing, mask_pipeline& pipeline, image_buffer& images_buffer)
        : editing(editing), pipeline(pipeline), images_buffer(images_buffer)
    {
    }

    bool find_buffered_brush_planes(const QString& side_file, const file_identity& now, plane& brush,
                                    plane& ai_mask, plane& ai_shadow, file_identity& identity) override;
    void buffer_brush_planes(plane&& brush, plane&& ai_mask, plane&& ai_shadow, const QString& side_file,
                             const file_identity& identity) override;
    // True when the AI mask was asked for now; a photo opened while the
    // window is built waits for it, a partner's load asks once answered.
    // None is asked before read_later_rooms or after forget_later_rooms.
    bool start_automatic_ai_mask() override;

    // The rooms built after it that the automatic AI mask asks, once all are
    // built (room_wiring.cpp).
    void read_later_rooms(ai_requester& ai, automatic_mask_wait& start_mask_wait, remote_mode& remote)
    {
        later = {&ai, &start_mask_wait, &remote};
    }
    void forget_later_rooms() { later = {}; }

private:
    struct later_rooms
    {
        ai_requester* ai = nullptr;
        automatic_mask_wait* start_mask_wait = nullptr;
        remote_mode* remote = nullptr;
    };
    later_rooms later;
    editing_state& editing;
    mask_pipeline& pipeline;
    image_buffer& images_buffer;
};

class output_hosting final : public output_host
{
public:
    output_hosting(QMainWindow& window, image_buffer& images_buffer, view_keeper& viewing)
        : window(window), images_buffer(images_buffer), viewing(viewing)
    {
    }

    view_mode current_view_mode() const override;
    QObject* timer_owner() override;
    // Before read_later_rooms and after forget_later_rooms: no folder is
    // ready (the save panel is not there to say why), no AI mask is waited
    // for, and no key steps.
    bool ready_output_folder(QString& why, bool& unanswered) override;
    bool ai_mask_for_save() override;
    bool ai_mask_on_its_way_for_save() override;
    step_key_list step_keys() const override;

    // The rooms built after it that the saver asks, once all are built
    // (room_wiring.cpp): the save panel readies the output folder for the
    // photo shown (photo_file says whether it was read from its file), the
    // photo panel has the step keys, the AI requester the mask.
    void read_later_rooms(save_panel& saving, const shown_photo& photo_file, const editing_state& editing,
                          const photo_panel& photo, const ai_requester& ai)
    {
        later = {&saving, &photo_file, &editing, &photo, &ai};
    }
    void forget_later_rooms() { later = {}; }

    // ---- handlers of what the saver announces (output_announcer) ----
    void show_outputs_not_saved(int count);
    void load_photo_for_folder_save(photo_browser& browser, const QString& path, bool for_partner);

private:
    struct later_rooms
    {
        save_panel* saving = nullptr;
        const shown_photo* photo_file = nullptr;
        const editing_state* editing = nullptr;
        const photo_panel* photo = nullptr;
        const ai_requester* ai = nullptr;
    };
    later_rooms later;
    QMainWindow& window;
    image_buffer& images_buffer;
    view_keeper& viewing;
};

class newcomer_hosting final : public newcomer_host
{
public:
    explicit newcomer_hosting(QMainWindow& window) : window(window) {}

    QObject* timer_owner() override;
    // The photo browser opens it, asking nobody; before read_later_rooms
    // and after forget_later_rooms nothing is opened (and nothing failed).
    bool load_newcomer(const QString& file) override;

    // The photo browser, built after it, once all are built (room_wiring.cpp).
    void read_later_rooms(photo_browser& browser) { later_browser = &browser; }
    void forget_later_rooms() { later_browser = nullptr; }

    // ---- handlers of what the watch announces (newcomer_announcer) ----
    void show_newcomer_waits(const QString& text);

private:
    photo_browser* later_browser = nullptr;
    QMainWindow& window;
};

}  // namespace vel
