// A stop served beside a window whose thread is held (its X server does not
// answer) right after the window's own close placed the side file: the
// file that close placed is the window's, so the edits go over it as over
// any file the window wrote, nothing is kept aside, and the exit status says
// the edits are in their side file.
#include <csignal>
#include <memory>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "browsing_fixture.h"
#include "src/document/placed_side_files.h"
#include "src/document/recovered_edits.h"
#include "src/document/side_file.h"
#include "src/window/window_environment.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
class HeldWindowStop : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        vel::forget_edits_outside_side_file();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        vel::main_window_environment().quit_application = [] {};
    }
    void TearDown() override
    {
        vel::set_side_file_placed_observer({});
        zev::message_box::set_responder({});
        vel::forget_edits_outside_side_file();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        BrowsingTest::TearDown();
    }
};
}  // namespace

TEST_F(HeldWindowStop, TheSideFileTheWindowsOwnClosePlacedIsTakenAsItsOwn)
{
    const auto settings = store();
    settings->clear();
    settings->sync();
    auto own = make_window();
    MainWindow& w = *own;
    const QString photo = write_photo(QStringLiteral("held.png"));
    const QString side_file = QFileInfo(vel::brush_side_file(photo)).absoluteFilePath();
    vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    const QString fingerprint = vel::rooms(w).photo_file.read_fingerprint_of(photo);
    ASSERT_FALSE(fingerprint.isEmpty());
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });

    // The moment the window's close has placed the side file, before its
    // thread hears of it, the stop's keep runs on a thread of its own, as
    // the display watch runs it; the window's write waits for it to end, as
    // a window held by its display would never go on meanwhile.
    int status = -1;
    bool placed_seen = false;
    vel::set_side_file_placed_observer([&](const QString& path) {
        if (placed_seen || QFileInfo(path).absoluteFilePath() != side_file)
            return;
        placed_seen = true;
        std::thread([&] { status = w.keep_edits_without_display(); }).join();
    });
    wire::message_capture capture;
    w.show();
    w.close_on_stop(SIGTERM);
    vel::set_side_file_placed_observer({});
    zev::message_box::set_responder({});

    ASSERT_TRUE(placed_seen) << "the close placed the side file";
    EXPECT_EQ(status, 0) << capture.messages().join('\n').toStdString();
    EXPECT_EQ(vel::exit_status_for_edits(), 0);
    EXPECT_TRUE(vel::find_all_recovered_edits(fingerprint).isEmpty())
        << vel::find_all_recovered_edits(fingerprint).join(' ').toStdString();
    EXPECT_FALSE(capture.contains("kept in")) << capture.messages().join('\n').toStdString();
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the stroke is in the side file";
    own.reset();
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
}
