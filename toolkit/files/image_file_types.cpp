/*
 * Supplies the name patterns for readable images, builds the save dialog's filter text, and finds
 * FreeImage's format number for a file. The number comes from the file's contents first; the
 * extension table is consulted when the contents tell nothing. The lists and the table are built
 * on first use and kept for the life of the program.
 */
#include "toolkit/files/image_file_types.h"

#include <cstdio>
#include <utility>
#include <vector>

#include <QFile>

#include <FreeImage.h>

#include "toolkit/core/console_lines.h"
#include "toolkit/image/image_freeimage.h"

namespace zev
{
const QStringList& image_file_extensions()
{
    static const QStringList extensions = {
        "*.png", "*.jpg",  "*.jpeg", "*.jif", "*.jfif", "*.jfi", "*.jpe", "*.gif",  "*.bmp", "*.tif",
        "*.tiff", "*.psd", "*.tga",  "*.targa", "*.jp2", "*.j2k", "*.j2c", "*.ico",  "*.hdr", "*.cut",
        "*.dds", "*.exr",  "*.g3",   "*.iff", "*.lbm",  "*.jng", "*.jxr", "*.wdp",  "*.hdp", "*.koa",
        "*.mng", "*.pbm",  "*.pcd",  "*.pcx", "*.pfm",  "*.pgm", "*.pct", "*.pict", "*.pic", "*.ppm",
        "*.ras", "*.sgi",  "*.wap",  "*.wbmp", "*.wbm", "*.webp", "*.xbm", "*.xpm"};
    return extensions;
}

QString save_file_filter(bool include_png)
{
    static const std::vector<std::pair<QString, QStringList>> formats = {
        {"JPEG", {"*.jpg", "*.jpeg"}},
        {"PNG", {"*.png"}},
        {"TIFF", {"*.tif", "*.tiff"}},
        {"Bitmap", {"*.bmp"}},
        {"Targa", {"*.tga"}},
    };
    QStringList entries;
    // Entries follow the order of the list above, and PNG is dropped by its name, so renaming that
    // entry would break include_png.
    for (const auto& [name, patterns] : formats)
        if (include_png || name != "PNG")
            entries << name + "(" + patterns.join(' ') + ")";
    return entries.join(";;");
}

int freeimage_format_from_filename(const QString& path)
{
    image_freeimage::initialise_libraries();
    // The path as it is: names are case-sensitive here.
    const int by_contents = FreeImage_GetFileType(QFile::encodeName(path).constData(), 0);
    // The contents win over the name: PNG data in a file called photo.jpg gives FIF_PNG.
    if (by_contents >= 0)
        return by_contents;

    const QString lower = path.toLower();
    const int dot = lower.lastIndexOf('.');
    // "Photo.TIF" gives "tif". Without a dot the whole lower-cased path is compared, so a bare
    // "png" would still match.
    const QString extension = dot < 0 ? lower : lower.mid(dot + 1);
    if (debug_lines_printed())
    {
        std::printf("ending: %s (int)ret: %d \n", extension.toUtf8().constData(), by_contents);
        std::fflush(stdout);
    }

    // Keys are lower case and without the dot, as the extension was prepared above; an upper-case
    // key would never match.
    static const std::vector<std::pair<QStringList, int>> table = {
        {{"bmp"}, FIF_BMP},
        {{"jpg", "jpeg", "jpe", "jfif"}, FIF_JPEG},
        {{"png"}, FIF_PNG},
        {{"ico"}, FIF_ICO},
        {{"jng"}, FIF_JNG},
        {{"koala", "koa"}, FIF_KOALA},
        {{"lbm", "iff"}, FIF_LBM},
        {{"mng"}, FIF_MNG},
        {{"pbm", "pnm"}, FIF_PBM},
        {{"pbmraw"}, FIF_PBMRAW},
        {{"pcd"}, FIF_PCD},
        {{"pcx"}, FIF_PCX},
        {{"pgm"}, FIF_PGM},
        {{"pgmraw"}, FIF_PGMRAW},
        {{"ppm"}, FIF_PPM},
        {{"ppmraw"}, FIF_PPMRAW},
        {{"ras"}, FIF_RAS},
        {{"tga", "icb", "vda", "vst"}, FIF_TARGA},
        {{"tiff", "tif"}, FIF_TIFF},
        {{"wbmp"}, FIF_WBMP},
        {{"psd"}, FIF_PSD},
        {{"cut"}, FIF_CUT},
        {{"xbm", "bm"}, FIF_XBM},
        {{"xpm", "pm"}, FIF_XPM},
        {{"dds"}, FIF_DDS},
        {{"gif"}, FIF_GIF},
        {{"hdr"}, FIF_HDR},
        {{"faxg3", "g3"}, FIF_FAXG3},
        {{"sgi", "bw", "rgb", "rgba"}, FIF_SGI},
        {{"exr"}, FIF_EXR},
        {{"j2k", "j2c"}, FIF_J2K},
        {{"jp2", "jpf", "jpm", "jpg2", "jpx", "jpc", "mj2"}, FIF_JP2},
        {{"pfm"}, FIF_PFM},
        {{"pict", "pic", "pct"}, FIF_PICT},
        {{"raw"}, FIF_RAW},
        {{"webp"}, FIF_WEBP},
        {{"jxr", "hdp", "wdp"}, FIF_JXR},
    };
    for (const auto& [extensions, format] : table)
        if (extensions.contains(extension))
            return format;
    // Negative at this point, which tells the caller that neither the contents nor the extension
    // gave a format.
    return by_contents;
}
}  // namespace zev
