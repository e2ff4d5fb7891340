// The AI requests the window starts: the mask panel's two buttons, the mask
// a photo load or a folder save asks for, and the folder-wide run. For the
// folder-wide run the requester keeps the operation guard, the unattended
// side-file scope and the run summary around it; the requests read the
// control values the pipeline builds from the editing state and its window
// (pipeline_window::add_window_controls). The mask panel gets its AI
// buttons back after a run that did not start.
#pragma once

#include <functional>

#include <QString>


namespace vel
{
class editing_state;
class mask_panel;
class mask_pipeline;
class operation_guard;
class output_saver;
class side_file_keeper;
struct pipeline_controls;

class ai_requester
{
public:
    // editing names the photo a request is made for; mask holds the AI buttons.
    ai_requester(const editing_state& editing, mask_pipeline& pipeline, operation_guard& operations,
                 side_file_keeper& brushes, output_saver& outputs, mask_panel& mask);
    ai_requester(const ai_requester&) = delete;
    ai_requester& operator=(const ai_requester&) = delete;

    // The AI mask (and shadow, where the service makes them) of the photo;
    // done runs on every way out. The pass over the folder's photos.
    void calc_ai_mask(const std::function<void()>& done, bool force);
    void calculate_all_in_folder();

    // What the AI buttons run: calc_ai_mask and calculate_all_in_folder
    // unless a test puts a double here.
    struct calls
    {
        std::function<void(const std::function<void()>& done, bool force)> calc_ai_mask;
        std::function<void()> calculate_all_in_folder;
    };
    calls requests;
    // Computes the current photo's AI mask (and shadow) and returns when they
    // are done; empty until the window connects the machine-learning front.
    std::function<void()> mask_request;

private:
    const editing_state& editing;
    mask_pipeline& pipeline;
    operation_guard& operations;
    side_file_keeper& brushes;
    output_saver& outputs;
    mask_panel& mask;
};
}  // namespace vel
