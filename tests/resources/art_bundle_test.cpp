/*
 * Checks that the pictures and icons bundled as Qt resources are present and decode correctly. A
 * table drives the picture test, which opens each path and compares the size where the row's owner
 * calls for it. The Windows icon is first checked by itself and then serves as the reference for
 * the Apple icon: its images, keyed by side, are compared with one PNG taken straight from the
 * Apple file and with four pictures unpacked by an external tool. Each test calls load_art before
 * it opens a ":/" path, and the helper that reads the Windows icon relies on its caller having
 * done so.
 */
#include <map>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/widgets/art.h"

namespace
{
// Who paints a picture: the shell, the widget toolkit (its families check
// their own sizes) or the main window's panels. Every picture must be there;
// the shell's and the panels' at their listed size.
enum class painter
{
    shell,
    widgets,
    panels,
};

// One expected picture: its resource path, its listed size in pixels and its owner. For rows owned
// by the widgets the size is listed but not compared in this file.
struct picture
{
    const char* path;
    int width;
    int height;
    painter owner;
};

// Every picture the program names, with the size it is listed at.
const picture pictures[] = {
    // Application pictures.
    {":/images/Head.png", 800, 97, painter::shell}, {":/images/head_medium_dark_without_shadow.png", 1200, 66, painter::panels},
    {":/images/logo.png", 230, 70, painter::shell}, {":/images/logo_head.png", 219, 48, painter::panels}, {":/images/Icon_ai_mask.png", 256, 256, painter::panels},
    {":/images/icon_mode_0.png", 58, 36, painter::panels}, {":/images/icon_mode_1.png", 58, 36, painter::panels}, {":/images/icon_mode_2.png", 58, 36, painter::panels},
    {":/images/icon_mode_3.png", 58, 36, painter::panels}, {":/images/icon_mode_4.png", 58, 36, painter::panels},
    {":/images/icon_save_picture.png", 64, 26, painter::panels}, {":/images/icon_save_folder.png", 64, 26, painter::panels},
    {":/images/icon_trash_big.png", 26, 26, painter::panels}, {":/images/Button_combo.png", 24, 24, painter::panels},
    {":/images/button_bg_black.png", 19, 18, painter::panels}, {":/images/button_bg_white.png", 19, 18, painter::panels},
    {":/images/button_bg_image.png", 19, 18, painter::panels}, {":/images/button_bg_transparent.png", 19, 18, painter::panels},
    {":/images/mask_chroma_red.png", 19, 18, painter::panels}, {":/images/mask_chroma_green.png", 19, 18, painter::panels},
    {":/images/mask_chroma_blue.png", 19, 18, painter::panels}, {":/images/icon_external_view.png", 14, 14, painter::panels},
    {":/images/icon_polygon_white.png", 14, 14, painter::panels}, {":/images/icon_settings.png", 14, 13, painter::panels},
    {":/images/icon_stain_on.png", 14, 13, painter::panels}, {":/images/icon_stain_off.png", 14, 13, painter::panels}, {":/images/icon_undo.png", 14, 12, painter::panels},
    {":/images/icon_brush_eraser.png", 15, 12, painter::panels}, {":/images/icon_copy.png", 13, 13, painter::panels}, {":/images/icon_paste.png", 13, 13, painter::panels},
    {":/images/trash.png", 13, 13, painter::panels}, {":/images/icon_mask_border.png", 13, 12, painter::panels}, {":/images/icon_open.png", 13, 12, painter::panels},
    {":/images/icon_save.png", 13, 12, painter::panels}, {":/images/icon_arrow_down.png", 13, 7, painter::panels}, {":/images/icon_arrow_up.png", 13, 7, painter::panels},
    {":/images/icon_arrow_left.png", 7, 13, painter::panels}, {":/images/icon_arrow_right.png", 7, 13, painter::panels},
    {":/images/icon_brush_black.png", 12, 12, painter::panels}, {":/images/icon_brush_white.png", 12, 12, painter::panels},
    {":/images/mask_active.png", 12, 12, painter::panels}, {":/images/mask_inactive.png", 12, 12, painter::panels}, {":/images/pipette.png", 12, 12, painter::panels},
    {":/images/icon_eye.png", 16, 8, painter::panels}, {":/images/icon_eye_disabled.png", 16, 12, painter::panels}, {":/images/icon_undo_small.png", 10, 8, painter::panels},
    {":/images/auswahl.png", 10, 10, painter::panels}, {":/images/auswahl_tuerkis.png", 10, 10, painter::panels}, {":/images/border.png", 9, 9, painter::panels},
    {":/images/border_topless.png", 9, 9, painter::panels}, {":/images/icon_help.png", 7, 11, painter::panels}, {":/images/icon_about.png", 5, 11, painter::panels},
    // The toolkit's widget art.
    {":/gui/button/dark_normal.png", 9, 9, painter::widgets}, {":/gui/button/dark_pressed.png", 9, 9, painter::widgets},
    {":/gui/button/header_normal.png", 9, 9, painter::widgets}, {":/gui/button/header_pressed.png", 9, 9, painter::widgets},
    {":/gui/button/blank_normal.png", 9, 9, painter::widgets}, {":/gui/button/blank_pressed.png", 9, 9, painter::widgets},
    {":/gui/checkbox/checked.png", 16, 16, painter::widgets}, {":/gui/checkbox/unchecked.png", 16, 16, painter::widgets},
    {":/gui/checkbox/disabled_checked.png", 16, 16, painter::widgets}, {":/gui/checkbox/disabled_unchecked.png", 16, 16, painter::widgets},
    {":/gui/checkbox/icon_check.png", 22, 22, painter::widgets}, {":/gui/checkbox/icon_arrow_up_2.png", 26, 14, painter::widgets},
    {":/gui/checkbox/icon_arrow_down_2.png", 26, 14, painter::widgets}, {":/gui/radio/checked.png", 13, 13, painter::widgets},
    {":/gui/radio/unchecked.png", 13, 13, painter::widgets}, {":/gui/radio/disabled_checked.png", 13, 13, painter::widgets},
    {":/gui/radio/disabled_unchecked.png", 13, 13, painter::widgets}, {":/gui/fader/fader_small.png", 85, 3872, painter::widgets},
    {":/gui/fader/fader_small_disabled.png", 85, 3872, painter::widgets}, {":/gui/fader/fader_small_vertical.png", 3872, 85, painter::widgets},
    {":/gui/fader/fader_medium_no_center_mark.png", 200, 4840, painter::widgets},
    {":/gui/fader/fader_normal_center_mark.png", 250, 4840, painter::widgets},
    {":/gui/fader/fader_normal_no_center_mark.png", 250, 4840, painter::widgets},
    {":/gui/fader/fader_normal_center_mark_vertical.png", 4840, 250, painter::widgets},
    {":/gui/fader/fader_normal_no_center_mark_vertical.png", 4840, 250, painter::widgets},
    {":/gui/fader/fader_long_no_center_mark.png", 354, 4840, painter::widgets}, {":/gui/fader/slider_knob.png", 40, 40, painter::shell},
    {":/gui/poti/background.png", 77, 61, painter::widgets}, {":/gui/poti/raster.png", 39, 41, painter::widgets}, {":/gui/poti/gui.png", 69, 4209, painter::widgets},
    {":/gui/panel/border.png", 9, 9, painter::widgets}, {":/gui/panel/border_topless.png", 9, 9, painter::widgets}, {":/gui/combobox/arrow.png", 24, 24, painter::widgets},
    {":/gui/color_cone/color_cone.png", 440, 338, painter::shell}, {":/gui/background_histogram_b_w.png", 363, 80, painter::widgets},
    {":/gui/warning_yellow.png", 47, 41, painter::shell}, {":/gui/ball.png", 15, 15, painter::widgets}, {":/gui/fold_open.png", 15, 15, painter::widgets},
    {":/gui/fold_closed.png", 15, 15, painter::widgets}, {":/gui/icon_arrow_up.png", 13, 7, painter::shell}, {":/gui/icon_arrow_down.png", 13, 7, painter::shell},
    {":/gui/icons_round_buttons/trash.png", 13, 13, painter::shell}, {":/gui/graphics_view/background.png", 20, 20, painter::widgets},
    {":/gui/graphics_view/external_view.png", 14, 14, painter::shell}, {":/graphics_view/background.png", 20, 20, painter::widgets},
    {":/icons_for_small_Buttons_23x22or27x27/plus.png", 11, 11, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/copy.png", 13, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/paste.png", 13, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/diskette.png", 13, 12, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/rename.png", 14, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pipette.png", 12, 12, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_hoch.png", 13, 7, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_runter.png", 13, 7, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_links.png", 7, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_rechts.png", 7, 13, painter::shell},
};

TEST(ArtBundle, EveryPictureOpensAtItsSize)
{
    zev::load_art();
    for (const auto& row : pictures)
    {
        if (!QFile::exists(row.path))
        {
            // A missing picture is recorded and the loop goes on, so one run names all the missing
            // ones it reaches. A picture that exists but cannot be decoded ends the test at the
            // assertion below.
            ADD_FAILURE() << "not in the bundle: " << row.path;
            continue;
        }
        QImageReader reader(row.path);
        EXPECT_EQ(reader.format(), "png") << row.path;
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << row.path;
        if (row.owner != painter::widgets)
        {
            EXPECT_EQ(image.width(), row.width) << row.path;
            EXPECT_EQ(image.height(), row.height) << row.path;
        }
    }
}

TEST(ArtBundle, TheProgramIconHoldsFiveSizes)
{
    zev::load_art();
    QImageReader reader(":/app.ico");
    ASSERT_EQ(reader.imageCount(), 5);
    QList<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i)
    {
        // Images are addressed by index, so the order of the sides collected here is the order
        // inside the icon file.
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        // The width stands for the side in the list below, which holds only if the image is
        // square.
        EXPECT_EQ(image.width(), image.height());
        EXPECT_TRUE(image.hasAlphaChannel());
        sides.append(image.width());
    }
    // Compares order as well as content: the file must hold its images from smallest to largest.
    EXPECT_EQ(sides, (QList<int>{16, 32, 48, 64, 256}));
}

// The images of the Windows icon by side.
std::map<int, QImage> windows_icon_images()
{
    QImageReader reader(":/app.ico");
    std::map<int, QImage> images;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i)
    {
        // QImage equality also compares the pixel format, so everything that is later compared is
        // first brought to ARGB32.
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        // The width is the key, so a second image of the same width would replace the first and
        // make the map smaller than the image count.
        images[image.width()] = image;
    }
    return images;
}

