// A photo is the picture the window read and showed: when another picture
// comes to its path (written in place, renamed over it, even with the old
// modification time) or the photo is deleted under the window, its edits,
// outputs and buffered pixels stay that picture's, the file now there opens
// as a picture of its own, and Delete never removes what was never shown.
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QProcess>

#include "browsing_fixture.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/plane_fill.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/file_bytes.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
// The fingerprint tag of each file as ExifTool itself reads it ("-" for a
// file without one), in one run.
QStringList fingerprints_of(const QStringList& files)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-T"), QStringLiteral("-DerivedFromDocumentID")} + files);
    exiftool.waitForFinished(30000);
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
}

QString shown_fingerprint_tag_of(const QString& file)
{
    return fingerprints_of({file}).value(0);
}

bool has_box(const zev::message_box_recorder& boxes, const QString& title)
{
    for (const auto& box : boxes.boxes)
        if (box.title == title)
            return true;
    return false;
}

std::string shown_titles(const zev::message_box_recorder& boxes)
{
    QStringList all;
    for (const auto& box : boxes.boxes)
        all << box.title;
    return all.join(QStringLiteral(" | ")).toStdString();
}

// Sets a file's modification time (and access time) back to the given one,
// to the nanosecond: what a copy that keeps times does.
void set_modified(const QString& path, const struct timespec& when)
{
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct timespec modified_of(const QString& path)
{
    struct stat status;
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
}

class ShownPicture : public BrowsingTest
{
protected:
    // The ways another picture comes to a photo's path, each keeping the
    // photo's size and modification time (the pictures are of one size).
    struct replacement
    {
        const char* name;
        std::function<void(ShownPicture&, const QString& path, QColor colour)> put;
    };
    static std::vector<replacement> replacements()
    {
        return {
            {"written in place, its time set back",
             [](ShownPicture& test, const QString& path, QColor colour) {
                 const struct timespec before = modified_of(path);
                 const QString staged = test.write_photo("staged.png", QSize(40, 30), colour);
                 const QByteArray bytes = contents_of(staged);
                 QFile::remove(staged);
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
                 ASSERT_EQ(file.write(bytes), bytes.size());
                 file.close();
                 set_modified(path, before);
             }},
            {"renamed over it, its time set back",
             [](ShownPicture& test, const QString& path, QColor colour) {
                 const struct timespec before = modified_of(path);
                 const QString staged = test.write_photo("staged.png", QSize(40, 30), colour);
                 set_modified(staged, before);
                 ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()), 0);
             }},
        };
    }
};

