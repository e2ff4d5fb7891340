// Once a photo is open and the window idle, what the first step will take
// for a photo of its size is readied beside the window: the pool keeps the
// blocks and the decoder's memory, and steps taken before or during the
// readying show their photos as ever.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QTimer>

#include "browsing_fixture.h"
#include "src/document/after_open_idle.h"
#include "src/document/next_step_ready.h"
#include "toolkit/core/aside_child.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/files/image_save.h"
#include "toolkit/image/aligned_buffer.h"
#include "toolkit/image/block_pool.h"
#include "tests/support/window_rooms.h"

namespace
{
// Lets the window's events run until the condition holds, at most `ms`.
bool idle_until(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition())
    {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QRgb ready_first_pixel(const vel::photo_image& image)
{
    return image.empty() ? 0 : reinterpret_cast<const QRgb*>(image.scan_line(0))[0] & 0xFFFFFFu;
}

// While it lives, the window's callers of file calls beside a step are
// quiet: the strip's looks at side files (the window has no strip) and the
// newcomer watch's looks at its folders (its half-second upkeep is held).
// The step's own calls are then the only ones.
class quiet_beside_callers
{
public:
    explicit quiet_beside_callers(MainWindow& window)
        : window(window), strip(std::exchange(vel::rooms(window).thumbnail_strip, nullptr))
    {
        for (QTimer* timer : window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (timer->isActive() && timer->interval() == 500)
                upkeeps.push_back(std::make_unique<QSignalBlocker>(timer));
    }
    ~quiet_beside_callers() { vel::rooms(window).thumbnail_strip = strip; }
    std::size_t upkeeps_held() const { return upkeeps.size(); }

private:
    MainWindow& window;
    vel::thumbnail_strip_view* const strip;
    std::vector<std::unique_ptr<QSignalBlocker>> upkeeps;
};

class NextStepReady : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        // Photos whose blocks the pool takes (a megabyte and more a plane).
        a = write_photo("a.png", size, QColor(200, 50, 50));
        b = write_photo("b.png", size, QColor(20, 200, 50));
        idle_until([] { return !vel::next_step::under_way(); });
        zev::block_pool::release_cached();
    }

    const QSize size{1200, 900};
    const std::size_t plane_bytes = zev::aligned_allocation_bytes(std::size_t(1200) * 900, 1);
    QString a, b;
};

TEST_F(NextStepReady, AfterAPhotoOpensAndTheWindowIdlesTheStepsMemoryIsKept)
{
    MainWindow& w = window();
    const int begun = vel::next_step::begun_count();
    // As at a start: no child for file calls kept before the photo opens.
    zev::end_kept_path_children();
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    const std::size_t photo_bytes = std::size_t(vel::rooms(w).pipeline.image_input.size_in_bytes());
    EXPECT_EQ(zev::block_pool::kept_fitting(photo_bytes), 0) << "nothing kept for the photo's pixels before";
    ASSERT_TRUE(idle_until([&] { return vel::next_step::begun_count() > begun && !vel::next_step::under_way(); }));
    EXPECT_EQ(zev::block_pool::kept_fitting(photo_bytes), 1) << "the decoder's memory for the next pixels";
    EXPECT_GE(zev::block_pool::kept_fitting(plane_bytes), 2) << "the next photo's planes";
    // (The looks beside the window may hold one of them a moment.)
    EXPECT_TRUE(idle_until([] { return zev::path_children_kept() >= 3; })) << "the children for the step's file calls";

    // The children for the step's file calls were started beside the
    // window: the step waits for none to start. Callers beside the step
    // would share the children kept; they are kept quiet, and the looks
    // they had under way are let end.
    {
        const quiet_beside_callers quiet(w);
        ASSERT_EQ(quiet.upkeeps_held(), 1u);
        ASSERT_TRUE(idle_until([] { return zev::path_children_kept() >= 3; }));
        const int children_before_step = zev::path_children_started();
        ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
        EXPECT_EQ(zev::path_children_started(), children_before_step)
            << "the first step started children for its calls";
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(ready_first_pixel(vel::rooms(w).pipeline.image_input), 0x14C832u);
}

// The untouched brush's bytes are encoded ahead from the same moment after
// the open, holding a plane of the photo's size meanwhile: the readying takes
// its memory only once that plane is let go, so that the photo open never
// holds both. The pool's threads are held until both are queued, so that
// they run side by side; a 24-megapixel plane's encoding takes longer than
// this photo's readying.
TEST_F(NextStepReady, TheReadyingTakesItsMemoryOnlyOnceTheEncodingAheadLetItsPlaneGo)
{
    MainWindow& w = window();
    const int begun = vel::next_step::begun_count();
    QThreadPool& pool = *QThreadPool::globalInstance();
    ASSERT_GE(pool.maxThreadCount(), 2);
    std::atomic<bool> held{true};
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&held] {
            while (held)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    zev::encode_uniform_plane_ahead(6000, 4000, 0, QStringLiteral("PNG"), 83);
    const bool queued = idle_until([&] { return vel::next_step::begun_count() > begun; });
    held = false;
    ASSERT_TRUE(queued);
    ASSERT_TRUE(idle_until([] { return !vel::next_step::under_way(); }, 30000));
    EXPECT_TRUE(zev::wait_for_uniform_encodings_ahead(std::chrono::milliseconds(0)))
        << "the readying ended while an encoding ahead still held its plane";
    EXPECT_EQ(zev::block_pool::kept_fitting(std::size_t(vel::rooms(w).pipeline.image_input.size_in_bytes())), 1)
        << "the decoder's memory for the next pixels";
    EXPECT_GE(zev::block_pool::kept_fitting(plane_bytes), 2) << "the next photo's planes";
    pool.waitForDone();
}

// The photo named on the command line opens with the tags it tells itself,
// ExifTool's read of them coming after: its reads come one after another and
// leave one child for reads kept. A step between JPEG photos reads the
// photo's own tags and ExifTool's at once: the readying starts the second
// child beside the window, and the first step starts no helper.
TEST_F(NextStepReady, TheFirstStepAfterTheStartsOpenStartsNoHelper)
{
    MainWindow& w = window();
    const QString c = write_photo(QStringLiteral("c.jpg"), size, QColor(200, 50, 50));
    const QString d = write_photo(QStringLiteral("d.jpg"), size, QColor(20, 200, 50));
    zev::end_kept_path_children();
    vel::rooms(w).browser.tags_confirmed_later = true;
    vel::rooms(w).browser.load_photo(c, vel::photo_load::update_images | vel::photo_load::with_brush);
    vel::rooms(w).browser.tags_confirmed_later = false;
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), c);
    // The readying is made again below, once the open's reads (and the
    // write of the photo left) have ended and left the children as the
    // start's open leaves them: one for reads.
    vel::next_step::drop();
    ASSERT_TRUE(idle_until([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    zev::end_kept_aside_children(zev::aside_read_service);
    {
        zev::file_read_aside read(c);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    }
    ASSERT_EQ(zev::kept_aside_children(zev::aside_read_service), 1);
    const int begun = vel::next_step::begun_count();
    vel::next_step::ready_after_open(std::size_t(vel::rooms(w).pipeline.image_input.size_in_bytes()), size.width(),
                                     size.height());
    ASSERT_TRUE(idle_until([&] { return vel::next_step::begun_count() > begun && !vel::next_step::under_way(); }));

    const quiet_beside_callers quiet(w);
    ASSERT_TRUE(idle_until([] { return zev::path_children_kept() >= 3; }));
    EXPECT_EQ(zev::kept_aside_children(zev::aside_read_service), 3) << "the children kept for the step's reads";
    const int helpers_before_step = zev::aside_children_started();
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), d);
    EXPECT_EQ(zev::aside_children_started(), helpers_before_step) << "the first step started a helper";
}

// A step or a load that comes before the window was idle long enough drops
// the readying it would have begun.
TEST_F(NextStepReady, AStepBeforeTheWindowIdledDropsTheReadying)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    const int begun = vel::next_step::begun_count();
    const std::size_t photo_bytes = std::size_t(vel::rooms(w).pipeline.image_input.size_in_bytes());
    vel::next_step::ready_after_open(photo_bytes, size.width(), size.height());
    vel::next_step::drop();
    QElapsedTimer waited;
    waited.start();
    idle_until([&] { return waited.elapsed() > 2 * vel::after_open_idle.count(); });
    EXPECT_EQ(vel::next_step::begun_count(), begun) << "a readying dropped was begun";

