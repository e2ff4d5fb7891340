// A slow write of an output (a large PNG at the strongest compression takes
// seconds) shows a box that says which file is written and which formats
// the save has written, never the decoding box nor a drive that did not
// answer; its Cancel stops that save, which is then told as cancelled: the
// formats written before stay, the one written and those after it stay as
// they were. A folder run goes on with its other photos. The slowness is put
// into the writing thread.
#include <atomic>
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "document_fixture.h"
#include "src/document/output_writing.h"
#include "src/pipeline/editing_state.h"
#include "tests/support/window_rooms.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"

namespace
{
class SlowOutputWrite : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        display_before = zev::decoder::set_wait_display(zev::decoder_wait_box::make);
    }
    void TearDown() override
    {
        vel::set_output_stage_hook(nullptr);
        // A write left to end on its own has ended before the folder goes.
        wire::wait_for([this] { return slow_writes_running == 0; });
        zev::decoder::set_wait_display(display_before);
        window.reset();
        DocumentTest::TearDown();
    }
    void set(const char* key, const QVariant& value)
    {
        vel::rooms(*window).settings.settings.setValue(QLatin1String(key), value);
    }
    // Writes of files whose name holds slow take seconds.
    void slow_down(const QString& slow)
    {
        vel::set_output_stage_hook([this, slow](const QString& file) {
            if (!file.contains(slow))
                return;
            ++slow_writes_running;
            std::this_thread::sleep_for(std::chrono::milliseconds(4000));
            --slow_writes_running;
        });
    }
    // The hidden temporaries a write left in the folder.
    QStringList temporaries_in(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
    }
    static std::string told(const zev::message_box_recorder& boxes)
    {
        QStringList all;
        for (const auto& box : boxes.boxes)
            all << box.title + ": " + box.text;
        return all.join(" | ").toStdString();
    }

    std::unique_ptr<MainWindow> window;
    zev::decoder::wait_display_maker display_before;
    std::atomic<int> slow_writes_running{0};
};

// A save of three formats, the second slow, cancelled in its box: the box
// says what is written and what the save wrote; the save says it was
// cancelled and which formats it wrote; the new PNG stays, the TIFF and the
// JPEG of the save before stay as they were.
TEST_F(SlowOutputWrite, CancelInTheWriteBoxStopsTheSaveAndKeepsTheFormatsWrittenBefore)
{
    window = make_window();
    place_photo_to_save(*window, "car12.jpg");
    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    set("settings_format_tiff", true);
    set("settings_format_jpeg", true);
    set("settings_format_png_compression", 1);
    window->update_output_file_name();
    const QStringList files = {path("out/car12_vt_transparent_background.png"),
                               path("out/car12_vt_transparent_background.tif"), path("out/car12_vt.jpg")};
    ASSERT_TRUE(vel::rooms(*window).outputs.save(QString()));
    std::vector<QByteArray> before;
    for (const QString& file : files)
        before.push_back(file_bytes(file));

    // This save's PNG differs from the one before.
    set("settings_format_png_compression", 9);
    slow_down(".tif");
    notices.clear();
    zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok});
    EXPECT_FALSE(vel::rooms(*window).outputs.save(QString()));
    ASSERT_EQ(boxes.boxes.size(), 2u) << told(boxes);
    EXPECT_EQ(boxes.boxes[0].title, QString("Saving"));
    EXPECT_TRUE(boxes.boxes[0].text.contains("Writing \"car12_vt_transparent_background.tif\".")) << told(boxes);
    EXPECT_TRUE(boxes.boxes[0].text.contains("Written: car12_vt_transparent_background.png.")) << told(boxes);
    EXPECT_TRUE(boxes.boxes[0].text.contains(
        "Cancel leaves unwritten: car12_vt_transparent_background.tif, car12_vt.jpg."))
        << told(boxes);
    EXPECT_FALSE(boxes.boxes[0].text.contains("Decoding")) << told(boxes);
    EXPECT_EQ(boxes.boxes[1].title, QString("Saving cancelled"));
    EXPECT_TRUE(boxes.boxes[1].text.contains("cancelled")) << told(boxes);
    EXPECT_TRUE(boxes.boxes[1].text.contains("Written: car12_vt_transparent_background.png.")) << told(boxes);
    EXPECT_TRUE(
        boxes.boxes[1].text.contains("Not written: car12_vt_transparent_background.tif, car12_vt.jpg."))
        << told(boxes);
    EXPECT_FALSE(boxes.boxes[1].text.contains("did not answer")) << told(boxes);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();

    // Once the cancelled write has ended, no temporary of it is there.
    ASSERT_TRUE(wire::wait_for([this] { return slow_writes_running == 0; }));
    ASSERT_TRUE(wire::wait_for([this] { return temporaries_in(path("out")).isEmpty(); }))
        << temporaries_in(path("out")).join(", ").toStdString();
    EXPECT_NE(file_bytes(files[0]), before[0]) << "the PNG written before the Cancel stays";
    EXPECT_TRUE(run("pngcheck", {files[0]}).startsWith("OK"));
    EXPECT_EQ(file_bytes(files[1]), before[1]) << "the TIFF cancelled stays as it was";
    EXPECT_EQ(file_bytes(files[2]), before[2]) << "the JPEG after it stays as it was";
}

