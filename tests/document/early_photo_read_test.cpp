// The photo named on the command line is read while the window is built;
// its load takes that read only when it is the read the load itself would
// make now: the same options, a pinned read, the very file still at the path.
#include <functional>

#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "document_fixture.h"
#include "src/document/early_photo_read.h"
#include "src/document/wait_beside.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
class EarlyPhotoRead : public DocumentTest
{
protected:
    // A 64 x 48 JPEG of one colour.
    QString photo(const QString& name, const QColor& colour)
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        const QString file = path(name);
        EXPECT_TRUE(picture.save(file, "JPEG", 95));
        return file;
    }

    static QColor middle(const vel::photo_image& image)
    {
        const uint8_t* at = image.scan_line(24) + 32 * image.bytes_per_pixel();
        return QColor(at[2], at[1], at[0]);
    }
};

struct early_read_case
{
    const char* name;
    // What happens between the start of the read and the load.
    std::function<void(const QString& photo, const QString& other)> meanwhile;
    // The load's path (the photo's unless other) and its options.
    bool loads_other = false;
    bool ignore_orientation = false;
    bool tags_may_wait = true;
    bool taken = false;
};

TEST_F(EarlyPhotoRead, TheLoadTakesTheReadOnlyWhenItWouldReadTheSame)
{
    const auto nothing = [](const QString&, const QString&) {};
    const early_read_case cases[] = {
        {"unchanged", nothing, false, false, true, true},
        {"another photo loaded", nothing, true, false, true, false},
        {"orientation ignored since", nothing, false, true, true, false},
        {"saved as loaded since", nothing, false, false, false, false},
        {"written over since",
         [this](const QString& photo, const QString&) {
             QImage picture(64, 48, QImage::Format_RGB32);
             picture.fill(QColor(20, 20, 230));
             ASSERT_TRUE(picture.save(photo, "JPEG", 95));
         },
         false, false, true, false},
        {"replaced by another file since",
         [](const QString& photo, const QString& other) {
             ASSERT_TRUE(QFile::remove(photo));
             ASSERT_TRUE(QFile::copy(other, photo));
         },
         false, false, true, false},
        {"gone since", [](const QString& photo, const QString&) { ASSERT_TRUE(QFile::remove(photo)); }, false, false,
         true, false},
    };
    for (const early_read_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const QString photo_path = photo(QStringLiteral("named.jpg"), QColor(230, 20, 20));
        const QString other_path = photo(QStringLiteral("other.jpg"), QColor(20, 230, 20));
        vel::early_photo_read read;
        read.start(photo_path, false, true);
        // Read to its end first, so that what follows happens after it.
        ASSERT_TRUE(QTest::qWaitFor([&read] { return read.finished(); }, 30000));
        row.meanwhile(photo_path, other_path);
        const QString loaded = row.loads_other ? other_path : photo_path;
        vel::photo_image image;
        vel::picture_identity identity;
        bool provisional = false;
        const bool taken = read.take(loaded, row.ignore_orientation, row.tags_may_wait, image, identity,
                                     &provisional) == vel::early_take::taken;
        EXPECT_EQ(taken, row.taken);
        // A load of another path leaves the read for the photo's load.
        EXPECT_EQ(read.holds(photo_path), row.loads_other);
        if (!taken)
        {
            EXPECT_TRUE(image.empty());
            continue;
        }
        ASSERT_EQ(image.size(), QSize(64, 48));
        EXPECT_GT(middle(image).red(), 180);
        EXPECT_LT(middle(image).blue(), 80);
        EXPECT_TRUE(identity.pinned());
        EXPECT_EQ(identity.file, zev::file_identity::of(photo_path));
    }
}