    // A real step right after the photo opened.
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(ready_first_pixel(vel::rooms(w).pipeline.image_input), 0x14C832u);
}

// A folder run visits each photo once and takes no step: a photo it opens
// readies nothing (the same load outside a run does: the first case).
TEST_F(NextStepReady, APhotoAFolderRunOpensReadiesNothing)
{
    MainWindow& w = window();
    const int begun = vel::next_step::begun_count();
    vel::rooms(w).outputs.begin_run_summary();
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    QElapsedTimer waited;
    waited.start();
    idle_until([&] { return waited.elapsed() > 2 * vel::after_open_idle.count(); });
    vel::rooms(w).outputs.end_run_summary();
    EXPECT_EQ(vel::next_step::begun_count(), begun) << "a readying was begun during the run";
}

// A step while the readying runs: it shows its photo, the readying ends, and
// stepping on shows the photos as they are.
TEST_F(NextStepReady, AStepDuringTheReadyingShowsItsPhotoAndTheReadyingEnds)
{
    MainWindow& w = window();
    const int begun = vel::next_step::begun_count();
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_TRUE(idle_until([&] { return vel::next_step::begun_count() > begun; }));
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(ready_first_pixel(vel::rooms(w).pipeline.image_input), 0x14C832u);
    ASSERT_TRUE(idle_until([] { return !vel::next_step::under_way(); }));
    ASSERT_TRUE(vel::rooms(w).browser.photo_prev(vel::full_folder_step));
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_EQ(ready_first_pixel(vel::rooms(w).pipeline.image_input), 0xC83232u);
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    EXPECT_EQ(ready_first_pixel(vel::rooms(w).pipeline.image_input), 0x14C832u);
}
// Twelve steps through a folder: the children kept for the file calls and
// the reads serve every step; after the first photo opened, none starts.
TEST_F(NextStepReady, TwelveStepsThroughAFolderStartNoHelper)
{
    MainWindow& w = window();
    for (int i = 0; i < 12; ++i)
        write_photo(QStringLiteral("c%1.png").arg(i, 2, 10, QLatin1Char('0')), QSize(160, 120),
                    QColor(10 * i, 100, 200 - 10 * i));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_TRUE(idle_until([] { return !vel::next_step::under_way(); }));
    const int started = zev::aside_children_started();
    int steps = 0;
    for (; steps < 12 && vel::rooms(w).browser.photo_next(vel::full_folder_step); ++steps)
        idle_until([] { return !vel::next_step::under_way(); });
    EXPECT_EQ(steps, 12);
    EXPECT_EQ(zev::aside_children_started(), started) << "steps started helpers for their file calls";
}
}  // namespace
