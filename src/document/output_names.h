// The names under which a photo's output is saved, and the test that a file
// is one of them. Saving and deleting a photo both go through these, so a
// deletion removes exactly what saving writes and nothing else.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "src/settings/settings_keys.h"

class QSettings;

namespace vel
{
// The folder outputs go to: the chosen output folder, absolute and ending in
// "/", or its subfolder "output/" when it is the photo's own folder (by any
// path: a link or a bind mount leading there counts as the folder). Saving,
// the output name and the deletion of a photo all take it from here.
// Without look, only the paths' names are compared and the folder is not
// asked (a stat on a drive that may stall): a link to the photo's folder
// then counts as another folder.
QString effective_output_folder(const QString& chosen_folder, const QString& photo_path, bool look = true);

// The output base path: the effective output folder, the photo's name stem
// and the suffix; the folder alone without a photo.
QString output_base_path(const QString& chosen_folder, const QString& photo_path, const QString& suffix,
                         bool look = true);

// The photo's file name without its last extension; the whole name when it
// has none, so that photos without an extension do not share one output.
QString output_stem(const QString& photo_path);

// The name parts of the plain background kinds a saved name may carry
// ("_transparent_background", "_white_background", "_black_background").
const QStringList& fixed_background_parts();

// "_" and the background file's name without folder and last extension (a
// name without "." whole); empty for an empty path.
QString image_background_part(const QString& background_path);

// The output extensions in writing order: ".png", ".tif", ".jpg", ".bmp".
const QStringList& output_extensions();

// True when file_name is base_name, then nothing, a fixed background part or
// image_part, then one of the extensions, compared literally. Never for an
// empty base name.
bool is_output_file_name(const QString& file_name, const QString& base_name, const QString& image_part);

// An output format a save may write, with the setting that enables it.
struct output_format
{
    setting_handle<bool> enabled_by;
    const char* extension;
};

// The files a save writes for a base path that carries its background part,
// in writing order. JPEG and BMP hold no transparency: from the first of them
// on the names lose the part of a kind that keeps it ("_transparent_background").
struct planned_output
{
    const output_format* format;
    QString path;
};
std::vector<planned_output> planned_outputs(QString path, const QSettings& settings);
}  // namespace vel
