// The thumbnail strip: tiles rendered offscreen, the side-file reads cached.
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "ml/ml_integration.h"
#include "ml/ml_service_interface.h"
#include "src/document/folder_listing.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/side_file.h"
#include "src/document/thumbnail_model.h"
#include "src/document/wait_beside.h"
#include "src/document/thumbnail_strip_view.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/file_age.h"
#include "tests/support/standin_service.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/files/tag_reader.h"
#include "tests/support/window_rooms.h"

namespace
{
const QRgb strip_red = qRgb(192, 0, 0);
const QRgb strip_green = qRgb(0, 192, 0);
const QRgb strip_yellow = qRgb(192, 192, 0);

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
        // Room for ten tiles.
        strip().resize(870, 100);
    }
    void TearDown() override
    {
        zev::set_tag_reader(previous_reader);
        vel::rooms(window()).pipeline.can_generate_shadow_masks = [] { return false; };
        vel::rooms(window()).editing.set_background(vel::background_kind::transparent);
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

    vel::thumbnail_strip_view& strip() { return *vel::rooms(window()).thumbnail_strip; }

    // The photos of the strip's tiles, in their order.
    std::vector<QString> tiles()
    {
        std::vector<QString> found;
        const vel::thumbnail_model& photos = strip().model_of_photos();
        for (int row = 0; row < photos.rowCount(); ++row)
            found.push_back(photos.row(row).photo_path);
        return found;
    }

    // The photo's tile as the strip paints it, brought into view first.
    QImage rendered(const QString& photo)
    {
        strip().scroll_to_photo(photo);
        strip().refresh_visible_rows();
        const int row = strip().model_of_photos().row_of(photo);
        EXPECT_GE(row, 0) << photo.toStdString();
        const QRect place = strip().visualRect(strip().model_of_photos().index(row));
        EXPECT_EQ(place.width(), 85);
        const QRect tile(place.topLeft(), QSize(85, 76));
        return strip().viewport()->grab(tile).toImage().convertToFormat(QImage::Format_RGB32);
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
    vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);

    EXPECT_EQ(tiles(), (std::vector<QString>{a, b}));
    const QModelIndex first = strip().model_of_photos().index(0);
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), "Load this photo and mask combination.");
    EXPECT_EQ(first.data(Qt::DisplayRole).toString(), "a");

    // Without shadows the dot is one colour; with them it is split.
    QImage plain = rendered(a);
    EXPECT_EQ(plain.pixel(8, 30), strip_green);
    EXPECT_EQ(plain.pixel(12, 30), strip_green);
    EXPECT_EQ(rendered(b).pixel(8, 30), strip_red);
    // The name is written in the top of the tile.
    std::set<QRgb> name_colours;
    for (int x = 5; x < 80; ++x)
        for (int y = 2; y < 22; ++y)
            name_colours.insert(plain.pixel(x, y));
    EXPECT_GE(name_colours.size(), 2u);
    vel::rooms(w).pipeline.can_generate_shadow_masks = [] { return true; };
    QImage split = rendered(a);
    EXPECT_EQ(split.pixel(8, 30), strip_green);
    EXPECT_EQ(split.pixel(12, 30), strip_red);
}

TEST_F(ThumbnailStrip, CurrentTileShowsTheLiveFlags)
{
    MainWindow& w = window();
    const QString a = photo_with_side_file("a.png", description(false, false));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    vel::rooms(w).pipeline.can_generate_shadow_masks = [] { return true; };
    const QString tile = a;

    vel::rooms(w).pipeline.ai_mask_present = false;
    vel::rooms(w).pipeline.ai_shadow_present = false;
    EXPECT_EQ(rendered(tile).pixel(8, 30), strip_red);
    vel::rooms(w).pipeline.ai_mask_present = true;
    QImage live = rendered(tile);
    EXPECT_EQ(live.pixel(8, 30), strip_green);
    EXPECT_EQ(live.pixel(12, 30), strip_red);
    EXPECT_EQ(live.pixel(0, 40), qRgb(198, 213, 210));  // the current photo's frame
}

