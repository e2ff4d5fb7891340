// The art's pixels decoded at build time: each image is what its PNG
// decodes to, and a widget painting from it paints what it painted from
// the PNG decoded at run time.
#include <functional>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QWidget>

#include <gtest/gtest.h>

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "art_bundle_files.h"
#include "libpng_reader.h"
#include "widget_pictures.h"

namespace
{
// Every image of the file as Qt's reader decodes it now.
std::vector<QImage> decoded_now(const QString& path)
{
    QByteArray bytes = file_bytes(path);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the exact ending ".ico" chooses the ICO reader; every other path is read as a PNG.
    QImageReader reader(&buffer, path.endsWith(QLatin1String(".ico")) ? "ICO" : "PNG");
    std::vector<QImage> images;
    for (;;)
    {
        const QImage image = reader.read();
        if (!image.isNull())
            images.push_back(image);
        // A null image ends the loop before jumpToNextImage() is asked, so a file that can't be
        // decoded gives an empty vector. A format with a single image stops after the first pass,
        // and an icon file goes on until its last size.
        if (image.isNull() || !reader.jumpToNextImage())
            return images;
    }
}

TEST(BuiltInArt, EveryPngOfTheBundleIsBuiltInAsItDecodes)
{
    const QStringList paths = bundle_files({QStringLiteral(".png"), QStringLiteral(".ico")});
    // Without this bound an empty list would skip the loop and let the test pass without a single
    // comparison.
    ASSERT_GT(paths.size(), 100);
    // The count is compared as a difference, so art decoded earlier in this thread doesn't matter.
    // decoded_now() uses Qt's reader directly and stays outside the calls that are measured.
    const int decoded = zev::art_decoded_by_this_thread();
    for (const QString& path : paths)
    {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(zev::art_built_in(path));
        // An icon file can hold several images, which the one-image comparison below doesn't fit.
        if (path.endsWith(QLatin1String(".ico")))
            continue;
        const QImage built_in = zev::art_image(path);
        const std::vector<QImage> files = decoded_now(path);
        // front() on an empty vector is undefined, so the test has to stop here when nothing was
        // decoded.
        ASSERT_EQ(files.size(), 1u);
        const QImage& file = files.front();
        ASSERT_FALSE(built_in.isNull());
        EXPECT_EQ(built_in.format(), file.format());
        EXPECT_EQ(built_in, file);
        // An independent decoder agrees pixel for pixel.
        EXPECT_EQ(built_in.convertToFormat(QImage::Format_ARGB32), decoded_by_libpng(file_bytes(path)));
        // The same pixels for every ask, never a copy.
        EXPECT_EQ(zev::art_image(path).constBits(), built_in.constBits());
    }
    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded) << "art decoded with its pixels built in";
}

