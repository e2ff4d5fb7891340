// Constant tables of ExifTool names, built before main and never changed.
#pragma once

#include <set>
#include <string_view>
#include <vector>

namespace zev
{
// The tag names the tag filter removes before a map is written into another
// file: values ExifTool derives from the file itself. Ascending byte order.
extern const std::vector<std::string_view> uncopied_tags;

// File-name extensions (lower case, no dot) of the formats whose metadata
// ExifTool reads.
extern const std::set<std::string_view> metadata_file_extensions;

// FileAccessDate, FileCreateDate, FileModifyDate.
extern const std::vector<std::string_view> file_date_tags;
}  // namespace zev
