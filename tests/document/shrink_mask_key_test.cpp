// "Shrink Mask"'s settings key is written by its click only: a photo's side
// file read back shows its own tick and leaves the key, which keeps the
// user's last click; a photo without a side file shows the tick in force,
// and after a restart without a photo opened again, the last click.
// Checked in the settings file itself, across steps and restarts.
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/side_file.h"
#include "src/pipeline/editing_state.h"
#include "tests/document/wait_clock.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
class ShrinkMaskKey : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        clear_pending_quit();
        vel::set_document_wait_clock(ticking_wait_clock());
        ASSERT_TRUE(folder.isValid());
        for (int i = 0; i < 3; ++i)
        {
            QImage image(24, 18, QImage::Format_RGB32);
            image.fill(QColor(60 * i + 40, 120, 200 - 50 * i));
            ASSERT_TRUE(image.save(photo(i), "PNG"));
        }
    }
    void TearDown() override
    {
        window.reset();
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }
    QString photo(int index) const { return folder.filePath(QStringLiteral("p%1.png").arg(index + 1)); }
    void start_window()
    {
        window = make_window();
        ASSERT_TRUE(window);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 20 && vel::rooms(*window).operations.running(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }
    void open(int index)
    {
        vel::rooms(*window).browser.load_photo(photo(index), vel::photo_load::update_images | vel::photo_load::with_brush);
        settle();
        ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo(index));
    }
    void step(bool forward, int to)
    {
        ASSERT_EQ(fire_shortcut(*window, QKeySequence(Qt::CTRL + (forward ? Qt::Key_Right : Qt::Key_Left))), 1);
        settle();
        ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo(to));
    }
    void click_shrink_mask()
    {
        widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask().click();
        settle();
    }
    bool ticked() const
    {
        const bool shown = widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask().isChecked();
        EXPECT_EQ(vel::rooms(*window).editing.edits().shrink_mask, shown);
        return shown;
    }
    // The key's line in the settings file, written out first when a window
    // holds the store ("" without one).
    QString key_in_file() const
    {
        if (window)
            vel::rooms(*window).settings.settings.sync();
        QFile file(store()->fileName());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("shrink_mask="))
                return QString::fromUtf8(line.trimmed());
        return QString();
    }

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ShrinkMaskKey, OnlyAClickWritesItAcrossStepsAndRestarts)
{
    start_window();
    ASSERT_NO_FATAL_FAILURE(open(0));
    ASSERT_FALSE(ticked());
    // p1 gets its side file, unticked; the click on p2 is the key's.
    ASSERT_NO_FATAL_FAILURE(step(true, 1));
    ASSERT_TRUE(QFile::exists(vel::brush_side_file(photo(0))));
    click_shrink_mask();
    ASSERT_TRUE(ticked());
    EXPECT_EQ(key_in_file(), "shrink_mask=true");

    // p1's side file shows its own tick and leaves the key.
    ASSERT_NO_FATAL_FAILURE(step(false, 0));
    EXPECT_FALSE(ticked());
    EXPECT_EQ(key_in_file(), "shrink_mask=true");

    // A restart opens p1 again: its own tick, the key as it was.
    window.reset();
    EXPECT_EQ(key_in_file(), "shrink_mask=true");
    start_window();
    ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo(0));
    EXPECT_FALSE(ticked());
    EXPECT_EQ(key_in_file(), "shrink_mask=true");

    // A restart that opens no photo: p3, without a side file, comes up as
    // the user last clicked.
    window.reset();
    store()->setValue(QStringLiteral("settings_reopen"), false);
    start_window();
    ASSERT_TRUE(vel::rooms(*window).editing.photo_path().isEmpty());
    EXPECT_TRUE(ticked());
    ASSERT_NO_FATAL_FAILURE(open(2));
    EXPECT_TRUE(ticked());
    EXPECT_EQ(key_in_file(), "shrink_mask=true");

    // Unticked on p3, which writes the key; p2's side file shows p2's tick
    // and leaves it.
    click_shrink_mask();
    EXPECT_FALSE(ticked());
    EXPECT_EQ(key_in_file(), "shrink_mask=false");
    ASSERT_NO_FATAL_FAILURE(step(false, 1));
    EXPECT_TRUE(ticked());
    EXPECT_EQ(key_in_file(), "shrink_mask=false");
    window.reset();
    EXPECT_EQ(key_in_file(), "shrink_mask=false");
}
}  // namespace
