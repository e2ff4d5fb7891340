// The file-to-file steps: reading a photo and its metadata, applying a mask or
// a shadow, saving the result and copying its tags.
#include "ml/task_worker.h"

namespace
{
QString not_built(const char* step)
{
    return QStringLiteral("%1: this step is not available yet.").arg(QLatin1String(step));
}
}  // namespace

void TaskWorker::read_metadata()
{
    fail(not_built("read_metadata"));
}

void TaskWorker::load_image()
{
    fail(not_built("load_image"));
}

void TaskWorker::apply_alpha_mask()
{
    fail(not_built("apply_alpha_mask"));
}

void TaskWorker::apply_shadow()
{
    fail(not_built("apply_shadow"));
}

void TaskWorker::save_result()
{
    fail(not_built("save_result"));
}

void TaskWorker::write_tags()
{
    fail(not_built("write_tags"));
}
