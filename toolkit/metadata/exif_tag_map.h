// The system's tag map: tag name (as ExifTool spells it, optionally with a
// group and a colon, or ending in "#" when written) to its value text. Ordered
// by QString's own comparison: UTF-16 code units, case-sensitive.
#pragma once

#include <map>

#include <QString>

using exif_tag_map = std::map<QString, QString>;
