// What a save killed half-way leaves behind, and the next save through the
// save button: the tag tool's temporary beside an output, empty hidden
// temporaries beside the side file; and a tag write that fails is told.
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "document_fixture.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/output_writing.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/core/leftover_sweep.h"
#include "toolkit/core/writer_identity.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/file_age.h"
#include "tests/support/header_bar_widgets.h"
#include "tests/support/small_disk.h"
#include "tests/support/real_edits.h"
#include "wire_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
// What the temporaries' names say of a writer that has ended, and of one
// that runs (the first process of this namespace).
QString ended_writer()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    zev::writer_identity writer = zev::this_writer();
    writer.process = child;
    return QString::fromStdString(writer.text());
}

QString running_writer()
{
    return QString::fromStdString(zev::writer_of(1).text());
}

class KilledSaveLeftovers : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        window = make_window();
        place_photo_to_save(*window, "car12.jpg");
        vel::rooms(*window).editing.set_output_folder(path("out") + "/");
        QDir().mkpath(path("out"));
        window->update_output_file_name();
    }
    void TearDown() override
    {
        zev::set_tag_writer({});
        window.reset();
        DocumentTest::TearDown();
    }
    void write_file(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::unique_ptr<MainWindow> window;
    const QString png = QStringLiteral("out/car12_vt_transparent_background.png");
};

TEST_F(KilledSaveLeftovers, StaleTagTemporaryOfTheOutputGoesAndTheOutputCarriesItsMark)
{
    write_file(png + "_exiftool_tmp", "half of a tag write");
    zev::message_box_recorder boxes;
    click_save_photo(*window);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(png + "_exiftool_tmp")));
    EXPECT_FALSE(run("exiftool", {"-s3", "-DerivedFromFilePath", path(png)}).isEmpty()) << "the output is marked";
    EXPECT_EQ(notices, QStringList{"ImageSaved"});
}

TEST_F(KilledSaveLeftovers, TagWriteThatFailsIsLoggedAndShownAndTheSaveIsNotReportedWhole)
{
    zev::set_tag_writer([](const QString& file, const exif_tag_map& tags) {
        return file.contains("/out/") ? false : zev::exiftool::write_tags(file, tags);
    });
    wire::message_capture capture;
    zev::message_box_recorder boxes({QMessageBox::Ok});
    click_save_photo(*window);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].title.startsWith("Error: Saving failed at: ")) << boxes.boxes[0].title.toStdString();
    EXPECT_TRUE(boxes.boxes[0].text.contains(path(png))) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(capture.contains("The tags of '" + path(png) + "' could not be written"))
        << capture.messages().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(png))) << "no output without its mark";
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "nor any temporary";
    EXPECT_TRUE(notices.isEmpty()) << "no \"ImageSaved\" for an output without its mark";
}

TEST_F(KilledSaveLeftovers, AMarkedOutputIsReplacedOnlyByAMarkedOne)
{
    zev::message_box_recorder first_boxes;
    click_save_photo(*window);
    ASSERT_TRUE(first_boxes.boxes.empty());
    const QByteArray earlier = file_bytes(path(png));
    zev::set_tag_writer([](const QString& file, const exif_tag_map& tags) {
        return file.contains("/out/") ? false : zev::exiftool::write_tags(file, tags);
    });
    notices.clear();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    click_save_photo(*window);
    EXPECT_EQ(file_bytes(path(png)), earlier) << "the marked output stays as it was";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("stays as it was")) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(notices.isEmpty());
}

// The drive of the outputs has room for the pixels but not for the tag
// tool's copy: the marked output stays and the box tells the real reason.
TEST_F(KilledSaveLeftovers, ADriveWithoutRoomForTheMarkedOutputKeepsTheOldOneAndSaysSo)
{
    test_support::small_disk disk(path("out"), 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    zev::message_box_recorder first_boxes;
    click_save_photo(*window);
    ASSERT_TRUE(first_boxes.boxes.empty());
    const QByteArray earlier = file_bytes(path(png));
    ASSERT_FALSE(earlier.isEmpty());
    ASSERT_FALSE(run("exiftool", {"-s3", "-DerivedFromFilePath", path(png)}).isEmpty());
    // Room for the pixels in whole blocks, not for the tag tool's copy of them.
    const qint64 block = 4096;
    ASSERT_TRUE(disk.fill_leaving(path("out/filler"), (earlier.size() + block - 1) / block * block));

    notices.clear();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    click_save_photo(*window);
    EXPECT_EQ(file_bytes(path(png)), earlier) << "the marked output stays as it was";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("no room")) << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(boxes.boxes[0].text.contains("ExifTool")) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(png).fileName(), "filler"}))
        << "no temporary is left behind";
    EXPECT_TRUE(notices.isEmpty());
}