// The running dot follows a real request to the stand-in service: yellow
// while the mask is asked for, the result's colours once it came.
TEST_F(ThumbnailStrip, CurrentTileShowsTheRunningRequest)
{
    test_support::standin_process standin({"CarSegNet", "CarShadowGenNet"});
    ASSERT_TRUE(standin.started());
    zev::ml_integration front;
    test_support::start_front_on(front, standin, QStringLiteral("CarBackgroundRemovalWithShadowGen"));
    ASSERT_TRUE(ml_test::wait_for([&front] { return front.service()->isAvailable(); }));

    MainWindow& w = window();
    // A red object on a light ground, for a mask that is not uniform.
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor(228, 232, 236));
    QPainter(&picture).fillRect(QRect(24, 16, 48, 32), QColor(170, 30, 25));
    const QString a = QDir(folder->path()).absoluteFilePath("a.png");
    ASSERT_TRUE(picture.save(a));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    vel::rooms(w).pipeline.use_ml_front(&front);
    const QString tile = a;
    EXPECT_EQ(rendered(tile).pixel(8, 30), strip_red);

    QImage while_running;
    QTimer::singleShot(0, &w, [&] { while_running = rendered(tile); });
    vel::rooms(w).ai.calc_ai_mask([] {}, false);
    vel::rooms(w).pipeline.use_ml_front(&vel::rooms(w).ml);
    ASSERT_FALSE(while_running.isNull()) << "the request ended before the event loop turned";
    EXPECT_EQ(while_running.pixel(8, 30), strip_yellow);
    EXPECT_EQ(while_running.pixel(12, 30), strip_yellow);
    ASSERT_TRUE(vel::rooms(w).pipeline.ai_mask_present);
    const QImage after = rendered(tile);
    EXPECT_EQ(after.pixel(8, 30), strip_green);
    EXPECT_EQ(after.pixel(12, 30), strip_green);
}

TEST_F(ThumbnailStrip, PreviewBoxOverTheBackdropOfTheBackgroundType)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
    const QString tile = a;

    QImage preview(75, 25, QImage::Format_ARGB32);
    preview.fill(Qt::transparent);
    preview.setPixel(0, 0, qRgb(0, 0, 255));
    preview.setPixel(74, 24, qRgb(0, 0, 255));
    vel::rooms(w).pipeline.thumbnail_previews[vel::thumbnail_key(a)] = preview;

    // Box 75 x 25 in the 85 x 76 tile: at (5, 35).
    vel::rooms(w).editing.set_background(vel::background_kind::white);
    QImage white = rendered(tile);
    EXPECT_EQ(white.pixel(5, 35), qRgb(0, 0, 255));
    EXPECT_EQ(white.pixel(79, 59), qRgb(0, 0, 255));
    EXPECT_EQ(white.pixel(40, 45), qRgb(255, 255, 255));
    vel::rooms(w).editing.set_background(vel::background_kind::black);
    EXPECT_EQ(rendered(tile).pixel(40, 45), qRgb(0, 0, 0));
    vel::rooms(w).editing.set_background(vel::background_kind::transparent);
    QImage grid = rendered(tile);
    std::set<QRgb> colours;
    for (int x = 6; x < 79; ++x)
        colours.insert(grid.pixel(x, 45));
    EXPECT_GE(colours.size(), 2u);  // the checkerboard

    // An empty preview: name and frame only, no dots.
    vel::rooms(w).pipeline.thumbnail_previews[vel::thumbnail_key(a)] = QImage();
    const QImage bare = rendered(tile);
    EXPECT_NE(bare.pixel(8, 30), strip_red);
}

TEST_F(ThumbnailStrip, RebuildReadsOnlyChangedSideFiles)
{
    MainWindow& w = window();
    const QString a = photo_with_side_file("a.png", description(true, true, QImage(30, 20, QImage::Format_RGB32)));
    photo_with_side_file("b.png", description(false, false));
    photo_with_side_file("c.png", description(false, true));
    // The strip's reads go beside the window: shown at once when they answer
    // within a moment, else when they come (a busy machine).
    const auto reads_reach = [&](int reads) { return QTest::qWaitFor([&] { return tag_reads >= reads; }, 20000); };
    // What a refresh that reads nothing would have shown by now.
    const auto settle = [] { QTest::qWait(4 * int(vel::show_quiet.count())); };
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    ASSERT_TRUE(reads_reach(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip().model_of_photos().row(0).preview.size() == QSize(30, 20); }));
    settle();
    const int first = tag_reads;
    EXPECT_EQ(first, 3);  // each side file once: the tiles on screen and the photo's load share the reads

    // Stepping through the unchanged folder reads nothing.
    EXPECT_TRUE(vel::rooms(w).browser.photo_next(step_without_composing));
    vel::rooms(w).browser.update_thumbnails();
    settle();
    EXPECT_EQ(tag_reads, first);

    // A rewritten side file is read again, and only that one.
    const QString side_b = QDir(folder->path()).absoluteFilePath("b.brush");
    descriptions[side_b] = description(true, false);
    {
        QFile file(side_b);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    vel::rooms(w).browser.update_thumbnails();
    ASSERT_TRUE(reads_reach(first + 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip().model_of_photos().row(1).ai_mask; }));
    settle();
    EXPECT_EQ(tag_reads, first + 1);

    // The writer's forget makes the next tile read again.
    vel::rooms(w).browser.side_files.forget(side_b);
    vel::rooms(w).browser.update_thumbnails();
    ASSERT_TRUE(reads_reach(first + 2));
    settle();
    EXPECT_EQ(tag_reads, first + 2);
}

