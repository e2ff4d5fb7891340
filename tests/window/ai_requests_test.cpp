// The window's side of the AI requests: its entry points, the control values
// it gives the requests, and the folder listing of the folder-wide run.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/window/application_config.h"
#include "tests/window/window_fixture.h"

namespace
{
using AiRequestsWindow = WindowTest;

TEST_F(AiRequestsWindow, EntryPointsRunDoneAndTheRunRestoresItsState)
{
    auto window = make_window();
    EXPECT_TRUE(window->pipeline.construction_finished);

    // No photo: done at once, nothing asked.
    int done = 0;
    window->calc_ai_mask([&] { ++done; }, true);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(window->pipeline.ai_mask_state, 0);

    // Without a current photo the folder run ends at once.
    window->calculate_all_in_folder();
    EXPECT_TRUE(window->pipeline.allow_auto_ai_mask);
    EXPECT_FALSE(window->pipeline.folder_run_active);
}

TEST_F(AiRequestsWindow, HdChoiceReadsTheConfigurationAndTheSetting)
{
    auto window = make_window();
    struct row
    {
        bool toggle_allowed;
        QVariant setting;  // invalid: not stored
        bool use_hd;
    };
    const row rows[] = {{false, QVariant(), true}, {true, false, false}, {true, true, true}, {false, false, false}};
    for (const row& r : rows)
    {
        window->config->allow_hd_mode_toggle = r.toggle_allowed;
        if (r.setting.isValid())
            window->settings.setValue("use_hd_mode_for_bgr_when_available", r.setting);
        else
            window->settings.remove("use_hd_mode_for_bgr_when_available");
        vel::pipeline_controls controls;
        window->refresh_controls(controls);
        EXPECT_EQ(controls.allow_hd_mode_toggle, r.toggle_allowed);
        EXPECT_EQ(controls.use_hd_mode, r.use_hd);
    }
    window->config->allow_hd_mode_toggle = false;
}

TEST_F(AiRequestsWindow, FolderListingHoldsTheReadablePhotosByName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"b.JPG", "a.png", ".hidden.tif", "a.png.brush", "notes.txt", "c.jpeg", "d.BRUSH"})
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("e.png"));
    ASSERT_TRUE(QFile::link(folder.filePath("a.png"), folder.filePath("link.png")));

    auto window = make_window();
    QStringList names;
    for (const QFileInfo& entry : window->folder_photos(folder.path()))
        names << entry.fileName();
    EXPECT_EQ(names, (QStringList{".hidden.tif", "a.png", "b.JPG", "c.jpeg"}));

    QFileInfoList list{QFileInfo("x/a.brush"), QFileInfo("x/b.Brush"), QFileInfo("x/c.png"), QFileInfo("x/brush")};
    MainWindow::drop_brush_files(list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].fileName(), "c.png");
    EXPECT_EQ(list[1].fileName(), "brush");
}

TEST_F(AiRequestsWindow, TheFolderRunSavesTheBrushAndLoadsEachPhoto)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.png", "b.png"})
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto window = make_window();
    calls.clear();
    window->pipeline.note_photo_loaded(folder.filePath("a.png"));
    window->dialog_saving->cancelled = true;
    window->calculate_all_in_folder();
    EXPECT_FALSE(window->dialog_saving->cancelled);
    EXPECT_EQ(calls, (QStringList{"save_brush", "load_photo " + folder.filePath("a.png"), "save_brush",
                                  "load_photo " + folder.filePath("b.png")}));
}
}  // namespace
