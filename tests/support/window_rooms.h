// How tests and benches reach the window's rooms: the window keeps its
// members to itself, and this friend of it hands out references to them, so
// that a test names each room by its member and the compiler checks the name.
// Product code does not include it; what it needs of the window is public.
//
//     vel::rooms(window).pipeline.polygons
//     vel::window_rooms::call_observer = [](const QString&) {};
#pragma once

#include <type_traits>

#include "src/window/main_window.h"

namespace vel
{
// MainWindow has to name this struct as a friend; the nested template shares that access, as a
// member of it. Nothing of the window is stored here: an object of the template is a set of
// references into one window, and the static members are other names for MainWindow's own.
// Renaming or removing a member there breaks the build here, which keeps the two in step.
struct window_rooms
{
    // The rooms of one window; those of a const window are const.
    template <typename Window>
    struct of
    {
        // The declared type of a member says nothing of whether the window is const, so const is
        // added here. For an int member, a const window gives const int& and any other gives int&;
        // without this, the references could not bind to the members of a const window. The const
        // is shallow, as in the language: through a pointer member the pointer is fixed, but what
        // it points to can still be changed.
        template <typename T>
        using like = std::conditional_t<std::is_const_v<Window>, const T, T>;

        // Binds references and copies no member, so the window must outlive this object and every
        // change made through it is a change to the window. References cannot be bound anew: a
        // copy of this object shows the same window, and assigning one to another does not
        // compile. The initialisers keep the order of the fields below, which is the order they
        // run in whatever is written here.
        explicit of(Window& window)
            : image_update_count(window.image_update_count),
              fast_image_update_count(window.fast_image_update_count),
              multithreading_enabled(window.multithreading_enabled),
              editing(window.editing),
              operations(window.operations),
              images_buffer(window.images_buffer),
              settings(window.settings),
              config(window.config),
              start_settled(window.start_settled),
              start_view_frame(window.start_view_frame),
              last_file_open(window.last_file_open),
              pipeline_host(window.pipeline_host),
              pipeline(window.pipeline),
              services_host(window.services_host),
              screens(window.screens),
              tools_host(window.tools_host),
              viewing_host(window.viewing_host),
              viewing(window.viewing),
              thumbnail_strip(window.thumbnail_strip),
              photo_file(window.photo_file),
              outputs_host(window.outputs_host),
              outputs(window.outputs),
              luts(window.luts),
              side_files_host(window.side_files_host),
              side_files(window.side_files),
              edit_values(window.edit_values),
              newcomers_host(window.newcomers_host),
              newcomers(window.newcomers),
              browser_host(window.browser_host),
              browser(window.browser),
              ai(window.ai),
              photo(window.photo),
              mask_host(window.mask_host),
              mask(window.mask),
              manipulations_host(window.manipulations_host),
              manipulations(window.manipulations),
              themes_host(window.themes_host),
              themes(window.themes),
              saving(window.saving),
              background_host(window.background_host),
              background(window.background),
              run_command(window.run_command),
              header_host(window.header_host),
              header(window.header),
              closing_by(window.closing_by),
              ml(window.ml),
              remote(window.remote),
              navigation_host(window.navigation_host),
              navigation(window.navigation),
              start_mask_wait(window.start_mask_wait),
              metadata_tool_held(window.metadata_tool_held)
        {
        }