// A photo with its AI mask is replaced by another picture while open; a
// stroke, a save, a step away and back, Ctrl+S: the side file holds the
// stroke and the mask with the first picture's fingerprint, the output saved
// meanwhile is marked as the first picture's, the user is told, and the
// picture now there opens as a new one (its side file asked about).
TEST_F(ShownPicture, EditsOfAPhotoReplacedWhileOpenStayThePictureShowns)
{
    MainWindow& w = window();
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    for (const replacement& r : replacements())
    {
        SCOPED_TRACE(r.name);
        folder = std::make_unique<QTemporaryDir>();
        vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
        const QString p1 = write_photo("p1.png", QSize(40, 30), QColor(200, 50, 50));
        const QString p2 = write_photo("p2.png", QSize(40, 30), QColor(50, 50, 200));
        const QString side_file = folder->path() + QStringLiteral("/p1.brush");
        const QString output = folder->path() + QStringLiteral("/out/p1_vt_transparent_background.png");
        const QString picture_a = vel::picture_fingerprint(p1);

        vel::rooms(w).browser.load_photo(p1, vel::photo_load::update_images | vel::photo_load::with_brush);
        vel::plane ai_mask = vel::filled_plane(40, 30, 0);
        ai_mask.impl.data[5][5] = 255;
        vel::rooms(w).pipeline.document.read_ai_mask(std::move(ai_mask));
        test_support::paint_brush_pixel(vel::rooms(w).pipeline);
        ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        ASSERT_EQ(shown_fingerprint_tag_of(side_file), picture_a);

        r.put(*this, p1, QColor(30, 200, 40));
        const QString picture_b = vel::picture_fingerprint(p1);
        ASSERT_NE(picture_b, picture_a);

        // A stroke and Ctrl+S on the picture shown.
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        {
            zev::message_box_recorder boxes({QMessageBox::Ok});
            ASSERT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S)), 1);
            EXPECT_TRUE(has_box(boxes, "Photo changed on disk")) << shown_titles(boxes);
        }
        EXPECT_EQ(fingerprints_of({output, side_file}), QStringList({picture_a, picture_a}))
            << "the output and the side file are the shown picture's";

        // Away and back: the picture now there is another one.
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[1][1] = 240; });
        {
            zev::message_box_recorder boxes({QMessageBox::No});
            click_next_photo(w);
            ASSERT_EQ(vel::rooms(w).editing.photo_path(), p2);
            EXPECT_EQ(shown_fingerprint_tag_of(side_file), picture_a);
            click_previous_photo(w);
            ASSERT_EQ(vel::rooms(w).editing.photo_path(), p1);
            EXPECT_TRUE(has_box(boxes, "Use the side file?")) << shown_titles(boxes);
        }
        EXPECT_EQ(vel::rooms(w).editing.loaded_photo_identity().fingerprint, picture_b);
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 127) << "not the first picture's stroke";
        EXPECT_FALSE(vel::holds_varying_values(vel::rooms(w).pipeline.document.ai_mask()))
            << "not the first picture's mask";

        // Its own output replaces the first picture's only when asked.
        {
            zev::message_box_recorder boxes({QMessageBox::Yes});
            ASSERT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S)), 1);
            ASSERT_FALSE(boxes.boxes.empty());
            EXPECT_EQ(boxes.boxes[0].title, QString("Replace file?"));
            EXPECT_FALSE(has_box(boxes, "Photo changed on disk")) << shown_titles(boxes);
        }
        EXPECT_EQ(fingerprints_of({output, side_file}), QStringList({picture_b, picture_a}))
            << "its own output; the side file left unused stays";
    }
}

// A write takes the edits' counts when it sets out: a stroke made while it
// tells that the photo changed on disk is no edit it set out to keep, and
// stays unsaved once it has written.
TEST_F(ShownPicture, AStrokeMadeWhileTheWriteTellsOfTheReplacedPhotoStaysUnsaved)
{
    MainWindow& w = window();
    const QString p1 = write_photo("p1.png", QSize(40, 30), QColor(200, 50, 50));
    vel::rooms(w).browser.load_photo(p1, vel::photo_load::update_images | vel::photo_load::with_brush);
    test_support::paint_brush_pixel(vel::rooms(w).pipeline);
    replacements().back().put(*this, p1, QColor(30, 200, 40));

    QStringList told;
    const zev::message_box::responder previous = zev::message_box::set_responder([&](zev::message_box& box) {
        told << box.windowTitle();
        test_support::paint_brush(vel::rooms(w).pipeline, [](vel::plane& brush) { brush.impl.data[2][2] = 250; });
        return int(QMessageBox::Ok);
    });
    const bool written = static_cast<bool>(vel::rooms(w).side_files.save_brush(QString(), true));
    zev::message_box::set_responder(previous);
    ASSERT_TRUE(written);
    ASSERT_EQ(told, QStringList({"Photo changed on disk"}));
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "the stroke made during the write stays unsaved";
}

