// Every writer that replaces a file keeps the replaced file's mode.
#include <functional>
#include <string>

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/files/files_fixture.h"
#include "tests/support/file_modes.h"
#include "toolkit/core/fast_png.h"
#include "toolkit/files/image_save.h"
#include "toolkit/files/lut_rgba_variable.h"
#include "toolkit/image/image_unified.h"

namespace
{
using test_support::mode_of;
using test_support::new_file_mode;

// Runs each writer twice on one path. The first run finds no file, so it shows the mode a new file
// gets; the second finds a file whose mode was changed in between and must leave that mode in
// place.
TEST(ReplacingWriters, KeepTheReplacedFilesModeAndGiveNewFilesTheDefault)
{
    const zev::image_unified<zev::image_freeimage> photo(zev::image_freeimage(6, 4, zev::pixel_argb(0xFF336699u)));
    zev::lut_rgba_variable table;
    table.reset(1.0f);
    // 6 x 4 pixels of 3 bytes make 72 bytes with no padding between rows, matching the size and
    // channel count given to the encoder below.
    const std::vector<uint8_t> rgb(6 * 4 * 3, 77);
    struct writer
    {
        const char* name;
        const char* file;
        std::function<bool(const QString&)> write;
    };
    // The writers hold photo, table and rgb by reference, so those must outlive this array. Each
    // row has its own file name; a shared one would turn a later row's first write into a
    // replacement.
    const writer writers[] = {
        {"fast PNG file", "fast.png",
         [&](const QString& path) {
             return zev::fast_png_encode_file(QFile::encodeName(path).toStdString(), rgb.data(), 6, 4, 3);
         }},
        {"image save, fast PNG", "photo.png",
         [&](const QString& path) { return photo.save(path, "PNG", 90, 2, false, false, true); }},
        {"image save, FreeImage", "photo.tif",
         [&](const QString& path) { return photo.save(path, "TIFF", 90, 1, false, false, true); }},
        {"image save, Qt", "plane.png",
         [&](const QString& path) {
             const zev::image_unified<zev::image_simple<1>> plane(6, 4, true);
             return plane.save(path, "PNG", 90, 1, false, false, true);
         }},
        {".cube", "table.cube", [&](const QString& path) { return table.save_as_cube(path, 17, "test", "me"); }},
        {".zevlut", "table.zevlut",
         [&](const QString& path) { return table.save_as_zevlut(path, "name", "test", "me"); }},
        {"ICC profile", "table.icc", [&](const QString& path) { return table.save_as_icc(path); }},
    };
    files_test::temporary_folder folder;
    for (const writer& w : writers)
    {
        SCOPED_TRACE(w.name);
        const QString path = folder.file(w.file);
        ASSERT_TRUE(w.write(path));
        EXPECT_EQ(mode_of(path), new_file_mode());
        // 0640 differs from the 0644 that a umask of 022 gives, so a writer that swaps in a fresh
        // file without carrying the mode over fails the last check.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_TRUE(w.write(path));
        EXPECT_EQ(mode_of(path), mode_t(0640));
    }
}
}  // namespace
