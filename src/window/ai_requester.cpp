#include "src/window/ai_requester.h"

#include "src/document/operation_guard.h"
#include "src/document/output_saver.h"
#include "src/document/side_file_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"

vel::ai_requester::ai_requester(const editing_state& editing, mask_pipeline& pipeline, operation_guard& operations,
                                side_file_keeper& brushes, output_saver& outputs)
    : editing(editing), pipeline(pipeline), operations(operations), brushes(brushes), outputs(outputs)
{
    requests.calc_ai_mask = [this](const std::function<void()>& done, bool force) { calc_ai_mask(done, force); };
    requests.calculate_all_in_folder = [this] { return calculate_all_in_folder(); };
}

void vel::ai_requester::calc_ai_mask(const std::function<void()>& done, bool force)
{
    pipeline.calc_ai_mask(done, force);
}

bool vel::ai_requester::calculate_all_in_folder()
{
    if (operations.refuses(operation_request::folder_ai_run))
        return false;
    // A close asks the run to stop after its current photo.
    const operation_guard::scope operation(operations, operation::folder_ai_run,
                                           [this] { pipeline.batch_abort_requested = true; });
    // The run asks nobody: what fails goes into its summary.
    const side_file_keeper::unattended_scope unattended_run(brushes);
    // Photos saved on the way (automatic saving) report what they left out
    // once, at the end.
    // The run's listing beside the window adds the names that cannot be
    // opened (pipeline_hosting::folder_photos).
    outputs.begin_run_summary();
    pipeline.calculate_all_in_folder();
    outputs.end_run_summary();
    return true;
}
