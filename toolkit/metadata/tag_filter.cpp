// The tag filter for copied tags, and the software tags.
#include "toolkit/metadata/exiftool.h"

#include <algorithm>
#include <string_view>

#include <QCoreApplication>

#include "toolkit/metadata/known_tags.h"

namespace zev
{
namespace
{
// Names the filter removes beside the known list. Besides the Look tags and
// thumbnails, these are ExifTool's writable pseudo-tags: written into a file
// they rename or move it, change its owner or permissions, make links, or
// make ExifTool read another file (Geotag). Foreign XMP properties can carry
// any of these names, so they never travel.
bool is_filtered_name(std::string_view name, bool keep_file_names)
{
    static const std::string_view always[] = {
        "LookAmount", "LookGroup", "LookName", "LookParametersCameraProfile", "LookParametersConvertToGrayscale",
        "LookParametersLookTable", "LookParametersProcessVersion", "LookParametersToneCurvePV2012",
        "LookParametersToneCurvePV2012Blue", "LookParametersToneCurvePV2012Green",
        "LookParametersToneCurvePV2012Red", "LookParametersVersion", "LookSupportsAmount", "LookSupportsMonochrome",
        "LookSupportsOutputReferred", "LookUuid", "OverrideLookVignette",
        "ThumbnailLength", "ThumbnailOffset", "PhotoshopThumbnail", "Compression",
        "FilePermissions", "FileUserID", "FileGroupID", "HardLink", "SymLink", "TestName",
        "Geotag", "Geosync", "Geotime",
    };
    if (std::find(std::begin(always), std::end(always), name) != std::end(always))
        return true;
    if (!keep_file_names && (name == "FileName" || name == "Directory"))
        return true;
    return std::binary_search(uncopied_tags.begin(), uncopied_tags.end(), name);
}

bool is_ascii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}
}  // namespace

exif_tag_map exiftool::strip_tags(const exif_tag_map& tags, bool keep_file_names)
{
    // Walks the map rather than the 10,836 names: maps hold a few hundred
    // tags at most, and a name matches only a key of the same ASCII bytes.
    exif_tag_map result;
    for (const auto& entry : tags)
    {
        if (is_ascii(entry.first))
        {
            const QByteArray name = entry.first.toLatin1();
            if (is_filtered_name(std::string_view(name.constData(), name.size()), keep_file_names))
                continue;
        }
        result.insert(result.end(), entry);
    }
    return result;
}

void exiftool::add_software_tags(exif_tag_map& tags)
{
    const QString software = QStringLiteral("%1 - %2").arg(QCoreApplication::organizationName(),
                                                           QCoreApplication::applicationName());
    tags[QStringLiteral("Software")] = software;
    tags[QStringLiteral("CreatorTool")] = software;
}

bool exiftool::write_software_tags(const QString& file)
{
    exif_tag_map tags;
    add_software_tags(tags);
    return write_tags(file, tags);
}
}  // namespace zev