        // A new room needs two lines, a field here and its initialiser above; a reference without
        // an initialiser does not compile. The member is named without parentheses inside decltype
        // on purpose: with a second pair the result would be a reference type, on which const has
        // no effect, and the rooms of a const window would no longer bind.
        like<decltype(MainWindow::image_update_count)>& image_update_count;
        like<decltype(MainWindow::fast_image_update_count)>& fast_image_update_count;
        like<decltype(MainWindow::multithreading_enabled)>& multithreading_enabled;
        like<decltype(MainWindow::editing)>& editing;
        like<decltype(MainWindow::operations)>& operations;
        like<decltype(MainWindow::images_buffer)>& images_buffer;
        like<decltype(MainWindow::settings)>& settings;
        like<decltype(MainWindow::config)>& config;
        like<decltype(MainWindow::start_settled)>& start_settled;
        like<decltype(MainWindow::start_view_frame)>& start_view_frame;
        like<decltype(MainWindow::last_file_open)>& last_file_open;
        like<decltype(MainWindow::pipeline_host)>& pipeline_host;
        like<decltype(MainWindow::pipeline)>& pipeline;
        like<decltype(MainWindow::services_host)>& services_host;
        like<decltype(MainWindow::screens)>& screens;
        like<decltype(MainWindow::tools_host)>& tools_host;
        like<decltype(MainWindow::viewing_host)>& viewing_host;
        like<decltype(MainWindow::viewing)>& viewing;
        like<decltype(MainWindow::thumbnail_strip)>& thumbnail_strip;
        like<decltype(MainWindow::photo_file)>& photo_file;
        like<decltype(MainWindow::outputs_host)>& outputs_host;
        like<decltype(MainWindow::outputs)>& outputs;
        like<decltype(MainWindow::luts)>& luts;
        like<decltype(MainWindow::side_files_host)>& side_files_host;
        like<decltype(MainWindow::side_files)>& side_files;
        like<decltype(MainWindow::edit_values)>& edit_values;
        like<decltype(MainWindow::newcomers_host)>& newcomers_host;
        like<decltype(MainWindow::newcomers)>& newcomers;
        like<decltype(MainWindow::browser_host)>& browser_host;
        like<decltype(MainWindow::browser)>& browser;
        like<decltype(MainWindow::ai)>& ai;
        like<decltype(MainWindow::photo)>& photo;
        like<decltype(MainWindow::mask_host)>& mask_host;
        like<decltype(MainWindow::mask)>& mask;
        like<decltype(MainWindow::manipulations_host)>& manipulations_host;
        like<decltype(MainWindow::manipulations)>& manipulations;
        like<decltype(MainWindow::themes_host)>& themes_host;
        like<decltype(MainWindow::themes)>& themes;
        like<decltype(MainWindow::saving)>& saving;
        like<decltype(MainWindow::background_host)>& background_host;
        like<decltype(MainWindow::background)>& background;
        like<decltype(MainWindow::run_command)>& run_command;
        like<decltype(MainWindow::header_host)>& header_host;
        like<decltype(MainWindow::header)>& header;
        like<decltype(MainWindow::closing_by)>& closing_by;
        like<decltype(MainWindow::ml)>& ml;
        like<decltype(MainWindow::remote)>& remote;
        like<decltype(MainWindow::navigation_host)>& navigation_host;
        like<decltype(MainWindow::navigation)>& navigation;
        like<decltype(MainWindow::start_mask_wait)>& start_mask_wait;
        like<decltype(MainWindow::metadata_tool_held)>& metadata_tool_held;
    };

    // The window's static hooks: the one window, the call and update observers.
    static inline auto& instance = MainWindow::instance;
    // The reference matters: plain auto would make a copy, and setting an observer here would not
    // reach MainWindow. As the hook is static, it belongs to no single window and stays set after
    // a test ends, so a test that sets it should put it back, above all when its function captures
    // locals.
    static inline auto& call_observer = MainWindow::call_observer;
    static inline auto& update_observer = MainWindow::update_observer;
};

// The result is a temporary, but its fields refer to the window's own members. A reference taken
// from one, as in auto& p = vel::rooms(window).pipeline, therefore stays valid after the
// statement, for as long as the window keeps that member.
inline window_rooms::of<MainWindow> rooms(MainWindow& window)
{
    return window_rooms::of<MainWindow>(window);
}

// Chosen when the caller holds a const window, as theme_tiles does; a window that is not const
// prefers the overload above. To change a room, a test needs the window itself or a reference to
// it that is not const.
inline window_rooms::of<const MainWindow> rooms(const MainWindow& window)
{
    return window_rooms::of<const MainWindow>(window);
}
}  // namespace vel
