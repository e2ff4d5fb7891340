// The thumbnail strip: tiles rendered offscreen, the side-file reads cached.
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "ml/direct_ml_service.h"
#include "ml/ml_integration.h"
#include "src/document/side_file.h"
#include "src/document/widget_thumbnail.h"
#include "tests/ml/ml_test_support.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/files/tag_reader.h"
#include "toolkit/widgets/label.h"

namespace
{
const QRgb red = qRgb(192, 0, 0);
const QRgb green = qRgb(0, 192, 0);
const QRgb yellow = qRgb(192, 192, 0);

// A "Description" holding a brush state record with the two AI flags and,
// when given, a preview.
QString description(bool ai_mask, bool ai_shadow, const QImage& preview = QImage())
{
    zev::packet record;
    record.int8s = {0x42};  // the signature: the text begins with "0142"
    record.uint8s = {0, 0, 0, 0, 0, 0, 0, uint8_t(ai_mask), uint8_t(ai_shadow)};
    QByteArray png;
    if (!preview.isNull())
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        preview.save(&buffer, "PNG");
    }
    record.strings = {"polygons", "lut", png.toStdString(), "background", "end"};
    return QString::fromStdString(zev::to_hex(record.serialize(false)));
}

class ThumbnailStrip : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        previous_reader = zev::set_tag_reader([this](const QString& path) {
            ++tag_reads;
            exif_tag_map tags;
            const auto found = descriptions.find(path);
            if (found != descriptions.end())
                tags[QStringLiteral("Description")] = found->second;
            return tags;
        });
    }
    void TearDown() override
    {
        zev::set_tag_reader(previous_reader);
        window().pipeline.can_generate_shadow_masks = [] { return false; };
        window().pipeline.controls.background_type = 0;
        BrowsingTest::TearDown();
    }

    // A photo with a side file whose tags the reader answers.
    QString photo_with_side_file(const QString& name, const QString& text)
    {
        const QString photo = write_photo(name);
        const QString side = vel::brush_side_file(photo);
        QFile file(side);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("side");
        descriptions[side] = text;
        return photo;
    }

    std::vector<widget_thumbnail*> tiles()
    {
        std::vector<widget_thumbnail*> found;
        QHBoxLayout* layout = window().layout_thumbnails;
        for (int i = 0; i < layout->count(); ++i)
            if (auto* tile = qobject_cast<widget_thumbnail*>(layout->itemAt(i)->widget()))
                found.push_back(tile);
        return found;
    }

    static QImage rendered(widget_thumbnail* tile)
    {
        return tile->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    int tag_reads = 0;
    std::map<QString, QString> descriptions;
    zev::tag_reader previous_reader;
};

TEST_F(ThumbnailStrip, OneTilePerPhotoWithItsFlags)
{
    MainWindow& w = window();
    const QString a = photo_with_side_file("a.png", description(true, false));
    const QString b = write_photo("b.png");
    write_photo(".hidden.png");
    w.load_photo(b, false, true, true, false);

    const auto strip = tiles();
    ASSERT_EQ(strip.size(), 2u);
    EXPECT_EQ(strip[0]->photo_path, a);
    EXPECT_EQ(strip[0]->mask_path, a);
    EXPECT_TRUE(strip[0]->ai_mask_present);
    EXPECT_FALSE(strip[0]->ai_shadow_present);
    EXPECT_EQ(strip[1]->photo_path, b);
    EXPECT_FALSE(strip[1]->ai_mask_present);
    EXPECT_EQ(strip[0]->size(), QSize(85, 76));
    EXPECT_EQ(strip[0]->toolTip(), "Load this photo and mask combination.");
    EXPECT_EQ(strip[0]->label->text(), "a");

    // Without shadows the dot is one colour; with them it is split.
    QImage plain = rendered(strip[0]);
    EXPECT_EQ(plain.pixel(8, 30), green);
    EXPECT_EQ(plain.pixel(12, 30), green);
    EXPECT_EQ(rendered(strip[1]).pixel(8, 30), red);
    w.pipeline.can_generate_shadow_masks = [] { return true; };
    QImage split = rendered(strip[0]);
    EXPECT_EQ(split.pixel(8, 30), green);
    EXPECT_EQ(split.pixel(12, 30), red);
}

TEST_F(ThumbnailStrip, CurrentTileShowsTheLiveFlags)
{
    MainWindow& w = window();
    const QString a = photo_with_side_file("a.png", description(false, false));
    w.load_photo(a, false, true, true, false);
    w.pipeline.can_generate_shadow_masks = [] { return true; };
    widget_thumbnail* tile = tiles().at(0);

    w.pipeline.ai_mask_present = false;
    w.pipeline.ai_shadow_present = false;
    EXPECT_EQ(rendered(tile).pixel(8, 30), red);
    w.pipeline.ai_mask_present = true;
    QImage live = rendered(tile);
    EXPECT_EQ(live.pixel(8, 30), green);
    EXPECT_EQ(live.pixel(12, 30), red);
    EXPECT_EQ(live.pixel(0, 40), qRgb(198, 213, 210));  // the current photo's frame
}

