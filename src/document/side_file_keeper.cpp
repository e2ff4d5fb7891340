#include "src/document/side_file_keeper.h"

#include "toolkit/core/regular_file.h"

vel::side_file_host::~side_file_host() = default;

bool vel::side_file_keeper::fallback_brush_exists()
{
    const QString fallback = host.stored_setting(QStringLiteral("settings_fallback_brush")).toString();
    return zev::is_regular_file(fallback);
}
