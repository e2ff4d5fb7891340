// The images style sheets name by file, served from the built-in pixels:
// Qt's file loader finds them without a decode, and the widgets paint the
// same pixels as from Qt's own decode.
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        // Qt's own decode of the file's bytes: a buffer is not read from
        // the built-in pixels.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QBuffer bytes;
        bytes.setData(file.readAll());
        bytes.open(QIODevice::ReadOnly);
        const QImage decoded = QImageReader(&bytes, "PNG").read();
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(premultiplied(cached.toImage()), premultiplied(decoded));
    }
    QPixmapCache::clear();
}

// The served pixmaps hold the built-in pixels themselves, kept as a pixmap
// holds them: serving again gives the very same rows, where a conversion
// would have made new ones beside the pixmaps still held.
TEST(SheetArt, ServedPixmapsShareTheBuiltInPixels)
{
    const QStringList named = {
        QStringLiteral(":/gui/checkbox/checked.png"), QStringLiteral(":/gui/radio/unchecked.png"),
        QStringLiteral(":/gui/combobox/arrow.png"),   QStringLiteral(":/gui/button/dark_normal.png"),
        QStringLiteral(":/images/logo_head.png"),     QStringLiteral(":/gui/panel/border.png"),
    };
    QPixmapCache::clear();
    zev::serve_art_to_file_loads();
    std::vector<QPixmap> first;
    for (const QString& path : named)
    {
        QPixmap pixmap;
        ASSERT_TRUE(QPixmapCache::find(zev::file_load_key(path), &pixmap)) << path.toStdString();
        first.push_back(pixmap);
    }
    QPixmapCache::clear();
    zev::serve_art_to_file_loads();
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE(named[int(i)].toStdString());
        QPixmap again;
        ASSERT_TRUE(QPixmapCache::find(zev::file_load_key(named[int(i)]), &again));
        EXPECT_EQ(again.toImage().constBits(), first[i].toImage().constBits());
        EXPECT_EQ(again.toImage().format(), first[i].hasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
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
    // Qt decodes the files itself from copies on disk, which the built-in
    // pixels do not answer for.
    zev::load_art();
    QTemporaryDir copies;
    ASSERT_TRUE(copies.isValid());
    for (const char* path : {"images/logo_head.png", "images/head_medium_dark_without_shadow.png",
                             "gui/button/dark_normal.png"})
    {
        const QString copy = copies.filePath(QString::fromLatin1(path));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/") + QString::fromLatin1(path), copy));
    }
    for (const sheet_case& c : cases)
    {
        SCOPED_TRACE(c.sheet);
        QPixmapCache::clear();
        const QImage from_qt = sheet_painted(
            QString::fromLatin1(c.sheet).replace(QLatin1String("url(:/"), QLatin1String("url(") + copies.path() + '/'),
            c.size);
        QPixmapCache::clear();
        zev::serve_art_to_file_loads();
        const QImage served = sheet_painted(QString::fromLatin1(c.sheet), c.size);
        EXPECT_EQ(served, from_qt);
        // Not a blank widget: the image is painted.
        EXPECT_NE(served, sheet_painted(QStringLiteral("#sheet{}"), c.size));
    }
    QPixmapCache::clear();
}