// Delete removes the photo only when the bytes at its path are the picture
// shown; a photo only touched since (same bytes) is still deleted.
TEST_F(ShownPicture, DeleteRemovesOnlyThePictureShown)
{
    MainWindow& w = window();
    std::vector<replacement> rows = replacements();
    rows.push_back({"touched only, the same bytes", [](ShownPicture&, const QString& path, QColor) {
                        QFile file(path);
                        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                                     QFileDevice::FileModificationTime));
                    }});
    for (const replacement& r : rows)
    {
        SCOPED_TRACE(r.name);
        folder = std::make_unique<QTemporaryDir>();
        vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
        const QString p1 = write_photo("p1.png", QSize(40, 30), QColor(200, 50, 50));
        write_photo("p2.png", QSize(40, 30), QColor(50, 50, 200));
        vel::rooms(w).browser.load_photo(p1, vel::photo_load::update_images | vel::photo_load::with_brush);
        r.put(*this, p1, QColor(30, 200, 40));
        const bool same_bytes = QString(r.name).startsWith("touched");
        const QByteArray there = contents_of(p1);

        zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::Ok});
        w.slot_remove_single();
        if (same_bytes)
        {
            EXPECT_FALSE(QFileInfo::exists(p1));
            EXPECT_FALSE(has_box(boxes, "Not deleted")) << shown_titles(boxes);
            continue;
        }
        EXPECT_EQ(contents_of(p1), there) << "the picture never shown stays";
        ASSERT_TRUE(has_box(boxes, "Not deleted")) << shown_titles(boxes);
        EXPECT_TRUE(boxes.boxes.back().text.contains("changed on disk")) << boxes.boxes.back().text.toStdString();
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), p1) << "nothing happened";
    }
}

// A photo with its edits saved, deleted under the window, then a new
// picture of the same name and size: the side file is the deleted
// picture's, so the new one is asked about, never given its edits silently.
TEST_F(ShownPicture, APictureLaterUnderADeletedPhotosNameIsAskedAbout)
{
    MainWindow& w = window();
    const QString p1 = write_photo("p1.png", QSize(40, 30), QColor(200, 50, 50));
    const QString p2 = write_photo("p2.png", QSize(40, 30), QColor(50, 50, 200));
    const QString side_file = folder->path() + QStringLiteral("/p1.brush");
    const QString picture_a = vel::picture_fingerprint(p1);
    vel::rooms(w).browser.load_photo(p1, vel::photo_load::update_images | vel::photo_load::with_brush);
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    // Deleted while shown: its side file stays, and leaving it writes none
    // where it was.
    ASSERT_TRUE(QFile::remove(p1));
    click_next_photo(w);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), p2);
    EXPECT_EQ(shown_fingerprint_tag_of(side_file), picture_a);

    write_photo("p1.png", QSize(40, 30), QColor(30, 200, 40));
    zev::message_box_recorder boxes({QMessageBox::No});
    vel::rooms(w).browser.load_photo(p1, vel::photo_load::update_images | vel::photo_load::with_brush);
    EXPECT_TRUE(has_box(boxes, "Use the side file?")) << shown_titles(boxes);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 127);
}

// The side file of the picture now at the photo's path, while the window
// shows an earlier picture of that name: it is not written over unasked, and
// the reason given names it as another picture's, never as this one's.
TEST_F(ShownPicture, ASideFileOfThePictureNowThereIsToldAsAnotherPictures)
{
    MainWindow& w = window();
    const QString p1 = write_photo("p1.png", QSize(40, 30), QColor(30, 200, 40));
    write_photo("p2.png", QSize(40, 30), QColor(50, 50, 200));
    const QString side_file = folder->path() + QStringLiteral("/p1.brush");
    const QByteArray picture_b = contents_of(p1);
    vel::rooms(w).browser.load_photo(p1, vel::photo_load::update_images | vel::photo_load::with_brush);
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));

    write_photo("p1.png", QSize(40, 30), QColor(200, 50, 50));
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        vel::rooms(w).browser.load_photo(p1, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_TRUE(has_box(boxes, "Use the side file?")) << shown_titles(boxes);
    }
    QFile back(p1);
    ASSERT_TRUE(back.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(back.write(picture_b), picture_b.size());
    back.close();
    const QByteArray kept = contents_of(side_file);

    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[1][1] = 240; });
    zev::message_box_recorder boxes({QMessageBox::No});
    const vel::side_file_write_outcome written = vel::rooms(w).side_files.save_brush(QString(), true);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.what, vel::side_file_write_outcome::kind::kept_by_user);
    EXPECT_EQ(contents_of(side_file), kept);
    EXPECT_TRUE(written.why.contains("another picture that had this photo's name")) << written.why.toStdString();
}

