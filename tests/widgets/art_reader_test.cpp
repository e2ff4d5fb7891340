// Qt's image reader asked for the art bundle's PNGs by file name: the
// built-in pixels, the image Qt's own PNG reader gives, no image-format
// plugin loaded; every other file, device and format read by Qt as before.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/mapped_libraries.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/art_reader.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/panel.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/widget_fold.h"
#include "art_bundle_files.h"
#include "libpng_reader.h"

namespace
{
// The bytes decoded by Qt's own PNG reader: a buffer is never the built-in
// reader's.
QImage decoded_by_qt(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
}

// Same format, size and bytes of every row (the padding after a row aside).
::testing::AssertionResult same_image(const QImage& got, const QImage& expected)
{
    if (got.format() != expected.format() || got.size() != expected.size())
        return ::testing::AssertionFailure() << "format " << got.format() << " size " << got.width() << "x"
                                             << got.height() << ", expected format " << expected.format() << " size "
                                             << expected.width() << "x" << expected.height();
    const auto row_bytes = std::size_t(got.width()) * std::size_t(got.depth()) / 8;
    for (int y = 0; y < got.height(); ++y)
        if (std::memcmp(got.constScanLine(y), expected.constScanLine(y), row_bytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

// Every sheet of the widget and its children with each match of pattern
// replaced.
void replace_in_sheets(QWidget& widget, const QRegularExpression& pattern, const QString& replacement)
{
    widget.setStyleSheet(widget.styleSheet().replace(pattern, replacement));
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->setStyleSheet(child->styleSheet().replace(pattern, replacement));
}

// The files the built-in reader answers for, copied to a folder on disk at
// the same relative paths: read from there, they are Qt's own decode.
class bundle_copy
{
public:
    bundle_copy()
    {
        for (const QString& path : bundle_files({QStringLiteral(".png")}))
        {
            const QString copy = folder.path() + path.mid(1);
            QDir().mkpath(QFileInfo(copy).path());
            QFile::copy(path, copy);
        }
    }

    bool valid() const
    {
        return folder.isValid();
    }

    // Every sheet of the widget and its children reads the copies.
    void read_copies(QWidget& widget) const
    {
        replace_in_sheets(widget, QRegularExpression(QStringLiteral("url\\(:/")),
                          QLatin1String("url(") + folder.path() + QLatin1Char('/'));
    }

private:
    QTemporaryDir folder;
};
}  // namespace

// Each PNG of the bundle read by its name (as sheets, QPixmap and QIcon read
// it) is what Qt decodes from its bytes: format, size, every pixel, no text;
// its size is known before any read.
TEST(ArtReader, EveryBundlePngReadsAsQtDecodesIt)
{
    const QStringList paths = bundle_files({QStringLiteral(".png")});
    ASSERT_GT(paths.size(), 50);
    for (const QString& path : paths)
    {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(zev::art_built_in(path));
        const QByteArray bytes = file_bytes(path);
        const QImage expected = decoded_by_qt(bytes);
        ASSERT_FALSE(expected.isNull());

        const int read_before = zev::art_read_by_this_thread();
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        EXPECT_EQ(reader.size(), expected.size());
        EXPECT_EQ(reader.imageFormat(), expected.format());
        EXPECT_EQ(zev::art_read_by_this_thread(), read_before) << "the size and format need no read";
        const QImage image = reader.read();
        EXPECT_EQ(zev::art_read_by_this_thread(), read_before + 1) << "not the built-in reader's";
        EXPECT_TRUE(same_image(image, expected));
        EXPECT_EQ(image.textKeys(), expected.textKeys());
        EXPECT_EQ(image.colorSpace(), expected.colorSpace());
        EXPECT_EQ(image.devicePixelRatio(), expected.devicePixelRatio());
        // A file holds one image.
        EXPECT_FALSE(reader.canRead());
        EXPECT_TRUE(reader.read().isNull());

        EXPECT_TRUE(same_image(QImage(path), expected));
        EXPECT_TRUE(same_image(QPixmap(path).toImage(), QPixmap::fromImage(expected).toImage()));
        const QIcon icon(path);
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{expected.size()});
        EXPECT_TRUE(same_image(icon.pixmap(expected.size()).toImage(), QPixmap::fromImage(expected).toImage()));
        // Qt's reader and libpng agree on what the file holds.
        EXPECT_TRUE(same_image(image.convertToFormat(QImage::Format_ARGB32), decoded_by_libpng(bytes)));
    }
}

// Whatever is not a bundle PNG asked for by its name is Qt's own reader's and
// reads as before: files on disk (even under a bundle name), buffers, other
// formats, a file already partly read, writes.
TEST(ArtReader, EverythingElseIsQtsOwn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    zev::load_art();
    const QString bundle_path = QStringLiteral(":/gui/checkbox/checked.png");
    ASSERT_TRUE(zev::art_built_in(bundle_path));
    const QByteArray bundle_bytes = file_bytes(bundle_path);
    const QImage bundle_image = decoded_by_qt(bundle_bytes);
    ASSERT_FALSE(bundle_image.isNull());

    QImage own(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            own.setPixel(x, y, qRgba(30 * x, 40 * y, 200, 100 + 20 * x));
    // Written by Qt's writer, under a plain name and under a bundle path
    // (its rows would be the bundle's if the name alone decided).
    const QString plain = folder.filePath(QStringLiteral("own.png"));
    const QString same_name = folder.path() + QStringLiteral("/gui/checkbox/checked.png");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(same_name).path()));
    for (const QString& path : {plain, same_name})
    {
        QImageWriter writer(path);
        ASSERT_TRUE(writer.canWrite()) << path.toStdString();
        ASSERT_TRUE(writer.write(own)) << writer.errorString().toStdString();
        EXPECT_TRUE(same_image(decoded_by_libpng(file_bytes(path)), own)) << "written as before";
    }
    // Opened and read past its start: the reader reads on from there.
    auto partly_read = [&] {
        auto file = std::make_unique<QFile>(bundle_path);
        file->open(QIODevice::ReadOnly);
        file->read(8);
        return file;
    };

    struct read_case
    {
        const char* name;
        std::function<QImage()> read;
        QImage expected;
    };
    const read_case cases[] = {
        {"a file of its own", [&] { return QImageReader(plain).read(); }, own},
        {"a file of its own under a bundle path", [&] { return QImageReader(same_name).read(); }, own},
        {"a bundle PNG from a buffer", [&] { return decoded_by_qt(bundle_bytes); }, bundle_image},
        {"a bundle PNG as another format", [&] { return QImageReader(bundle_path, "bmp").read(); }, QImage()},
        {"a bundle PNG read past its start",
         [&] {
             auto file = partly_read();
             return QImageReader(file.get()).read();
         },
         QImage()},
    };
    for (const read_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int read_before = zev::art_read_by_this_thread();
        const QImage image = c.read();
        EXPECT_EQ(zev::art_read_by_this_thread(), read_before);
        if (c.expected.isNull())
            EXPECT_TRUE(image.isNull());
        else
            EXPECT_TRUE(same_image(image.convertToFormat(c.expected.format()), c.expected));
    }
    EXPECT_EQ(QImageReader::supportedImageFormats().count("png"), 1);
    EXPECT_EQ(QImageWriter::supportedImageFormats().count("png"), 1);
}

// The window's widgets that name art in their sheets (indicators, folds,
// arrows, button and panel borders) paint the same pixels as from Qt's own
// decode of the same files.
TEST(ArtReader, WidgetsPaintAsFromQtsOwnDecode)
{
    const bundle_copy copies;
    ASSERT_TRUE(copies.valid());
    struct widget_case
    {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const widget_case cases[] = {
        {"check box", [] { return std::make_unique<zev::checkbox>(QStringLiteral("Auto"), nullptr, false); }},
        {"check box checked", [] { return std::make_unique<zev::checkbox>(QStringLiteral("Auto"), nullptr, true); }},
        {"check box disabled",
         [] {
             auto box = std::make_unique<zev::checkbox>(QStringLiteral("Auto"), nullptr, true);
             box->setEnabled(false);
             return box;
         }},
        {"radio",
         [] {
             auto button = std::make_unique<zev::radio>(QStringLiteral("Sharp"));
             button->setChecked(true);
             return button;
         }},
        {"fold",
         [] {
             auto fold = std::make_unique<zev::widget_fold>(QStringLiteral("Mask"), nullptr, 0, true);
             fold->set_content_layout(new QVBoxLayout);
             fold->resize(200, 40);
             return fold;
         }},
        {"fold closed, arrows",
         [] {
             auto fold = std::make_unique<zev::widget_fold>(QStringLiteral("Mask"), nullptr, 0, false);
             fold->use_arrow_style();
             fold->set_content_layout(new QVBoxLayout);
             fold->resize(200, 40);
             return fold;
         }},
        {"combo box",
         [] {
             auto box = std::make_unique<zev::combobox>();
             box->addItem(QStringLiteral("Natural"));
             return box;
         }},
        {"dark button", [] { return std::make_unique<zev::button_dark>(QStringLiteral("Open")); }},
        {"panel",
         [] {
             auto panel = std::make_unique<zev::panel>(false);
             panel->resize(120, 60);
             return panel;
         }},
    };
    for (const widget_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> widget = c.make();
        if (!widget->testAttribute(Qt::WA_Resized))
            widget->resize(widget->sizeHint());
        // Laid out as on screen: the fold's header and the panel's framed
        // part have their sizes.
        widget->show();
        QCoreApplication::processEvents();
        const QImage built_in = widget->grab().toImage();
        copies.read_copies(*widget);
        const QImage from_qt = widget->grab().toImage();
        EXPECT_EQ(built_in, from_qt);
        // Something of the art is painted: without it the widget looks
        // otherwise.
        replace_in_sheets(*widget, QRegularExpression(QStringLiteral("url\\([^)]*/gui/")),
                          QStringLiteral("url(") + QDir::tempPath() + QStringLiteral("/no such folder/"));
        EXPECT_NE(widget->grab().toImage(), built_in);
    }
}

// Polishing, sizing and painting the widgets whose sheets name art loads none
// of Qt's image-format plugins, and the window's thread decodes no art: in a
// process of its own, as the program starts.
TEST(ArtReaderAlone, SheetsLoadNoImageFormatPlugin)
{
    const QDir plugins(QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
    const QStringList plugin_files = plugins.entryList({QStringLiteral("*.so")}, QDir::Files);
    ASSERT_FALSE(plugin_files.isEmpty()) << "no plugin to load: " << plugins.path().toStdString();
    auto mapped_plugins = [&] {
        QStringList mapped;
        for (const QString& library : libraries_mapped(getpid()))
            if (plugin_files.contains(library))
                mapped << library;
        return mapped;
    };

    if (qEnvironmentVariableIsSet("VELTRIM_ART_READER_CHILD"))
    {
        // The check reads this process's libraries.
        ASSERT_FALSE(libraries_mapped(getpid()).filter(QRegularExpression(QStringLiteral("^libQt5Gui\\.so"))).isEmpty());
        EXPECT_TRUE(mapped_plugins().isEmpty()) << mapped_plugins().join(QLatin1Char(' ')).toStdString();
        zev::load_art();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new zev::checkbox(QStringLiteral("Auto"), nullptr, true));
        layout->addWidget(new zev::radio(QStringLiteral("Sharp")));
        layout->addWidget(new zev::widget_fold(QStringLiteral("Mask"), nullptr, 0, true));
        auto* combo = new zev::combobox;
        combo->addItem(QStringLiteral("Natural"));
        layout->addWidget(combo);
        layout->addWidget(new zev::button_dark(QStringLiteral("Open")));
        window.ensurePolished();
        window.adjustSize();
        EXPECT_FALSE(window.grab().isNull());
        EXPECT_GT(zev::art_read_by_this_thread(), 4);
        EXPECT_EQ(zev::art_decoded_by_this_thread(), 0);
        EXPECT_TRUE(mapped_plugins().isEmpty()) << mapped_plugins().join(QLatin1Char(' ')).toStdString();
        return;
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRIM_ART_READER_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ArtReaderAlone.SheetsLoadNoImageFormatPlugin")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    // The check sees a plugin when one is loaded.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QImageReader(&buffer, "png").read();
    EXPECT_FALSE(mapped_plugins().isEmpty());
}
