// The window's answers to its rooms: one adapter per host the panels, the
// keepers and the pipeline reach the window through. The window builds them
// before any room that takes one.
#pragma once

#include "src/window/browse_hosting.h"
#include "src/window/document_hosting.h"
#include "src/window/panel_hosting.h"
#include "src/window/pipeline_hosting.h"
#include "src/window/remote_hosting.h"
#include "src/window/view_hosting.h"

class MainWindow;

struct window_hosts
{
    explicit window_hosts(MainWindow& window)
        : pipeline(window), services(window), header(window), navigation(window), mask_panel(window),
          manipulations(window), background_panel(window), themes(window), side_files(window), outputs(window), newcomers(window),
          luts(window), remote(window), browse(window), tools(window),
          view(window)
    {
    }

    vel::pipeline_hosting pipeline;
    vel::window_services_hosting services;
    vel::header_bar_hosting header;
    vel::navigation_hosting navigation;
    vel::mask_panel_hosting mask_panel;
    vel::manipulations_hosting manipulations;
    vel::background_panel_hosting background_panel;
    vel::theme_panel_hosting themes;
    vel::side_file_hosting side_files;
    vel::output_hosting outputs;
    vel::newcomer_hosting newcomers;
    vel::lut_hosting luts;
    vel::remote_hosting remote;
    vel::browse_hosting browse;
    vel::tool_controls_hosting tools;
    vel::view_keeper_hosting view;
};
