// The window's answers to its rooms: one adapter per host the panels, the
// keepers and the pipeline reach the window through. The window builds them
// before any room that takes one.
#pragma once

#include "src/window/ai_request_hosting.h"
#include "src/window/browse_hosting.h"
#include "src/window/document_hosting.h"
#include "src/window/panel_hosting.h"
#include "src/window/pipeline_hosting.h"
#include "src/window/remote_hosting.h"
#include "src/window/screen_hosting.h"
#include "src/window/view_hosting.h"

class MainWindow;

struct window_hosts
{
    explicit window_hosts(MainWindow& window)
        : pipeline(window), panels(window), side_files(window), outputs(window), newcomers(window),
          shown(window), luts(window), remote(window), browse(window), screens(window), ai(window), tools(window),
          view(window, tools)
    {
    }

    vel::pipeline_hosting pipeline;
    vel::panel_hosting panels;
    vel::side_file_hosting side_files;
    vel::output_hosting outputs;
    vel::newcomer_hosting newcomers;
    vel::shown_photo_hosting shown;
    vel::lut_hosting luts;
    vel::remote_hosting remote;
    vel::browse_hosting browse;
    vel::screen_hosting screens;
    vel::ai_request_hosting ai;
    vel::tool_controls_hosting tools;
    vel::view_keeper_hosting view;
};
