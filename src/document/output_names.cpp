/*
 * Works out where a photo's outputs go and what they are called, and recognises such names again.
 * A name is built as folder, photo stem, suffix, background part and extension. The base path goes
 * through the effective folder, which keeps outputs out of the photo's own folder. planned_outputs
 * then turns a finished path into one file per enabled format, while is_output_file_name tests a
 * bare file name against the same parts and extensions.
 */
#include "src/document/output_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "src/document/output_guard.h"
#include "src/kinds/background_kind.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/path_stem.h"

namespace vel
{
namespace
{
// The order matters: planned_outputs edits its path in place at JPEG or BMP, so a format that
// keeps transparency must stand before them.
const output_format output_formats[] = {
    {setting::settings_format_png, ".png"},
    {setting::settings_format_tiff, ".tif"},
    {setting::settings_format_jpeg, ".jpg"},
    {setting::settings_format_bmp, ".bmp"},
};

QString folder_with_slash(const QString& path)
{
    QString folder = QFileInfo(path.isEmpty() ? QStringLiteral(".") : path).absoluteFilePath();
    if (path.endsWith(QLatin1Char('/')))
        folder = QDir(path).absolutePath();
    folder = QDir::cleanPath(folder);
    // cleanPath drops a trailing slash except at the root, so "/" must not get a second one.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
}  // namespace

QString effective_output_folder(const QString& chosen_folder, const QString& photo_path, bool look)
{
    const QString folder = folder_with_slash(chosen_folder);
    if (photo_path.isEmpty())
        return folder;
    // The photo folder by any path (a link, a bind mount) is the photo folder.
    const QString photo_folder = QDir::cleanPath(QFileInfo(photo_path).absolutePath());
    // Names are compared first, so the disk is asked only when they differ and look is set. With
    // photo "/p/a.jpg", a chosen "/p" gives "/p/output/".
    if (folder == photo_folder + QLatin1Char('/') ||
        (look && QFileInfo(folder).isDir() && is_same_place(folder, photo_folder)))
        return folder + QStringLiteral("output/");
    return folder;
}

QString output_base_path(const QString& chosen_folder, const QString& photo_path, const QString& suffix, bool look)
{
    const QString folder = effective_output_folder(chosen_folder, photo_path, look);
    return photo_path.isEmpty() ? folder : folder + output_stem(photo_path) + suffix;
}

QString output_stem(const QString& photo_path)
{
    return zev::file_stem(photo_path);
}

const QStringList& fixed_background_parts()
{
    static const QStringList parts = [] {
        QStringList names;
        for (const background_kind_row& row : background_kinds)
            if (row.name_part != nullptr)
                names.append(QLatin1String(row.name_part));
        return names;
    }();
    return parts;
}

QString image_background_part(const QString& background_path)
{
    if (background_path.isEmpty())
        return QString();
    return QStringLiteral("_") + output_stem(background_path);
}

const QStringList& output_extensions()
{
    // Keep in step with output_formats: an extension missing here is written by a save but not
    // recognised by is_output_file_name.
    static const QStringList extensions = {QStringLiteral(".png"), QStringLiteral(".tif"), QStringLiteral(".jpg"),
                                           QStringLiteral(".bmp")};
    return extensions;
}

bool is_output_file_name(const QString& file_name, const QString& base_name, const QString& image_part)
{
    if (base_name.isEmpty() || !file_name.startsWith(base_name))
        return false;
    QStringList parts = fixed_background_parts();
    // The empty part lets the base name match with no background part, as in "a.png" for base "a".
    // The shared static list stays unchanged, since parts is a copy.
    parts.prepend(QString());
    if (!image_part.isEmpty())
        parts.append(image_part);
    for (const QString& part : parts)
        for (const QString& extension : output_extensions())
            if (file_name == base_name + part + extension)
                return true;
    return false;
}
std::vector<planned_output> planned_outputs(QString path, const QSettings& settings)
{
    std::vector<planned_output> outputs;
    for (const output_format& format : output_formats)
    {
        if (!vel::read_setting(settings, format.enabled_by))
            continue;
        const QString extension = QLatin1String(format.extension);
        if (extension == QLatin1String(".jpg") || extension == QLatin1String(".bmp"))
            for (const background_kind_row& row : background_kinds)
                if (keeps_transparency(row.kind))
                    path.remove(QLatin1String(row.name_part));
        // The pointer stays valid after the return because the format table is static.
        outputs.push_back({&format, path + extension});
    }
    return outputs;
}
}  // namespace vel