// The elements of an Apple icon file by type, read by hand: "icns", the
// file's length, then type, length and data of each element (big-endian).
std::map<QByteArray, QByteArray> apple_icon_elements(const QByteArray& file)
{
    // Joins four bytes, the highest first: 00 00 01 08 gives 264. The cast to quint8 comes first
    // because char may be signed, and a byte such as 0x80 would otherwise fill the upper bits with
    // ones. The caller must make sure that four bytes are there.
    const auto length_at = [&](int at) {
        return quint32(quint8(file[at])) << 24 | quint32(quint8(file[at + 1])) << 16 |
               quint32(quint8(file[at + 2])) << 8 | quint32(quint8(file[at + 3]));
    };
    std::map<QByteArray, QByteArray> elements;
    // The size test stands first so that length_at(4) is reached only when the 8-byte file header
    // exists. A wrong signature or a stored length that differs from the real one gives an empty
    // map.
    if (file.size() < 8 || !file.startsWith("icns") || length_at(4) != quint32(file.size()))
        return elements;
    // Goes on while a full element header, four bytes of type and four of length, still fits. An
    // element of length 20 at offset 8 has its 12 data bytes at 16 to 27, and the next element
    // starts at 28.
    for (int at = 8; at + 8 <= file.size();)
    {
        const quint32 length = length_at(at + 4);
        // The stored length includes the element's own 8 header bytes, so a smaller value is
        // malformed. A length of 0 would leave the position unchanged and the loop would not end.
        // The result is an empty map, not the elements read so far.
        if (length < 8 || at + length > quint32(file.size()))
            return {};
        // A repeated type overwrites the earlier entry.
        elements[file.mid(at, 4)] = file.mid(at + 8, int(length) - 8);
        at += int(length);
    }
    return elements;
}