// A folder run whose first photo's write is slow and cancelled in its box:
// that photo is not saved, told as cancelled, the drive is not blamed, and
// the run saves the other photos into the same folder.
TEST_F(SlowOutputWrite, ACancelledWriteInAFolderRunLeavesTheOtherPhotosSaved)
{
    window = make_window();
    vel::rooms(*window).editing.set_output_folder(path("out") + "/");
    vel::rooms(*window).ai.mask_request = [] {};
    for (const QString name : {"a.jpg", "b.jpg", "c.jpg"})
    {
        QImage photo(QSize(8, 6), QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        ASSERT_TRUE(photo.save(path(name), "JPG"));
    }
    const auto show_photo = [this](const QString& name) {
        place_photo(*window, name);
        vel::rooms(*window).pipeline.image_mask_rotated = vel::plane(40, 30);
        vel::rooms(*window).pipeline.image_mask_rotated.values.fill(zev::pixel_w{{255}});
        vel::rooms(*window).pipeline.document.fit_crop(QRectF(0, 0, 40, 30));
    };
    vel::window_rooms::call_observer = [show_photo](const QString& call) {
        if (call.startsWith("load_photo "))
            show_photo(QFileInfo(call.mid(11)).fileName());
    };
    show_photo("a.jpg");
    slow_down("/a_vt");
    zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok});
    window->slot_save_folder();
    ASSERT_TRUE(wire::wait_for([this] { return !vel::rooms(*window).remote.is_busy_saving(); }));
    vel::window_rooms::call_observer = nullptr;

    ASSERT_EQ(boxes.boxes.size(), 2u) << told(boxes);
    EXPECT_EQ(boxes.boxes[0].title, QString("Saving"));
    EXPECT_TRUE(boxes.boxes[0].text.contains("Writing \"a_vt_transparent_background.png\".")) << told(boxes);
    const QString summary = boxes.boxes[1].text;
    EXPECT_TRUE(summary.contains("- " + path("out/a_vt_transparent_background.png") + ": not saved, cancelled"))
        << summary.toStdString();
    EXPECT_FALSE(summary.contains("did not answer")) << summary.toStdString();
    for (const char* saved : {"out/b_vt_transparent_background.png", "out/c_vt_transparent_background.png"})
        EXPECT_TRUE(QFileInfo::exists(path(saved))) << saved << ": " << summary.toStdString();
    ASSERT_TRUE(wire::wait_for([this] { return slow_writes_running == 0; }));
    ASSERT_TRUE(wire::wait_for([this] { return temporaries_in(path("out")).isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(path("out/a_vt_transparent_background.png")));
}
}  // namespace
