// The photo browser through a double of the window it serves: what a load
// leaves in the window, without a window.
#include "src/document/photo_browser.h"

#include <cstdlib>
#include <functional>
#include <map>

#include <QFile>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include "src/document/newcomer_watch.h"
#include "src/document/operation_guard.h"
#include "src/document/shown_photo.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/settings/settings_keeper.h"
#include "tests/document/unreached_keepers.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "toolkit/widgets/message_box_responder.h"
#include "current_step_name.h"
#include "wait_clock.h"

namespace
{
[[noreturn]] void unexpected(const char* call)
{
    ADD_FAILURE() << "the load asked the window for " << call;
    std::abort();
}

// The pipeline's window, telling the optimizer's histogram asked of it.
class histogram_window : public pipeline_test::recording_window
{
public:
    void update_optimizer_histogram() override
    {
        if (told)
            told("update_optimizer_histogram");
    }
    std::function<void(const char*)> told;
};

// The window as the browser and the newcomer watch see it: keeps what the
// calls that reach it leave behind; its buffer keeps photos by path, each
// taken out when it is found.
class recording_browse_host : public vel::browse_host, public vel::newcomer_host,
                              public vel::window_services
{
public:
    explicit recording_browse_host(const QString& settings_file)
        : stored(settings_owner, {}, settings_file), pipeline(pipeline_window, editing)
    {
        // What the browser and the watch announce: kept where it leaves
        // something behind, unexpected where the load must not ask it.
        using browse = vel::browse_announcer;
        QObject::connect(&browser.announce, &browse::deleted_photo_left,
                         [this] { actions_done << QStringLiteral("ImageRemoved"); });
        pipeline_window.told = [this](const char* call) { tell(call); };
        using newcomer = vel::newcomer_announcer;
        QObject::connect(&newcomers.announce, &newcomer::newcomer_wait_changed, [] { unexpected("newcomer_wait_changed"); });
    }

    // ---- vel::browse_host ----
    bool buffers_photo(const QString& path) const override { return buffered.count(path) != 0; }
    vel::photo_image find_buffered_photo(const QString& path, const vel::file_identity&, vel::picture_identity&) override
    {
        const auto found = buffered.find(path);
        if (found == buffered.end())
            return vel::photo_image();
        vel::photo_image photo = std::move(found->second);
        buffered.erase(found);
        return photo;
    }
    vel::thumbnail_strip_view* thumbnail_strip_widget() override { return nullptr; }
    void buffer_current_photo() override { buffered[pipeline.editing.loaded_photo_path()] = pipeline.image_input; }
    void make_current_photo(vel::photo_image&& incoming, const QString& path, const vel::picture_identity&) override
    {
        pipeline.image_input = std::move(incoming);
        pipeline.editing.set_loaded_photo_path(path);
        ++photos_made_current;
        tell("make_current_photo");
    }
    void aim_at_screen(vel::photo_image&) override { tell("aim_at_screen"); }
    // What the browser asked or told, in its order, while told is set.
    void tell(const char* call)
    {
        if (told != nullptr)
            *told << call;
    }
    QStringList* told = nullptr;

    // ---- vel::newcomer_host ----
    QObject* timer_owner() override { return &watcher; }
    bool load_newcomer(const QString&) override { unexpected("load_newcomer"); }

    // ---- vel::window_services ----
    QWidget* window_widget() override { return nullptr; }
    void update_images(bool) override { composed(); }
    void update_images(std::unique_ptr<vel::update_images_parameters>&, bool) override { composed(); }
    void composed()
    {
        ++images_updated;
        if (on_update)
            on_update();
    }
    std::function<void()> on_update;
    void repaint_views() override {}
    void repaint_main_view() override {}
    void observe(const QString&) override {}
    void show_status(const QString&) override { unexpected("show_status"); }

    QStringList actions_done;
    int photos_made_current = 0;
    int images_updated = 0;
    std::map<QString, vel::photo_image> buffered;
    QObject settings_owner;
    vel::settings_keeper stored;
    histogram_window pipeline_window;
    vel::editing_state editing;
    vel::mask_pipeline pipeline;
    vel::operation_guard operations{[](vel::operation_guard::follow_up) {}};
    // The loads tested leave the photo without asking its side file or its
    // output; the browser and the newcomer watch answer to this double.
    keeper_doubles::unreached_keepers keepers{editing, pipeline, operations, stored, *this, *this, *this};
    QFileSystemWatcher watcher;
    vel::newcomer_watch& newcomers = keepers.newcomers;
    vel::photo_browser& browser = keepers.browser;
};

class PhotoBrowserThroughADouble : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        clock_before = vel::set_document_wait_clock(ticking_wait_clock());
    }
    void TearDown() override { vel::set_document_wait_clock(clock_before); }

    QTemporaryDir folder;
    vel::document_wait_clock clock_before;
};