// The pixels themselves find no room: that is what is told, though the
// room their failed write took is free again afterwards.
TEST_F(KilledSaveLeftovers, PixelsWithoutRoomOnTheDriveAreToldAsNoRoom)
{
    test_support::small_disk disk(path("out"), 2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    // Noise, which no encoder makes much smaller than its 360 KiB.
    vel::photo_image noise(300, 300);
    ASSERT_FALSE(noise.empty());
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width() * 4; ++x)
        {
            state = state * 1664525u + 1013904223u;
            noise.scan_line(y)[x] = static_cast<unsigned char>(state >> 24);
        }
    const qint64 left = 160 * 1024;
    ASSERT_TRUE(disk.fill_leaving(path("out/filler"), left));
    EXPECT_EQ(vel::write_output_file(noise, path(png), 100, 1), vel::output_write::no_room);
    EXPECT_FALSE(QFileInfo::exists(path(png)));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"})
        << "no temporary is left behind";
}

TEST_F(KilledSaveLeftovers, EmptyHiddenTemporariesOfThisSideFileGoOnItsNextSave)
{
    struct leftover
    {
        const char* name;
        QByteArray bytes;
        bool old;
        bool removed;
    };
    const leftover leftovers[] = {
        {".car12.Ab12Cd.brush", "", true, true},
        {".car12.x9Y8z7.brush", "", true, true},
        {".car12.Zz00Yy.brush", "", false, false},  // just made by a writer elsewhere, which nothing names
        {".car12.Qw34Er.brush", "planes being written", true, false},  // may be another window's write
        {".car120.Ab12Cd.brush", "", true, false},                        // another photo's
        {".car12.brush", "", true, false},                                // not a temporary's name
    };
    for (const leftover& file : leftovers)
    {
        write_file(file.name, file.bytes);
        if (file.old)
        {
            ASSERT_TRUE(test_support::make_old(path(file.name)));
        }
    }
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    zev::message_box_recorder boxes;
    click_save_photo(*window);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(QFileInfo::exists(path("car12.brush")));
    for (const leftover& file : leftovers)
        EXPECT_EQ(QFileInfo::exists(path(file.name)), !file.removed) << file.name;
}

TEST_F(KilledSaveLeftovers, ATagWriteCutOffHalfWayLeavesTheOutputWhole)
{
    zev::message_box_recorder first_boxes;
    click_save_photo(*window);
    ASSERT_TRUE(first_boxes.boxes.empty());
    const QByteArray earlier = file_bytes(path(png));
    ASSERT_FALSE(earlier.isEmpty());

    // The tag tool is ended while it copies its work back: the file it was
    // writing is left half written.
    QStringList tagged_files;
    QList<QByteArray> output_while_tagging;
    zev::set_tag_writer([&](const QString& file, const exif_tag_map& tags) {
        if (!file.contains("/out/"))
            return zev::exiftool::write_tags(file, tags);
        tagged_files << file;
        output_while_tagging << file_bytes(path(png));
        QFile cut(file);
        if (cut.open(QIODevice::ReadWrite))
            cut.resize(cut.size() / 2);
        return false;
    });
    notices.clear();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    click_save_photo(*window);
    zev::set_tag_writer({});

    ASSERT_EQ(tagged_files.size(), 1);
    EXPECT_NE(tagged_files[0], path(png)) << "the tags go into a temporary, not the output";
    EXPECT_EQ(QFileInfo(tagged_files[0]).absolutePath(), path("out"));
    EXPECT_TRUE(tagged_files[0].endsWith(".png")) << tagged_files[0].toStdString();
    EXPECT_EQ(output_while_tagging, QList<QByteArray>{earlier}) << "the output is untouched meanwhile";
    EXPECT_EQ(file_bytes(path(png)), earlier) << "the marked output stays as it was";
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(png).fileName()})
        << "no temporary is left behind";
    ASSERT_EQ(boxes.boxes.size(), 1u) << "the missing tags are told";
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(KilledSaveLeftovers, TheOutputGetsItsTagsThroughATemporaryThatGoesAway)
{
    QStringList tagged_files;
    zev::set_tag_writer([&](const QString& file, const exif_tag_map& tags) {
        tagged_files << file;
        return zev::exiftool::write_tags(file, tags);
    });
    zev::message_box_recorder boxes;
    click_save_photo(*window);
    zev::set_tag_writer({});
    EXPECT_TRUE(boxes.boxes.empty());
    const QStringList outputs_tagged = tagged_files.filter("/out/");
    ASSERT_EQ(outputs_tagged.size(), 1);
    const QString temporary_name = QFileInfo(outputs_tagged[0]).fileName();
    EXPECT_TRUE(temporary_name.startsWith('.')) << temporary_name.toStdString();
    EXPECT_LT(temporary_name.size(), 80) << "the name does not grow with the output's";
    EXPECT_FALSE(run("exiftool", {"-s3", "-DerivedFromFilePath", path(png)}).isEmpty()) << "the output is marked";
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(png).fileName()});
    EXPECT_EQ(notices, QStringList{"ImageSaved"});
}
// What writes killed half way left in the photo folder and the output
// folder goes when the folder is listed and when the first output is saved
// into the other; another running process's temporaries stay.
TEST_F(KilledSaveLeftovers, LeftoversOfEndedRunsGoWhenTheirFoldersAreListedOrWrittenInto)
{
    const QString ended = ended_writer();
    struct leftover
    {
        QString name;
        bool removed;
    };
    const leftover leftovers[] = {
        {".veltrim-" + ended + "-3.tmp", true},
        {".car12.veltrim-" + ended + "-4.tmp.brush", true},
        {"out/.car12_vt_transparent_ba.veltrim-" + ended + "-5.tmp.png", true},
        {"out/.car12_vt_transparent_ba.veltrim-" + ended + "-6.tmp.png_exiftool_tmp", true},
        {"out/.veltrim-" + running_writer() + "-7.tmp", false},  // a process that runs may be writing it
        {"out/veltrim-" + ended + "-8.tmp", false},
    };
    for (const leftover& file : leftovers)
        write_file(file.name, QByteArray(4096, 'x'));

    vel::kept_photo_files(path(""));
    zev::wait_for_leftover_sweeps();
    for (const leftover& file : leftovers)
        if (!file.name.startsWith("out/"))
        {
            EXPECT_EQ(QFileInfo::exists(path(file.name)), !file.removed) << file.name.toStdString();
        }
    zev::message_box_recorder boxes;
    click_save_photo(*window);
    zev::wait_for_leftover_sweeps();
    EXPECT_TRUE(boxes.boxes.empty());
    for (const leftover& file : leftovers)
        EXPECT_EQ(QFileInfo::exists(path(file.name)), !file.removed) << file.name.toStdString();
}