// While the window is built nothing of the strip is on screen: a refresh
// then leaves the side files' reads to answer when they come. Once built, a
// refresh waits a moment for them, so that a drive that answers at once
// shows whole tiles.
TEST_F(ThumbnailStrip, RefreshWaitsForTheReadsOnlyOnceTheWindowIsBuilt)
{
    MainWindow& w = window();
    const QString a = photo_with_side_file("a.png", description(true, false));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    std::atomic<int> slow_reads{0};
    const zev::tag_reader before = zev::set_tag_reader([&slow_reads](const QString&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ++slow_reads;
        return exif_tag_map();
    });
    struct refresh_case
    {
        bool waited_for;
        qint64 least_ms;
        qint64 most_ms;
    };
    // Put back whatever a failed assertion leaves: the suite's later cases
    // share this process.
    struct restore_reader
    {
        zev::tag_reader reader;
        vel::thumbnail_strip_view& strip;
        ~restore_reader()
        {
            strip.looks_waited_for = true;
            zev::set_tag_reader(reader);
        }
    } restore{before, strip()};
    // An unwaited refresh returns before the quiet a waited one keeps (no
    // tighter bound: a loaded machine may hold the thread for a while); a
    // waited one returns after the quiet and long before the slow read.
    const qint64 quiet = vel::show_quiet.count();
    for (const refresh_case& c : {refresh_case{false, 0, quiet - 10}, refresh_case{true, quiet - 5, 1400}})
    {
        vel::rooms(w).browser.side_files.forget(vel::brush_side_file(a));
        strip().looks_waited_for = c.waited_for;
        const int reads_before = slow_reads;
        QElapsedTimer clock;
        clock.start();
        strip().refresh_visible_rows();
        const qint64 took = clock.elapsed();
        EXPECT_GE(took, c.least_ms) << "waited for: " << c.waited_for;
        EXPECT_LE(took, c.most_ms) << "waited for: " << c.waited_for;
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow_reads > reads_before; }, 20000));
    }
}

// What opening a photo and a step cost does not grow with the folder: the
// same widgets and the same side-file reads for 40 photos as for 400, each
// with its side file, and no reading of the whole folder once the strip
// has listed it.
TEST_F(ThumbnailStrip, CostFollowsTheTilesOnScreenNotTheFolder)
{
    MainWindow& w = window();
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(40, 30, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    struct cost
    {
        int widgets = 0;
        int reads_on_open = 0;
        int reads_on_step = 0;
        int listings_on_step = 0;
        int listings_on_open = 0;
    };
    const auto measure = [&](int count) {
        QTemporaryDir photos;
        const QString text = description(true, false);
        for (int i = 0; i < count; ++i)
        {
            const QString photo = photos.filePath(QStringLiteral("p%1.png").arg(i, 4, 10, QLatin1Char('0')));
            QFile file(photo);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(png);
            QFile side(vel::brush_side_file(photo));
            EXPECT_TRUE(side.open(QIODevice::WriteOnly));
            side.write("side");
            descriptions[vel::brush_side_file(photo)] = text;
        }
        // An hour old: the listing made on opening holds until the folder changes.
        struct timeval times[2];
        gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        EXPECT_EQ(utimes(QFile::encodeName(photos.path()).constData(), times), 0);
        cost result;
        tag_reads = 0;
        vel::rooms(w).browser.load_photo(photos.filePath("p0020.png"), vel::photo_load::with_brush);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        result.reads_on_open = tag_reads;
        result.widgets = w.findChildren<QWidget*>().size();
        tag_reads = 0;
        int listings = vel::photo_folder_listings();
        EXPECT_TRUE(vel::rooms(w).browser.photo_next(step_without_composing));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        result.reads_on_step = tag_reads;
        result.listings_on_step = vel::photo_folder_listings() - listings;
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), photos.filePath("p0021.png"));
        listings = vel::photo_folder_listings();
        vel::rooms(w).browser.load_photo(photos.filePath("p0030.png"), vel::photo_load::with_brush);
        result.listings_on_open = vel::photo_folder_listings() - listings;
        EXPECT_EQ(w.findChildren<QWidget*>().size(), result.widgets);
        vel::rooms(w).editing.set_photo_path(QString());
        vel::rooms(w).browser.set_photo_folder(QString());
        vel::rooms(w).browser.update_thumbnails();
        return result;
    };
    const cost few = measure(40);
    const cost many = measure(400);
    EXPECT_EQ(many.widgets, few.widgets);
    EXPECT_EQ(many.reads_on_open, few.reads_on_open);
    // The stepped-to photo's own side file and the tile scrolled into view.
    EXPECT_LE(few.reads_on_step, 2);
    EXPECT_LE(many.reads_on_step, 2);
    EXPECT_LT(few.reads_on_open, 40);
    for (const cost& c : {few, many})
    {
        EXPECT_EQ(c.listings_on_step, 0);
        EXPECT_EQ(c.listings_on_open, 0);
    }
}