// Opening the photo shown again: the shown photo comes back through the
// window's buffer, whole, without a read of its file, whose bytes are no
// picture at all; the browser then keeps its folder.
TEST_F(PhotoBrowserThroughADouble, OpeningTheShownPhotoAgainBuffersItAndTakesItFromTheBuffer)
{
    recording_browse_host window(folder.filePath("settings.ini"));
    const QString photo = folder.filePath("shown.jpg");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("no picture"), 10);
    file.close();
    // Already in the folder when it is opened: no newcomer.
    const QString beside = folder.filePath("beside.jpg");
    QFile beside_file(beside);
    ASSERT_TRUE(beside_file.open(QIODevice::WriteOnly));
    beside_file.close();
    const uint32_t shown_colour = 0xFF204060u;
    window.pipeline.image_input = pipeline_test::make_photo(6, 4, shown_colour);
    window.pipeline.editing.set_loaded_photo_path(photo);

    zev::message_box_recorder boxes;
    window.browser.load_photo(photo, vel::photo_load_steps());

    EXPECT_TRUE(boxes.boxes.empty()) << "nothing to tell: the file was not read";
    const vel::photo_image& current = window.pipeline.image_input;
    EXPECT_EQ(window.photos_made_current, 1);
    EXPECT_EQ(window.pipeline.editing.loaded_photo_path(), photo);
    ASSERT_EQ(current.width(), 6);
    ASSERT_EQ(current.height(), 4);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(current.scan_line(0))[0], shown_colour) << "the shown photo's pixels";
    EXPECT_TRUE(window.buffered.empty()) << "the buffered photo was taken";
    EXPECT_EQ(window.images_updated, 0) << "a load without update composes nothing";
    EXPECT_TRUE(window.actions_done.isEmpty());
    EXPECT_EQ(window.editing.photo_path(), photo);
    EXPECT_EQ(window.browser.photo_folder(), folder.path() + "/");
    EXPECT_TRUE(window.newcomers.watcher.directories().contains(folder.path() + "/"));
    EXPECT_EQ(window.newcomers.known_photo_files.count(photo), 1u);
    EXPECT_EQ(window.newcomers.known_photo_files.count(beside), 1u) << "the folder's files are no newcomers";
}
}  // namespace

// What a load asks and tells the window, in its order: the photo handed
// over and aimed at the screen, the optimizer's histogram, the output name,
// the composition when asked, the view owed, the fit of a photo of another
// size than the one shown (only once composed), the navigator, the colour
// tables.
TEST_F(PhotoBrowserThroughADouble, ALoadTellsTheWindowWhatFollowsInItsOrder)
{
    struct load_case
    {
        const char* name;
        QSize shown;  // the working photo shown before; empty: none
        bool update;
        QStringList told;
    };
    const QStringList composed_and_fitted = {"make_current_photo", "aim_at_screen",   "update_optimizer_histogram",
                                             "output_file_name",   "update_images",   "owed_view",
                                             "fit_if_resized",     "navigator_fit",   "colour_tables"};
    QStringList composed = composed_and_fitted;
    composed.removeAll("fit_if_resized");
    QStringList uncomposed = composed;
    uncomposed.removeAll("update_images");
    const load_case cases[] = {
        {"first photo, composed", QSize(), true, composed},
        {"another size, composed", QSize(6, 4), true, composed_and_fitted},
        {"another size, not composed", QSize(6, 4), false, uncomposed},
        {"same size, composed", QSize(8, 4), true, composed},
    };
    for (const load_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        recording_browse_host window(folder.filePath("settings.ini"));
        const QString photo = folder.filePath("incoming.jpg");
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        if (!row.shown.isEmpty())
            window.pipeline.image_input_rotated = pipeline_test::make_photo(row.shown.width(), row.shown.height());
        window.buffered[photo] = pipeline_test::make_photo(8, 4);

        QStringList told;
        // The window's calls, and the steps it is told it takes.
        window.told = &told;
        QObject::connect(&window.browser.announce, &vel::browse_announcer::current_step_reached,
                         [&told](vel::current_step step, const vel::becoming_current&) { told << step_name(step); });
        int updates_before = window.images_updated;
        // The double counts compositions; each is told where it came.
        window.on_update = [&] { told << "update_images"; };

        zev::message_box_recorder boxes;
        window.browser.load_photo(photo, row.update ? vel::photo_load_steps(vel::photo_load::update_images)
                                                    : vel::photo_load_steps());
        window.told = nullptr;

        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(told, row.told);
        EXPECT_EQ(window.images_updated - updates_before, row.update ? 1 : 0);
        EXPECT_EQ(window.editing.photo_path(), photo);
    }
}