// The macOS icon holds the Windows icon's five sizes. An independent reader
// (icns2png from icnsutils) lists the file and unpacks the run-length coded
// small sizes and the large PNG; its pictures equal the Windows icon's.
TEST(ArtBundle, TheAppleIconHoldsTheSameSizes)
{
    zev::load_art();
    QFile resource(":/icons.icns");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    const std::map<int, QImage> windows = windows_icon_images();
    // Five entries mean five different widths, since the map is keyed by width.
    ASSERT_EQ(windows.size(), 5u);

    const std::map<QByteArray, QByteArray> elements = apple_icon_elements(bytes);
    std::vector<QByteArray> types;
    for (const auto& element : elements)
        types.push_back(element.first);
    // The map hands out its keys sorted, so this checks which types exist, not their order in the
    // file. Five sizes give eight elements: 16, 32 and 48 each have a colour element and a
    // separate mask, while 64 and 256 have one element each.
    EXPECT_EQ(types, (std::vector<QByteArray>{"h8mk", "ic08", "icp6", "ih32", "il32", "is32", "l8mk", "s8mk"}));
    // The 64-pixel PNG, which icnsutils does not know yet.
    ASSERT_TRUE(elements.count("icp6"));
    const QImage png_64 = QImage::fromData(elements.at("icp6"), "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(png_64, windows.at(64));

    // The external tool cannot open a Qt resource path, so it gets a real file. The folder is
    // deleted with everything in it when this object goes out of scope.
    QTemporaryDir folder;
    const QString path = folder.filePath("icons.icns");
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    // Closing flushes the buffered bytes, which must be on disk before another process reads the
    // file.
    copy.close();

    QProcess list;
    list.start("icns2png", {"-l", path});
    // The wait returns false if the program could not be started or is still running after 60
    // seconds, so a machine without the tool fails the test here and does not skip it.
    ASSERT_TRUE(list.waitForFinished(60000)) << "icns2png (icnsutils) is needed";
    EXPECT_EQ(list.exitCode(), 0);
    const QString listing = QString::fromUtf8(list.readAllStandardOutput());
    for (const char* line : {"'is32' 16x16 32-bit icon", "'s8mk' 16x16 8-bit mask", "'il32' 32x32 32-bit icon",
                             "'l8mk' 32x32 8-bit mask", "'ih32' 48x48 32-bit icon", "'h8mk' 48x48 8-bit mask",
                             "'ic08' 256x256 32-bit icon"})
        EXPECT_TRUE(listing.contains(line)) << line << "\n" << listing.toStdString();

    QProcess extract;
    // Has to be set before start. It lets the relative file name resolve, and the pictures are
    // then expected in the same folder.
    extract.setWorkingDirectory(folder.path());
    extract.start("icns2png", {"-x", "icons.icns"});
    ASSERT_TRUE(extract.waitForFinished(60000));
    EXPECT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
    // Side 64 is left out because its PNG was already compared above.
    for (int side : {16, 32, 48, 256})
    {
        // The marker %1 occurs twice and one arg call fills both, so side 16 gives
        // icons_16x16x32.png.
        const QString name = QString("icons_%1x%1x32.png").arg(side);
        const QImage extracted = QImage(folder.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(extracted.isNull()) << name.toStdString() << ": "
                                         << QDir(folder.path()).entryList().join(' ').toStdString();
        // The comparison covers alpha as well as colour, so for the three small sizes it also
        // tests the separate masks.
        EXPECT_EQ(extracted, windows.at(side)) << side;
    }
}
}  // namespace