// The named photo on a drive whose reads stall: its load waits for the early
// read once. Cancel in that wait box ends the load as a cancelled read ends
// (the box that offers to read again; Cancel there too); at the deadline the
// load asks as after a read that did not answer. Neither reads the file again
// with a second wait, and the current photo stays.
TEST_F(EarlyPhotoRead, AStalledReadIsWaitedForOnce)
{
    struct row
    {
        const char* road;
        bool cancelled;
    };
    for (const row& case_row : {row{"Cancel in the wait box", true}, row{"the deadline", false}})
    {
        SCOPED_TRACE(case_row.road);
        test_support::stalled_mount disk("stalled.jpg", 4 << 20);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
        std::unique_ptr<MainWindow> own = make_window();
        MainWindow& w = *own;
        const QString kept = photo(QStringLiteral("kept.jpg"), QColor(20, 230, 20));
        vel::rooms(w).browser.load_photo(kept, vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), kept);
        vel::rooms(w).browser.read_named_photo_early(disk.path());
        const zev::decoder::wait_display_maker before =
            case_row.cancelled ? zev::decoder::set_wait_display(zev::decoder_wait_box::make)
                               : zev::decoder::wait_display_maker();
        const int seconds_before = vel::set_outside_read_seconds(
            case_row.cancelled ? vel::outside_read_seconds() : test_support::stall_deadline_seconds);

        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel});
        // As the start opens the named photo.
        vel::rooms(w).browser.tags_confirmed_later = true;
        vel::rooms(w).browser.load_photo(disk.path(), vel::photo_load::with_brush);
        vel::rooms(w).browser.tags_confirmed_later = false;
        EXPECT_EQ(vel::rooms(w).browser.last_early_take(),
                  case_row.cancelled ? vel::early_take::cancelled : vel::early_take::unanswered);
        if (case_row.cancelled)
            zev::decoder::set_wait_display(before);
        vel::set_outside_read_seconds(seconds_before);

        EXPECT_FALSE(disk.released_by_safety_net()) << "the load waited for the stalled read again";
        EXPECT_FALSE(vel::rooms(w).browser.early_read_held(disk.path()));
        ASSERT_EQ(boxes.boxes.size(), case_row.cancelled ? 2u : 1u);
        if (case_row.cancelled)
        {
            EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("stalled.jpg")))
                << boxes.boxes[0].text.toStdString();
        }
        const QString told = boxes.boxes.back().text;
        EXPECT_TRUE(told.contains(disk.path())) << told.toStdString();
        EXPECT_TRUE(told.contains(case_row.cancelled ? QStringLiteral("Cancelled.")
                                                     : QString::fromLatin1(test_support::stall_deadline_text)))
            << told.toStdString();
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), kept);
        EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(64, 48));
    }
}

// A photo whose drive answers but whose read outlasts the window's read
// deadline (ExifTool reading through megabytes after the picture) is waited
// for to its end and opened: the drive is not blamed for the photo's own read.
TEST_F(EarlyPhotoRead, ASlowReadOnADriveThatAnswersIsWaitedForAndTaken)
{
    const QString slow = path(QStringLiteral("slow.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(230, 20, 20));
    ASSERT_TRUE(picture.save(slow, "PNG"));
    // ExifTool reads what follows the picture's end to the file's end.
    QFile tail(slow);
    ASSERT_TRUE(tail.open(QIODevice::ReadWrite));
    ASSERT_TRUE(tail.resize(8 << 20));
    tail.close();

    const int seconds_before = vel::set_outside_read_seconds(1);
    vel::early_photo_read read;
    read.start(slow, false, false);
    vel::photo_image image;
    vel::picture_identity identity;
    const vel::early_take took = read.take(slow, false, false, image, identity, nullptr);
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_EQ(took, vel::early_take::taken);
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_GT(middle(image).red(), 180);
}

// The window opens the named photo it began to read while being built, and
// holds no read once it has started.
TEST_F(EarlyPhotoRead, TheWindowOpensTheNamedPhotoAndHoldsNoReadAfterItsStart)
{
    const QString named = photo(QStringLiteral("named.jpg"), QColor(230, 20, 20));
    set_arguments({QStringLiteral("veltrim"), named});
    {
        std::unique_ptr<MainWindow> own = make_window();
        ASSERT_EQ(vel::rooms(*own).editing.photo_path(), named);
        EXPECT_GT(middle(vel::rooms(*own).pipeline.image_input).red(), 180);
        EXPECT_FALSE(vel::rooms(*own).browser.early_read_held(named));
        EXPECT_EQ(vel::rooms(*own).browser.last_early_take(), vel::early_take::taken);
    }
    set_arguments({QStringLiteral("veltrim")});
}
}  // namespace