// At start the output folder is looked through as the photo folder is when
// it is listed: what killed writes left there goes before any save, another
// running process's temporaries stay. The output folder is the stored one,
// or "output" beside the photo opened at start when the stored one is the
// photo's folder.
TEST_F(KilledSaveLeftovers, LeftoversInTheOutputFolderGoAtStart)
{
    const QString ended = ended_writer();
    struct row
    {
        const char* name;
        QString stored_folder;
        QString output_folder;
        bool opens_photo;
    };
    const row rows[] = {
        {"stored output folder", path("start-out"), path("start-out"), false},
        {"output beside the photo", path("shoot"), path("shoot/output"), true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        QDir().mkpath(r.output_folder);
        const QString photo = r.stored_folder + "/car7.png";
        if (r.opens_photo)
        {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            ASSERT_TRUE(picture.save(photo, "PNG"));
        }
        const QStringList leftovers = {".veltrim-" + ended + "-3.tmp",
                                       ".car7_vt_transparent_ba.veltrim-" + ended + "-5.tmp.png_exiftool_tmp"};
        const QString running = ".veltrim-" + running_writer() + "-7.tmp";  // a process that runs may be writing it
        for (const QString& name : leftovers + QStringList{running})
        {
            QFile file(r.output_folder + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        {
            const auto settings = store();
            settings->setValue("path_save", r.stored_folder + "/");
            settings->sync();
        }
        set_arguments(r.opens_photo ? QStringList{"veltrim", photo} : QStringList{"veltrim"});
        zev::message_box_recorder boxes;
        const auto started = make_window();
        zev::wait_for_leftover_sweeps();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].title.toStdString();
        for (const QString& name : leftovers)
            EXPECT_FALSE(QFileInfo::exists(r.output_folder + "/" + name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(r.output_folder + "/" + running));
    }
}
// The log lines written while it lives, each with the thread that wrote it.
class threaded_log
{
public:
    struct line
    {
        QString text;
        std::thread::id thread;
    };
    threaded_log() { previous = qInstallMessageHandler(&threaded_log::handle); }
    ~threaded_log() { qInstallMessageHandler(previous); }
    static std::vector<line> mentioning(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<line> found;
        for (const line& l : lines())
            if (l.text.contains(text))
                found.push_back(l);
        return found;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::vector<line>& lines()
    {
        static std::vector<line> instance;
        return instance;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back({text, std::this_thread::get_id()});
    }
    QtMessageHandler previous;
};

// A photo folder full of what killed writes left: listing it does not wait
// for the sweep, which runs beside the window and tells the number in one line.
TEST_F(KilledSaveLeftovers, ManyLeftoversOfAPhotoFolderGoBesideTheWindowInOneLine)
{
    const QString ended = ended_writer();
    QDir().mkpath(path("many"));
    constexpr int leftovers = 2000;
    for (int i = 0; i < leftovers; ++i)
        write_file(QStringLiteral("many/.veltrim-%1-%2.tmp").arg(ended).arg(i), "x");
    write_file("many/car.jpg", "not really");
    threaded_log log;
    vel::kept_photo_files(path("many"));
    zev::wait_for_leftover_sweeps();
    const auto lines = threaded_log::mentioning(path("many"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.contains(QStringLiteral("Removed %1 ").arg(leftovers))) << lines[0].text.toStdString();
    EXPECT_NE(lines[0].thread, std::this_thread::get_id()) << "not on the window's thread";
    EXPECT_EQ(QDir(path("many")).entryList(QDir::Files | QDir::Hidden), QStringList{"car.jpg"});
}
}  // namespace
