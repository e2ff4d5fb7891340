// The images style sheets name by file, served from the built-in pixels:
// Qt's file loader finds them without a decode, and the widgets paint the
// same pixels as from Qt's own decode.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/sheet_art.h"

namespace
{
QImage premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The widget painted with its sheet, as the window shows it.
QImage sheet_painted(const QString& sheet, const QSize& size)
{
    QWidget widget;
    widget.setObjectName(QStringLiteral("sheet"));
    widget.setAttribute(Qt::WA_StyledBackground);
    widget.setStyleSheet(sheet);
    widget.resize(size);
    return widget.grab().toImage();
}
}  // namespace

// The key is the one Qt's loader looks up: a pixmap put there is what
// QPixmap gives for the file, not the file's own pixels.
TEST(SheetArt, QtsFileLoaderLooksUpTheKey)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("red.png"));
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));
    QPixmap green(8, 8);
    green.fill(Qt::green);
    ASSERT_TRUE(QPixmapCache::insert(zev::file_load_key(path), green));
    EXPECT_EQ(QPixmap(path).toImage().pixel(3, 3), QColor(Qt::green).rgb());
    QPixmapCache::clear();
}

// Every small image of the bundle is in the cache after the call, with the
// pixels Qt decodes from its PNG; nothing was decoded to serve them.
TEST(SheetArt, ServesTheBundlesImagesWithTheirDecodedPixels)
{
    QPixmapCache::clear();
    const int decoded_before = zev::art_decoded_by_this_thread();
    const int served = zev::serve_art_to_file_loads();
    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded_before);
    EXPECT_GT(served, 50);
    const QStringList named = {
        QStringLiteral(":/gui/checkbox/checked.png"), QStringLiteral(":/gui/radio/unchecked.png"),
        QStringLiteral(":/gui/combobox/arrow.png"),   QStringLiteral(":/gui/fold_open.png"),
        QStringLiteral(":/images/logo_head.png"),     QStringLiteral(":/images/head_medium_dark_without_shadow.png"),
    };
    for (const QString& path : named)
    {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(zev::art_built_in(path));
        QPixmap cached;
        ASSERT_TRUE(QPixmapCache::find(zev::file_load_key(path), &cached));
        QImageReader reader(path, "PNG");
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(premultiplied(cached.toImage()), premultiplied(decoded));
    }
    QPixmapCache::clear();
}

// Widgets whose sheets name the images paint, pixel for pixel, what they
// paint when Qt decodes the files itself.
TEST(SheetArt, WidgetsPaintTheSamePixelsAsFromQtsDecode)
{
    struct sheet_case
    {
        const char* sheet;
        QSize size;
    };
    const sheet_case cases[] = {
        {"#sheet{background-repeat:no-repeat;background-image:url(:/images/logo_head.png);}", {300, 80}},
        {"#sheet{background-image:url(:/images/head_medium_dark_without_shadow.png);}", {200, 66}},
        {"#sheet{border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 3 3 3 stretch stretch;}", {90, 30}},
    };
    for (const sheet_case& c : cases)
    {
        SCOPED_TRACE(c.sheet);
        QPixmapCache::clear();
        const QImage from_qt = sheet_painted(QString::fromLatin1(c.sheet), c.size);
        QPixmapCache::clear();
        zev::serve_art_to_file_loads();
        const QImage served = sheet_painted(QString::fromLatin1(c.sheet), c.size);
        EXPECT_EQ(served, from_qt);
        // Not a blank widget: the image is painted.
        EXPECT_NE(served, sheet_painted(QStringLiteral("#sheet{}"), c.size));
    }
    QPixmapCache::clear();
}