// The running dot follows a real request to the stand-in service: yellow
// while the mask is asked for, the result's colours once it came.
TEST_F(ThumbnailStrip, CurrentTileShowsTheRunningRequest)
{
    ml_test::standin_process standin({"CarSegNet", "CarShadowGenNet"});
    ASSERT_TRUE(standin.started());
    zev::ml_integration::register_metatypes();
    zev::ml_integration front;
    front.set_client_setup([&standin](MLServiceInterface* client) {
        auto* direct = qobject_cast<DirectMLService*>(client);
        ASSERT_NE(direct, nullptr);
        direct->setNetworkPorts({{DirectMLService::CarSegNet, standin.port("CarSegNet")},
                                 {DirectMLService::CarShadowGenNet, standin.port("CarShadowGenNet")}});
    });
    front.start("direct://127.0.0.1/CarBackgroundRemovalWithShadowGen", 1);
    ASSERT_TRUE(ml_test::wait_for([&front] { return front.service()->isAvailable(); }));

    MainWindow& w = window();
    // A red object on a light ground, for a mask that is not uniform.
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor(228, 232, 236));
    QPainter(&picture).fillRect(QRect(24, 16, 48, 32), QColor(170, 30, 25));
    const QString a = QDir(folder->path()).absoluteFilePath("a.png");
    ASSERT_TRUE(picture.save(a));
    w.load_photo(a, false, true, true, false);
    w.pipeline.use_ml_front(&front);
    widget_thumbnail* tile = tiles().at(0);
    EXPECT_EQ(rendered(tile).pixel(8, 30), red);

    QImage while_running;
    QTimer::singleShot(0, &w, [&] { while_running = rendered(tile); });
    w.calc_ai_mask([] {}, false);
    w.pipeline.use_ml_front(&w.ml);
    ASSERT_FALSE(while_running.isNull()) << "the request ended before the event loop turned";
    EXPECT_EQ(while_running.pixel(8, 30), yellow);
    EXPECT_EQ(while_running.pixel(12, 30), yellow);
    ASSERT_TRUE(w.pipeline.ai_mask_present);
    const QImage after = rendered(tile);
    EXPECT_EQ(after.pixel(8, 30), green);
    EXPECT_EQ(after.pixel(12, 30), green);
}

TEST_F(ThumbnailStrip, PreviewBoxOverTheBackdropOfTheBackgroundType)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    w.load_photo(b, false, true, true, false);
    widget_thumbnail* tile = tiles().at(0);
    ASSERT_EQ(tile->photo_path, a);

    QImage preview(75, 25, QImage::Format_ARGB32);
    preview.fill(Qt::transparent);
    preview.setPixel(0, 0, qRgb(0, 0, 255));
    preview.setPixel(74, 24, qRgb(0, 0, 255));
    w.thumbnail_cache[vel::thumbnail_key(a)] = preview;

    // Box 75 x 25 in the 85 x 76 tile: at (5, 35).
    w.pipeline.controls.background_type = 1;
    QImage white = rendered(tile);
    EXPECT_EQ(white.pixel(5, 35), qRgb(0, 0, 255));
    EXPECT_EQ(white.pixel(79, 59), qRgb(0, 0, 255));
    EXPECT_EQ(white.pixel(40, 45), qRgb(255, 255, 255));
    w.pipeline.controls.background_type = 2;
    EXPECT_EQ(rendered(tile).pixel(40, 45), qRgb(0, 0, 0));
    w.pipeline.controls.background_type = 0;
    QImage grid = rendered(tile);
    std::set<QRgb> colours;
    for (int x = 6; x < 79; ++x)
        colours.insert(grid.pixel(x, 45));
    EXPECT_GE(colours.size(), 2u);  // the checkerboard

    // An empty preview: name and frame only, no dots.
    w.thumbnail_cache[vel::thumbnail_key(a)] = QImage();
    const QImage bare = rendered(tile);
    EXPECT_NE(bare.pixel(8, 30), red);
}

TEST_F(ThumbnailStrip, RebuildReadsOnlyChangedSideFiles)
{
    MainWindow& w = window();
    const QString a = photo_with_side_file("a.png", description(true, true, QImage(30, 20, QImage::Format_RGB32)));
    photo_with_side_file("b.png", description(false, false));
    photo_with_side_file("c.png", description(false, true));
    w.load_photo(a, false, true, true, false);
    const int first = tag_reads;
    EXPECT_EQ(first, 3);  // each side file once: the tiles and load_thumbnails share the reads
    EXPECT_EQ(w.thumbnail_cache.count(vel::thumbnail_key(a)), 1u);
    EXPECT_EQ(w.thumbnail_cache[vel::thumbnail_key(a)].size(), QSize(30, 20));

    // Stepping through the unchanged folder reads nothing.
    EXPECT_TRUE(w.photo_next(true, false, true, true));
    w.update_thumbnails();
    EXPECT_EQ(tag_reads, first);

    // A rewritten side file is read again, and only that one.
    const QString side_b = QDir(folder->path()).absoluteFilePath("b.brush");
    descriptions[side_b] = description(true, false);
    {
        QFile file(side_b);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    w.update_thumbnails();
    EXPECT_EQ(tag_reads, first + 1);
    EXPECT_TRUE(tiles().at(1)->ai_mask_present);

    // The writer's forget makes the next tile read again.
    w.side_files.forget(side_b);
    w.update_thumbnails();
    EXPECT_EQ(tag_reads, first + 2);
}

TEST_F(ThumbnailStrip, ClickOpensThePhoto)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png", QSize(40, 30));
    const QString b = write_photo("b.png", QSize(20, 10));
    w.load_photo(a, false, true, true, false);
    calls.clear();
    tiles().at(1)->click();
    EXPECT_EQ(w.image_input_path, b);
    EXPECT_EQ(w.image_input.size(), QSize(20, 10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tiles().size(), 2u);
}
}  // namespace
