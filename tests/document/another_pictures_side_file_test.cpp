// The side file at a photo's side-file path that was written for another
// picture of that name: the checked reader looks at it before anybody is
// asked, a readable one is offered ("Use it" / "Leave it"), and one left
// unused stays as it is, with a log that says so.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "browsing_fixture.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
// Overwrites count bytes at offset with their complement.
void spoil_bytes(const QString& path, qint64 offset, int count)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    QByteArray bytes = file.read(count);
    for (char& byte : bytes)
        byte = static_cast<char>(~byte);
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), count);
}

class AnotherPicturesSideFile : public BrowsingTest
{
protected:
    // a.png with a stroke in its side file, then another picture put in its
    // place (of the given size): the side file is the earlier picture's.
    void side_file_of_an_earlier_picture(QSize later_size = QSize(40, 30))
    {
        MainWindow& w = window();
        a = write_photo("a.png");
        b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
        side_file = QDir(folder->path()).absoluteFilePath("a.brush");
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
        QFile::remove(a);
        a = write_photo("a.png", later_size, QColor(30, 60, 220));
    }

    QString a, b, side_file;
};

// A side file the checked reader refuses is refused unasked, whoever's
// fingerprint it carries: logged, a neutral brush, the file as it was.
TEST_F(AnotherPicturesSideFile, OneTheReaderRefusesIsRefusedWithoutAQuestion)
{
    struct row
    {
        const char* name;
        QSize later_size;    // of the picture now at a.png
        bool spoil_pixels;   // the side file's pixel data made undecodable
    };
    const row rows[] = {
        {"planes of another size", QSize(50, 30), false},
        {"pixel data that cannot be decoded", QSize(40, 30), true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        side_file_of_an_earlier_picture(r.later_size);
        if (r.spoil_pixels)
        {
            const QByteArray bytes = contents_of(side_file);
            const int data = bytes.indexOf("IDAT");
            ASSERT_GT(data, 0);
            spoil_bytes(side_file, data + 6, 8);
        }
        const QByteArray before = contents_of(side_file);
        MainWindow& w = window();
        wire::message_capture capture;
        zev::message_box_recorder boxes;
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        EXPECT_TRUE(capture.contains("'" + side_file + "' is not read:"))
            << capture.messages().join('\n').toStdString();
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
        ASSERT_EQ(vel::rooms(w).pipeline.document.brush().width(), static_cast<unsigned>(r.later_size.width()));
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 127) << "a neutral brush";
        EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed());
        // Leaving without edits writes nothing over it, and says why.
        click_next_photo(w);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
        EXPECT_EQ(contents_of(side_file), before);
        EXPECT_FALSE(capture.contains("changed on disk")) << capture.messages().join('\n').toStdString();
    }
}

// A readable side file of another picture is offered; "Leave it" starts the
// photo without it, and leaving the photo (a step, closing the window) says
// that the file was left unused, not that it changed on disk.
TEST_F(AnotherPicturesSideFile, OneLeftUnusedStaysAsItIsAndTheLogSaysSo)
{
    side_file_of_an_earlier_picture();
    const QByteArray before = contents_of(side_file);
    MainWindow& w = window();
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QString("Use the side file?"));
    }
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 127)
        << "started without the earlier picture's stroke";
    {
        wire::message_capture capture;
        zev::message_box_recorder boxes;
        click_next_photo(w);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
        EXPECT_FALSE(capture.contains("changed on disk")) << capture.messages().join('\n').toStdString();
        EXPECT_TRUE(capture.contains("'" + side_file + "' stays as it is"))
            << capture.messages().join('\n').toStdString();
    }
    EXPECT_EQ(contents_of(side_file), before);

    // Closing a window that left it: the same.
    auto own = make_window();
    own->show();
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        vel::rooms(*own).browser.load_photo(a, vel::photo_load::with_brush);
        ASSERT_EQ(boxes.boxes.size(), 1u);
    }
    {
        wire::message_capture capture;
        zev::message_box_recorder boxes;
        EXPECT_TRUE(own->close());
        own.reset();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        EXPECT_FALSE(capture.contains("changed on disk")) << capture.messages().join('\n').toStdString();
        EXPECT_TRUE(capture.contains("'" + side_file + "' stays as it is"))
            << capture.messages().join('\n').toStdString();
    }
    EXPECT_EQ(contents_of(side_file), before);

    // A stroke made after leaving it: the step asks whether to replace the
    // other picture's side file, not whether another window changed it.
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    }
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 40; });
    {
        // No keeps the file; the edits are not saved, so the step asks what
        // becomes of them, and a closed box stays at the photo.
        zev::message_box_recorder boxes({QMessageBox::No});
        click_next_photo(w);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].title, QString("Replace file?"));
        EXPECT_TRUE(boxes.boxes[0].text.contains("another picture")) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[1].title, "Not saved: " + side_file);
        EXPECT_TRUE(boxes.boxes[1].text.contains("is not written over")) << boxes.boxes[1].text.toStdString();
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a) << "the photo with unsaved edits stays open";
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_EQ(contents_of(side_file), before);
}
}  // namespace
