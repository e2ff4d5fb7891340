#include "src/document/start_files.h"

#include <vector>

#include <QFileInfo>

#include "src/document/photo_path_kind.h"

namespace vel
{
namespace
{
std::vector<seen_file>& looks()
{
    static std::vector<seen_file> taken;
    return taken;
}
}  // namespace

void look_at_command_line_files(int argc, char** argv)
{
    for (int index = 1; index < argc && index < 3; ++index)
    {
        const QString name = QString::fromLocal8Bit(argv[index]);
        if (kind_of_photo_path(name) == photo_path_kind::file)
            looks().push_back(seen_file::of(QFileInfo(name).absoluteFilePath()));
    }
}

std::optional<seen_file> command_line_file_seen(const QString& absolute_path)
{
    for (const seen_file& look : looks())
        if (look.path == absolute_path)
            return look;
    return std::nullopt;
}
}  // namespace vel