TEST(BuiltInArt, TheProgramIconsSizesAreBuiltInAsTheyDecode)
{
    const QString path = QStringLiteral(":/app.ico");
    const std::vector<QImage> file = decoded_now(path);
    ASSERT_EQ(file.size(), 5u);
    const QIcon icon = zev::art_icon(path);
    for (const QImage& size : file)
    {
        SCOPED_TRACE(size.width());
        // QIcon::pixmap() answers with its best match for the asked size, so a size absent from
        // the icon would come back as another picture and fail the comparison.
        const QImage shown = icon.pixmap(size.size()).toImage();
        // Pixmaps commonly hold premultiplied colours, which lose precision where alpha is low.
        // Converting both sides puts them through the same rounding.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  size.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(BuiltInArt, PathsOutsideTheBundleAreNotBuiltIn)
{
    // Near misses: an unknown name, a directory, an empty path, a name without the leading ":/", a
    // trailing slash, and an image from Qt's own resources.
    for (const char* path : {":/gui/no_such_art.png", ":/gui", "", "gui/ball.png", ":/gui/ball.png/",
                             ":/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png"})
        EXPECT_FALSE(zev::art_built_in(QString::fromLatin1(path))) << path;
}

// A widget that paints a frame of a strip, and the strips it holds.
struct strip_widget
{
    std::unique_ptr<QWidget> widget;
    // These point at members of the widget, so they are valid only while it lives. The test writes
    // through them to swap the art.
    std::vector<QImage*> strips;
};

struct paint_case
{
    const char* name;
    std::function<strip_widget()> make;
    // Matched with strip_widget::strips by index. The list may be shorter: a_fader() hands out two
    // strips, while the medium fader's rows name only the first.
    std::vector<const char*> paths;  // of strips, in order
    bool enabled;
};

template <typename Fader, typename... Arguments>
std::function<strip_widget()> a_fader(Arguments... arguments)
{
    // Captures by value, because the arguments are gone by the time the case calls the function.
    return [=] {
        auto fader = std::make_unique<Fader>(arguments...);
        // The addresses are taken before the move below. Moving the unique_ptr leaves the fader
        // where it is, so they stay good.
        std::vector<QImage*> strips = {&fader->handle_image, &fader->disabled_image};
        return strip_widget{std::move(fader), strips};
    };
}

std::function<strip_widget()> a_dial(double value)
{
    return [=] {
        auto dial = std::make_unique<zev_dial>(0, 10, value);
        std::vector<QImage*> strips = {&dial->image};
        return strip_widget{std::move(dial), strips};
    };
}

// Faders and a dial at their ends and between, enabled and not: what they
// paint from the built-in strips is what they paint from the PNGs decoded.
TEST(BuiltInArt, WidgetsPaintAsFromTheDecodedPngs)
{
    const char* small = ":/gui/fader/fader_small.png";
    const char* small_disabled = ":/gui/fader/fader_small_disabled.png";
    const char* medium = ":/gui/fader/fader_medium_no_center_mark.png";
    const char* normal = ":/gui/fader/fader_normal_no_center_mark.png";
    const char* normal_mark = ":/gui/fader/fader_normal_center_mark.png";
    const char* vertical = ":/gui/fader/fader_normal_center_mark_vertical.png";
    const char* dial = ":/gui/poti/gui.png";
    const std::vector<paint_case> cases = {
        {"small at its minimum", a_fader<zev::fader_small>(0.0, 100.0, 0.0, false), {small, small_disabled}, true},
        {"small between", a_fader<zev::fader_small>(0.0, 100.0, 37.0, false), {small, small_disabled}, true},
        {"small disabled", a_fader<zev::fader_small>(0.0, 100.0, 63.0, false), {small, small_disabled}, false},
        {"medium at its maximum", a_fader<zev::fader_medium>(0.0, 100.0, 100.0, false), {medium}, true},
        {"medium disabled", a_fader<zev::fader_medium>(0.0, 100.0, 20.0, false), {medium}, false},
        {"normal logarithmic", a_fader<zev::fader_normal>(1.0, 1000.0, 31.0, true, false), {normal}, true},
        {"normal with a mark", a_fader<zev::fader_normal>(-50.0, 50.0, 12.0, false, true), {normal_mark}, true},
        {"vertical", a_fader<zev::fader_normal_vertical>(0.0, 100.0, 71.0, false, true), {vertical}, true},
        {"dial at its start", a_dial(0), {dial}, true},
        {"dial between", a_dial(6.5), {dial}, true},
    };
    for (const paint_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        strip_widget made = test.make();
        made.widget->setEnabled(test.enabled);
        ASSERT_GE(made.strips.size(), test.paths.size());
        // Equal addresses prove that the widget shares the built-in pixels; equal contents could
        // also come from a fresh decode.
        for (size_t i = 0; i < test.paths.size(); ++i)
            ASSERT_EQ(made.strips[i]->constBits(), zev::art_image(QString::fromLatin1(test.paths[i])).constBits())
                << "not the built-in strip: " << test.paths[i];
        const QImage from_built_in = painted(*made.widget);
        // Only the strips are replaced. The same widget keeps its value and enabled state, so a
        // difference between the two pictures can come only from the pixels.
        for (size_t i = 0; i < test.paths.size(); ++i)
            *made.strips[i] = decoded_now(QString::fromLatin1(test.paths[i])).front();
        const QImage from_png = painted(*made.widget);
        // Two null images compare equal, so an empty picture has to be ruled out first.
        ASSERT_FALSE(from_png.isNull());
        EXPECT_EQ(from_built_in, from_png);
    }
}
}  // namespace
