#include "browsing_fixture.h"

#include "src/document/document_wait_clock.h"
#include "wait_clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QShortcut>
#include <QTest>

#include "src/document/thumbnail_model.h"
#include "src/document/thumbnail_strip_view.h"
#include "toolkit/core/path_aside.h"
#include "tests/support/window_rooms.h"

std::unique_ptr<MainWindow> BrowsingTest::shared_window;

void BrowsingTest::TearDownTestSuite()
{
    shared_window.reset();
    WindowTest::TearDownTestSuite();
}

void BrowsingTest::SetUp()
{
    WindowTest::SetUp();
    folder = std::make_unique<QTemporaryDir>();
    // The size wait takes no wall-clock time unless a test installs its own
    // clock.
    vel::set_document_wait_clock(ticking_wait_clock());
}

void BrowsingTest::TearDown()
{
    if (shared_window != nullptr)
    {
        MainWindow& w = *shared_window;
        vel::rooms(w).newcomers.watcher.removePaths(vel::rooms(w).newcomers.watcher.directories());
        vel::rooms(w).newcomers.watched_photo_dir.clear();
        vel::rooms(w).newcomers.vanished_watch_dirs.clear();
        vel::rooms(w).browser.set_photo_folder(QString());
        vel::rooms(w).newcomers.known_photo_files.clear();
        vel::rooms(w).editing.set_photo_path(QString());
        vel::rooms(w).editing.set_edit(&vel::photo_edits::background_path, QString());
        vel::rooms(w).pipeline.image_input = vel::photo_image();
        vel::rooms(w).pipeline.image_input_rotated = vel::photo_image();
        // The photo view reads the photo's pixels: the next test's pool starts without them.
        vel::rooms(w).pipeline.image_result = vel::view_image();
        vel::rooms(w).pipeline.editing.set_loaded_photo_path(QString());
        vel::rooms(w).images_buffer.byte_budget = 0;
        vel::rooms(w).browser.side_files.clear();
        vel::rooms(w).pipeline.thumbnail_previews.clear();
        vel::rooms(w).pipeline.ai_mask_present = false;
        vel::rooms(w).pipeline.ai_shadow_present = false;
    }
    folder.reset();
    vel::set_document_wait_clock({});
    // A test that closed the suite's window leaves it for the next one, whose
    // looks are waited for as usual.
    zev::set_path_calls_closing(false);
    WindowTest::TearDown();
}

MainWindow& BrowsingTest::window()
{
    if (shared_window == nullptr)
    {
        shared_window = make_window();
        // New files open at first sight unless a test sets a quiet period.
        vel::rooms(*shared_window).newcomers.newcomer_quiet_ms = 0;
    }
    // A test's own window, made and closed meanwhile, took the program's
    // one-window pointer.
    vel::window_rooms::instance = shared_window.get();
    return *shared_window;
}

QString BrowsingTest::write_photo(const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(folder->path()).absoluteFilePath(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

void BrowsingTest::set_file_time(const QString& path, int seconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + seconds), QFileDevice::FileModificationTime));
}

int fire_shortcut(MainWindow& window, const QKeySequence& key)
{
    int fired = 0;
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        // The window's own, not the saving dialog's (which takes the step keys
        // while it shows).
        if (shortcut->parentWidget()->window() == &window && shortcut->key() == key &&
            shortcut->isEnabled())
        {
            emit shortcut->activated();
            ++fired;
        }
    return fired;
}

bool click_tile(MainWindow& window, const QString& photo_path)
{
    vel::thumbnail_strip_view& strip = *vel::rooms(window).thumbnail_strip;
    const int row = strip.model_of_photos().row_of(photo_path);
    if (row < 0)
        return false;
    strip.scroll_to_photo(photo_path);
    const QRect tile = strip.visualRect(strip.model_of_photos().index(row));
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
    return true;
}
