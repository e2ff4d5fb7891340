// The background and the lookup table the window opens again at start: a
// path is remembered only once its file was read; at start a remembered file
// that cannot be read is forgotten, and one whose read never ended last time
// (the program crashed or was ended while reading it) is not read again.
#include <functional>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "src/document/load_marker.h"
#include "src/window/main_window.h"
#include "tests/document/wait_clock.h"
#include "tests/window/window_fixture.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"

namespace
{
class RememberedFiles : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        clear_pending_quit();
        vel::set_document_wait_clock(ticking_wait_clock());
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(QColor(20, 140, 60));
        ASSERT_TRUE(image.save(good_background, "PNG"));
        write(good_lut, cube_text());
        write(broken_background, "not a picture");
        write(broken_lut, "LUT_3D_SIZE 2\n0 0 0\n");
    }
    void TearDown() override
    {
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray cube_text()
    {
        QByteArray text = "LUT_3D_SIZE 2\n";
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r)
                    text += QByteArray::number(1 - r) + ' ' + QByteArray::number(1 - g) + ' ' +
                            QByteArray::number(1 - b) + '\n';
        return text;
    }
    static QString stored(const char* key) { return store()->value(QLatin1String(key)).toString(); }

    QTemporaryDir files;
    const QString good_background = files.filePath("hall.png");
    const QString broken_background = files.filePath("broken.png");
    const QString good_lut = files.filePath("look.cube");
    const QString broken_lut = files.filePath("broken.cube");
};

// Opening through the window's dialogs: a file that cannot be read leaves the
// remembered one as it was.
TEST_F(RememberedFiles, APathIsRememberedOnlyOnceItsFileWasRead)
{
    const auto window = make_window();
    struct kind
    {
        const char* key;
        std::function<void()> open;
        QString good;
        QString broken;
    };
    const kind kinds[] = {
        {"settings_file_last_background", [&] { window->open_background(); }, good_background, broken_background},
        {"path_lut", [&] { window->open_lut(); }, good_lut, broken_lut},
    };
    for (const kind& k : kinds)
    {
        SCOPED_TRACE(k.key);
        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok});
        {
            zev::dialog_recorder dialogs({{{k.good}}});
            k.open();
        }
        ASSERT_EQ(stored(k.key), k.good);
        {
            zev::dialog_recorder dialogs({{{k.broken}}});
            k.open();
        }
        EXPECT_EQ(boxes.boxes.size(), 1u) << "the reader's error";
        EXPECT_EQ(stored(k.key), k.good);
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::background_load_marker).isEmpty());
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::lut_load_marker).isEmpty());
    }
}

struct start_case
{
    const char* name;
    bool broken_files;
    bool unfinished_last_time;
    bool opened;
};

TEST_F(RememberedFiles, AtStartAFileThatFailsOrNeverFinishedReadingIsForgotten)
{
    const start_case cases[] = {
        {"readable", false, false, true},
        {"unreadable", true, false, false},
        {"read unfinished last time", false, true, false},
    };
    for (const start_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString background = c.broken_files ? broken_background : good_background;
        const QString lut = c.broken_files ? broken_lut : good_lut;
        {
            const auto settings = store();
            settings->clear();
            settings->setValue("settings_file_last_background", background);
            settings->setValue("path_lut", lut);
            settings->setValue("background_type", 3);
            if (c.unfinished_last_time)
            {
                settings->setValue(vel::background_load_marker, background);
                settings->setValue(vel::lut_load_marker, lut);
            }
        }
        wire::message_capture capture;
        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok});
        auto window = make_window();
        QCoreApplication::processEvents();

        EXPECT_EQ(window->background_size() == QSize(60, 40), c.opened);
        EXPECT_EQ(window->lut_path_text() == lut, c.opened);
        EXPECT_EQ(stored("settings_file_last_background"), c.opened ? background : QString());
        EXPECT_EQ(stored("path_lut"), c.opened ? lut : QString());
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::background_load_marker).isEmpty());
        EXPECT_TRUE(vel::unfinished_load(*store(), vel::lut_load_marker).isEmpty());
        if (c.broken_files)
        {
            EXPECT_TRUE(capture.contains("The remembered file \"" + background + "\" could not be opened"));
            EXPECT_TRUE(capture.contains("The remembered file \"" + lut + "\" could not be opened"));
        }
        if (c.unfinished_last_time)
        {
            EXPECT_TRUE(capture.contains("The background \"" + background + "\" is not opened again"));
            EXPECT_TRUE(capture.contains("The lookup table \"" + lut + "\" is not opened again"));
            ASSERT_EQ(boxes.boxes.size(), 2u);
            EXPECT_EQ(boxes.boxes[0].title, "Not opened again: hall.png");
            EXPECT_EQ(boxes.boxes[1].title, "Not opened again: look.cube");
        }
        window.reset();

        // The next start reads nothing it forgot, and asks nothing.
        zev::message_box_recorder later;
        window = make_window();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->background_size() == QSize(60, 40), c.opened);
        EXPECT_TRUE(later.boxes.empty());
        window.reset();
    }
}
}  // namespace