// Leaving a photo writes its side file into the folder; the folder is not
// read again for it, and the strip keeps its tiles. A photo another program
// puts into the folder is listed at the next step.
TEST_F(ThumbnailStrip, AStepThatWritesASideFileListsNoFolder)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    const QString c = write_photo("c.png");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    QCoreApplication::processEvents();
    ASSERT_FALSE(QFileInfo::exists(vel::brush_side_file(a)));

    int listings = vel::photo_folder_listings();
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    QCoreApplication::processEvents();
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_TRUE(QFileInfo::exists(vel::brush_side_file(a)));
    EXPECT_EQ(vel::photo_folder_listings(), listings);
    EXPECT_EQ(tiles(), (std::vector<QString>{a, b, c}));

    const QString d = write_photo("d.png");
    listings = vel::photo_folder_listings();
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    QCoreApplication::processEvents();
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), c);
    EXPECT_EQ(vel::photo_folder_listings(), listings + 1);
    EXPECT_EQ(tiles(), (std::vector<QString>{a, b, c, d}));
}

// The empty temporaries an earlier write of a side file left behind go when
// a step writes that side file, whether they were there when the folder was
// opened or came later; the folder is not read for them.
TEST_F(ThumbnailStrip, AStepClearsItsSideFilesLeftoversWithoutReadingTheFolder)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    const QString c = write_photo("c.png");
    const auto write_leftover = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder->path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Left long ago: what killed writes of earlier versions left goes
        // only once unchanged for a day.
        ASSERT_TRUE(test_support::make_old(file.fileName()));
    };
    struct leftover
    {
        const char* name;
        QByteArray bytes;
        bool before_opening;
        bool removed;
    };
    const leftover leftovers[] = {
        {".a.Ab12Cd.brush", "", true, true},
        {".a.x9Y8z7.brush", "", false, true},
        {".a.Qw34Er.brush", "planes being written", false, false},  // may be another window's write
        {".a0.Ab12Cd.brush", "", true, false},                        // another photo's
        {".b.Zz99Yy.brush", "", true, true},
        {".b.Mm55Nn.brush", "", false, true},
    };
    for (const leftover& file : leftovers)
        if (file.before_opening)
            write_leftover(file.name, file.bytes);
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    QCoreApplication::processEvents();
    for (const leftover& file : leftovers)
        if (!file.before_opening)
            write_leftover(file.name, file.bytes);

    const int scans = vel::side_file_temporary_scans();
    const int listings = vel::photo_folder_listings();
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    QCoreApplication::processEvents();
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), c);
    EXPECT_TRUE(QFileInfo::exists(vel::brush_side_file(a)));
    EXPECT_TRUE(QFileInfo::exists(vel::brush_side_file(b)));
    for (const leftover& file : leftovers)
        EXPECT_EQ(QFileInfo::exists(QDir(folder->path()).filePath(file.name)), !file.removed) << file.name;
    EXPECT_EQ(vel::side_file_temporary_scans(), scans);
    EXPECT_EQ(vel::photo_folder_listings(), listings);
    EXPECT_EQ(tiles(), (std::vector<QString>{a, b, c}));
}

TEST_F(ThumbnailStrip, ClickOpensThePhoto)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png", QSize(40, 30));
    const QString b = write_photo("b.png", QSize(20, 10));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    calls.clear();
    ASSERT_TRUE(click_tile(w, b));
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), b);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(20, 10));
    EXPECT_EQ(tiles().size(), 2u);
}
}  // namespace
