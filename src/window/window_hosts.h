// The window's answers to the rooms made before the panels: one adapter
// per host the keepers, the views and the pipeline reach the window
// through, and the window's services. The window builds them before any
// room that takes one; they reach the window's members as they run, as
// what they answer is made after the rooms that ask. The panels' adapters
// are made beside the panels, with the members they reach
// (panel_hosting.h).
#pragma once

#include "src/window/browse_hosting.h"
#include "src/window/document_hosting.h"
#include "src/window/panel_hosting.h"
#include "src/window/pipeline_hosting.h"
#include "src/window/view_hosting.h"

class MainWindow;

struct window_hosts
{
    explicit window_hosts(MainWindow& window)
        : pipeline(window), services(window), side_files(window), outputs(window), newcomers(window),
          browse(window), tools(window), view(window)
    {
    }

    vel::pipeline_hosting pipeline;
    vel::window_services_hosting services;
    vel::side_file_hosting side_files;
    vel::output_hosting outputs;
    vel::newcomer_hosting newcomers;
    vel::browse_hosting browse;
    vel::tool_controls_hosting tools;
    vel::view_keeper_hosting view;
};
