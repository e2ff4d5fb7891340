#include "src/document/file_stamp.h"

#include <QFileInfo>

#include "src/document/document_wait_clock.h"

namespace vel
{
file_stamp file_stamp::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

seen_file seen_file::of(const QString& path)
{
    return {path, file_stamp::of(path), installed_document_wait_clock().now_ms()};
}
}  // namespace vel
