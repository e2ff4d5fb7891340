#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>

#include "document_fixture.h"
#include "src/dialogs/vel_dialog_saving.h"
#include "toolkit/files/image_save.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"

namespace
{
class FolderSaving : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        window = make_window();
        window->path_save = path("out") + "/";
        window->action_done_sender = [this](const QString& name) {
            notices << name + " " + QFileInfo(window->photo_path_text()).fileName();
        };
        window->ai_mask_request = [this] { ai_requests << QFileInfo(window->photo_path_text()).fileName(); };
        for (const QString& name : {"a.jpg", "b.jpg", "c.jpg"})
            write_photo(name);
        // Stepping places the photo; the loaders are not part of this.
        MainWindow::call_observer = [this](const QString& call) {
            calls << call;
            if (call.startsWith("load_photo "))
                show_photo(QFileInfo(call.mid(11)).fileName());
        };
        show_photo("b.jpg");
    }
    void TearDown() override
    {
        window.reset();
        DocumentTest::TearDown();
    }
    void write_photo(const QString& name)
    {
        QImage photo(8, 6, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        ASSERT_TRUE(photo.save(path(name), "JPG"));
    }
    void show_photo(const QString& name)
    {
        place_photo(*window, name);
        window->image_mask_rotated = vel::plane(40, 30);
        window->image_mask_rotated.fill(zev::pixel_w{{255}});
        window->crop_rect = QRectF(0, 0, 40, 30);
        if (on_show)
            on_show(name);
    }
    // Runs the queued calls of the run until it has ended.
    void run_folder()
    {
        window->slot_save_folder();
        for (int round = 0; round < 10000 && window->is_busy_saving(); ++round)
            QCoreApplication::processEvents();
        ASSERT_FALSE(window->is_busy_saving());
    }

    std::unique_ptr<MainWindow> window;
    QStringList notices;
    QStringList ai_requests;
    std::function<void(const QString&)> on_show;
};

TEST_F(FolderSaving, SavesFromTheCurrentPhotoRoundTheFolderAndPassesOverNewFiles)
{
    on_show = [this](const QString& name) {
        if (name == "c.jpg")
            write_photo("d.jpg");
    };
    run_folder();
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg", "ImageSaved c.jpg", "ImageSaved a.jpg"}));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files, QDir::Name),
              QStringList({"a_vt_transparent_background.png", "b_vt_transparent_background.png",
                           "c_vt_transparent_background.png"}));
    EXPECT_EQ(window->dialog_saving->progress_bar->value(), 3);
    EXPECT_EQ(window->dialog_saving->progress_bar->maximum(), 3);
    EXPECT_EQ(window->photo_path_text(), path("b.jpg")) << "the start photo is current again";
    EXPECT_FALSE(window->dialog_saving->isVisible());
    EXPECT_TRUE(window->folder_run_start.isEmpty());
    // Each photo's side file was written on the way.
    for (const char* side_file : {"a.brush", "b.brush", "c.brush"})
        EXPECT_TRUE(QFileInfo::exists(path(side_file))) << side_file;
}

TEST_F(FolderSaving, CancelInTheSecondPhotoEndsTheRunWithoutTheThird)
{
    zev::set_tag_writer([this](const QString& file, const exif_tag_map&) {
        if (file.contains("c_vt"))
        {
            window->dialog_saving->cancelled = true;
            window->dialog_saving->hide();
        }
        return true;
    });
    run_folder();
    zev::set_tag_writer({});
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(path("out/a_vt_transparent_background.png")));
    EXPECT_TRUE(QFileInfo::exists(path("a.brush"))) << "the third photo's side file is still saved";
    EXPECT_EQ(ai_requests, QStringList({"b.jpg", "c.jpg", "a.jpg"})) << "its AI mask too";
    EXPECT_TRUE(window->folder_run_start.isEmpty());
}

TEST_F(FolderSaving, ListedPhotosRemovedDuringTheRunEndItAfterOneRound)
{
    // While b is saved the other listed photos go; a newcomer is not listed.
    zev::set_tag_writer([this](const QString& file, const exif_tag_map&) {
        if (!file.contains("b_vt"))
            return true;
        QFile::remove(path("a.jpg"));
        QFile::remove(path("c.jpg"));
        write_photo("e.jpg");
        return true;
    });
    run_folder();
    zev::set_tag_writer({});
    EXPECT_EQ(notices, QStringList({"ImageSaved b.jpg"}));
    EXPECT_EQ(window->photo_path_text(), path("b.jpg"));
}
TEST_F(FolderSaving, BorderTooBigStopsBeforeAnything)
{
    ASSERT_NE(window->rb_output_size, nullptr);
    window->rb_output_size->setChecked(true);
    window->le_output_size_x->setText("100");
    window->le_output_size_y->setText("200");
    window->le_output_size_border->setText("50");
    zev::message_box_recorder boxes({QMessageBox::Ok});
    window->slot_save_folder();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Error"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("The border is too big for the image size."));
    EXPECT_FALSE(window->is_busy_saving());
    EXPECT_FALSE(window->dialog_saving->isVisible());
    EXPECT_FALSE(QDir(path("out")).exists());

    // The same check before a single save; one pixel less border passes.
    window->save_single(false);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    window->le_output_size_border->setText("49");
    window->save_single(false);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(notices, QStringList{"ImageSaved b.jpg"});
}

}  // namespace