// With the buffer on, a photo replaced under its name with its modification
// time kept is read again, never served from the buffer; an unchanged one is
// served from it.
TEST_F(ShownPicture, TheBufferServesOnlyTheFileItWasReadFrom)
{
    MainWindow& w = window();
    for (const replacement& r : replacements())
    {
        SCOPED_TRACE(r.name);
        folder = std::make_unique<QTemporaryDir>();
        vel::rooms(w).images_buffer.byte_budget = 64 << 20;
        const QString p1 = write_photo("p1.png", QSize(40, 30), QColor(200, 50, 50));
        const QString p2 = write_photo("p2.png", QSize(40, 30), QColor(50, 50, 200));
        vel::rooms(w).browser.load_photo(p1, vel::photo_load::with_brush);
        vel::rooms(w).browser.load_photo(p2, vel::photo_load::with_brush);
        vel::rooms(w).browser.load_photo(p1, vel::photo_load::with_brush);
        ASSERT_EQ(int(vel::rooms(w).pipeline.image_input.impl.get(0, 0).green), 50) << "the first picture, from the buffer";
        vel::rooms(w).browser.load_photo(p2, vel::photo_load::with_brush);

        r.put(*this, p1, QColor(30, 200, 40));
        const QString picture_b = vel::picture_fingerprint(p1);
        vel::rooms(w).browser.load_photo(p1, vel::photo_load::with_brush);
        EXPECT_EQ(int(vel::rooms(w).pipeline.image_input.impl.get(0, 0).green), 200) << "the picture now there";
        EXPECT_EQ(vel::rooms(w).editing.loaded_photo_identity().fingerprint, picture_b);
        vel::rooms(w).images_buffer.byte_budget = 0;
    }
}

// A photo edited in place outside the parts its fingerprint samples looks
// unchanged to a check; the buffer still never serves the pixels read
// before under the file's new stamps.
TEST_F(ShownPicture, APhotoFoundUnchangedByItsSamplesIsReadAgainFromTheBuffer)
{
    MainWindow& w = window();
    vel::rooms(w).images_buffer.byte_budget = 64 << 20;
    QImage big(600, 600, QImage::Format_RGB32);
    big.fill(QColor(200, 50, 50));
    const QString p1 = folder->path() + QStringLiteral("/p1.bmp");
    ASSERT_TRUE(big.save(p1, "BMP"));
    const QString p2 = write_photo("p2.png", QSize(40, 30), QColor(50, 50, 200));
    vel::rooms(w).browser.load_photo(p1, vel::photo_load::with_brush);
    ASSERT_EQ(int(vel::rooms(w).pipeline.image_input.impl.get(300, 480).green), 50);

    // Rows far from the start, middle and end of the file turn black.
    QFile file(p1);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 1000000);
    ASSERT_TRUE(file.seek(200000));
    ASSERT_EQ(file.write(QByteArray(100000, '\0')), 100000);
    file.close();
    ASSERT_EQ(vel::rooms(w).photo_file.shown_photo_on_disk(), vel::shown_photo::shown_photo_state::same) << "its samples are unchanged";

    vel::rooms(w).browser.load_photo(p2, vel::photo_load::with_brush);
    vel::rooms(w).browser.load_photo(p1, vel::photo_load::with_brush);
    EXPECT_EQ(int(vel::rooms(w).pipeline.image_input.impl.get(300, 480).green), 0)
        << "the file as it is now, not the buffered pixels";
    vel::rooms(w).images_buffer.byte_budget = 0;
}
}  // namespace
