// Photos whose tag reads stall (a share that stopped answering) cost each
// its own tags, nothing more: however many come in a row, ExifTool is not
// given up, and the next healthy photo is read with its tags, turned as
// they say, opens with its own side file and saves its side file and its
// output. ExifTool here answers through a script that holds back, for as
// long as that ExifTool lives, every command naming a "stalled-tags" file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QProcess>
#include <QStandardPaths>

#include "browsing_fixture.h"
#include "src/document/picture_fingerprint.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
QString stalled_tags_fingerprint_of(const QString& file)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-DerivedFromDocumentID"), file});
    exiftool.waitForFinished(30000);
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

std::string stalled_tags_titles(const zev::message_box_recorder& boxes)
{
    QStringList all;
    for (const auto& box : boxes.boxes)
        all << box.title + ": " + box.text;
    return all.join(QStringLiteral(" | ")).toStdString();
}

class StalledTags : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        clear_pending_quit();
        program_before = zev::exiftool::program();
        real = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        ASSERT_FALSE(real.isEmpty());
        const QString wrapper = folder->filePath(QStringLiteral("stalling-exiftool"));
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The lines go on to ExifTool one by one; at one naming a stalled
        // file the rest wait until this ExifTool is gone.
        script.write(QStringLiteral("#!/bin/bash\n"
                                    "exec '%1' \"$@\" < <(while IFS= read -r line; do\n"
                                    "  case \"$line\" in *stalled-tags*)\n"
                                    "    while kill -0 $$ 2>/dev/null; do sleep 0.05; done; exit 0;;\n"
                                    "  esac\n"
                                    "  printf '%s\\n' \"$line\"\n"
                                    "done)\n")
                         .arg(real)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        zev::exiftool::shutdown(false);
        zev::exiftool::set_program(wrapper);
        timeout_before = zev::exiftool::command_timeout();
        stuck_before = zev::exiftool::timeout_while_stuck();
        pause_before = zev::exiftool::restart_pause();
        // Restarts that are paced would hide how many were made: every
        // failure counted against ExifTool is made at once.
        zev::exiftool::set_restart_pause(1);
        // Fewer than the eight stalled photos, whatever answers between them
        // (a look ahead at the next photo).
        limit_before = zev::exiftool::restart_limit();
        zev::exiftool::set_restart_limit(3);
    }

    void TearDown() override
    {
        zev::exiftool::shutdown(false);
        zev::exiftool::set_program(program_before);
        zev::exiftool::set_command_timeout(timeout_before);
        zev::exiftool::set_timeout_while_stuck(stuck_before);
        zev::exiftool::set_restart_pause(pause_before);
        zev::exiftool::set_restart_limit(limit_before);
        zev::exiftool::set_stuck(false);
        BrowsingTest::TearDown();
    }

    // A 64 x 48 JPEG whose tags turn it clockwise (48 x 64 shown).
    QString turned_photo(const QString& name)
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 160, 60));
        const QString file = folder->filePath(name);
        EXPECT_TRUE(picture.save(file, "JPEG", 95));
        QProcess tagging;
        tagging.start(real, {QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), file});
        EXPECT_TRUE(tagging.waitForFinished(30000));
        return file;
    }

    static std::vector<zev::message_box_record> open(MainWindow& w, const QString& photo)
    {
        zev::message_box_recorder boxes;
        vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
        return boxes.boxes;
    }

    static void stroke(MainWindow& w, unsigned char value)
    {
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = value; });
    }

    // Saves the shown photo with Ctrl+S; the boxes it showed, as text.
    static std::string save(MainWindow& w)
    {
        zev::message_box_recorder boxes;
        EXPECT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S)), 1);
        return stalled_tags_titles(boxes);
    }

    QString program_before;
    QString real;
    int timeout_before = 0;
    int stuck_before = 0;
    int pause_before = 0;
    int limit_before = 0;
};

TEST_F(StalledTags, EightStalledPhotosLeaveTheNextPhotoItsTagsSideFileAndOutput)
{
    MainWindow& w = window();
    const QString place = folder->path();
    QDir().mkpath(place + "/out");
    vel::rooms(w).editing.set_output_folder(place + "/out/");
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    const QString healthy = turned_photo(QStringLiteral("healthy.jpg"));
    const QString side_file = place + "/healthy.brush";
    const QString output = place + "/out/healthy_vt_transparent_background.png";

    ASSERT_TRUE(open(w, healthy).empty());
    ASSERT_EQ(vel::rooms(w).pipeline.image_input_rotated.size(), QSize(48, 64));
    stroke(w, 250);
    ASSERT_EQ(save(w), "");
    ASSERT_TRUE(QFileInfo::exists(side_file));
    ASSERT_EQ(QImage(side_file).size(), QSize(48, 64));

    // Each stalled read is given up after a second.
    zev::exiftool::set_command_timeout(1000);
    zev::exiftool::set_timeout_while_stuck(1000);
    for (int i = 0; i < 8; ++i)
    {
        const QString stalled = write_photo(QStringLiteral("stalled-tags-%1.png").arg(i));
        open(w, stalled);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), stalled);
        EXPECT_EQ(vel::rooms(w).pipeline.image_input.tags.count(QStringLiteral("FileName")), 0u)
            << "the stalled read answered";
    }

    zev::exiftool::set_command_timeout(timeout_before);
    zev::exiftool::set_timeout_while_stuck(timeout_before);
    const auto boxes = open(w, healthy);
    EXPECT_TRUE(boxes.empty()) << boxes.front().title.toStdString() << ": " << boxes.front().text.toStdString();
    EXPECT_EQ(vel::rooms(w).pipeline.image_input_rotated.size(), QSize(48, 64));
    EXPECT_NE(vel::rooms(w).pipeline.image_input.tags.count(QStringLiteral("FileName")), 0u)
        << "the healthy photo was read without ExifTool's tags";
    ASSERT_FALSE(vel::rooms(w).pipeline.document.brush().empty());
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250) << "its own side file was not taken";

    stroke(w, 90);
    ASSERT_TRUE(QFile::remove(output));
    EXPECT_EQ(save(w), "");
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 90) << "the side file was not written";
    ASSERT_TRUE(QFileInfo::exists(output)) << "the output was not written";
    EXPECT_EQ(QImage(output).size(), QSize(48, 64));
    EXPECT_EQ(stalled_tags_fingerprint_of(output), vel::picture_fingerprint(healthy));
}
}  // namespace
