#include "src/document/file_stamp.h"

#include "src/document/document_wait_clock.h"
#include "src/document/path_look.h"

namespace vel
{
file_stamp file_stamp::of(const QString& path)
{
    // Through the child kept for looks: one that stalls holds that child.
    return look_at_path_here(path).stamp;
}

seen_file seen_file::of(const QString& path)
{
    return {path, file_stamp::of(path), installed_document_wait_clock().now_ms()};
}
}  // namespace vel
