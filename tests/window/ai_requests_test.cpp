// The window's side of the AI requests: its entry points, the control values
// it gives the requests, and the folder listing of the folder-wide run.
#include <algorithm>
#include <csignal>
#include <future>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ml/direct_ml_service.h"
#include "ml/ml_service_interface.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/standin_service.h"
#include "tests/support/x11_child.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/message_box_responder.h"

#include "src/pipeline/editing_state.h"
#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/folder_listing.h"
#include "src/document/next_step_ready.h"
#include "src/document/run_memory.h"
#include "tests/support/process_memory.h"
#include "tests/support/sanitizer_time.h"
#include "tests/support/real_edits.h"
#include "toolkit/core/scope.h"
#include "toolkit/image/block_pool.h"
#include "src/window/application_config.h"
#include "src/window/window_environment.h"
#include "src/views/zev_graphics_view.h"
#include "tests/window/window_fixture.h"
#include "toolkit/ipc/channel_format.h"
#include "wire_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
class AiRequestsWindow : public WindowTest
{
protected:
    // A window on a stand-in of the test's own, pointed at it by the
    // configuration it reads while it is made, once its front is connected;
    // null, with the failure recorded, when one of them did not come.
    std::unique_ptr<MainWindow> make_window_on_standin(const QStringList& standin_arguments = {})
    {
        standin = std::make_unique<test_support::standin_process>(QStringList{"CarSegNet", "CarShadowGenNet"},
                                                                   standin_arguments);
        if (!standin->started())
        {
            ADD_FAILURE() << "the stand-in service did not start";
            return nullptr;
        }
        auto window = make_window_on_ports(standin->port("CarSegNet"), standin->port("CarShadowGenNet"));
        if (!window)
            ADD_FAILURE() << "the configuration could not be written";
        // Connected is not enough: a request needs each network's parameters,
        // which the service sends just after the connection is up.
        else if (!ml_test::wait_for([&] { return service_ready(*window); }))
        {
            ADD_FAILURE() << "the window's front did not reach the stand-in";
            window.reset();
        }
        return window;
    }
    std::unique_ptr<test_support::standin_process> standin;

    // The next window in remote mode, on a partner endpoint of its own, saving
    // at the photo's size; the endpoint, empty when none was free.
    QString remote_mode_saving_at_photo_size()
    {
        clear_pending_quit();
        const QString endpoint = wire::free_name_bound_later();
        vel::main_window_environment().remote_endpoint = endpoint;
        vel::main_window_environment().quit_application = [] {};
        set_arguments({"veltrim", "--enable-remote"});
        const auto settings = store();
        settings->setValue("rb_output_keep_motive", false);
        settings->setValue("rb_output_keep_size", true);
        return endpoint;
    }

private:
    static bool service_ready(MainWindow& window)
    {
        const auto* service = vel::rooms(window).ml.service();
        if (!service || !service->isAvailable())
            return false;
        const auto codes = service->supportedOrderCodes();
        return std::all_of(codes.begin(), codes.end(),
                           [service](auto code) { return service->isOrderCodeAvailable(code); });
    }
};

TEST_F(AiRequestsWindow, EntryPointsRunDoneAndTheRunRestoresItsState)
{
    auto window = make_window();
    EXPECT_TRUE(vel::rooms(*window).pipeline.construction_finished);

    // No photo: done at once, nothing asked.
    int done = 0;
    vel::rooms(*window).ai.calc_ai_mask([&] { ++done; }, true);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(vel::rooms(*window).pipeline.ai_mask_state, 0);

    // Without a current photo the folder run ends at once.
    vel::rooms(*window).ai.calculate_all_in_folder();
    EXPECT_TRUE(vel::rooms(*window).pipeline.allow_auto_ai_mask);
    EXPECT_FALSE(vel::rooms(*window).pipeline.folder_run_active);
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
        vel::rooms(*window).config->allow_hd_mode_toggle = r.toggle_allowed;
        if (r.setting.isValid())
            vel::rooms(*window).settings.settings.setValue("use_hd_mode_for_bgr_when_available", r.setting);
        else
            vel::rooms(*window).settings.settings.remove("use_hd_mode_for_bgr_when_available");
        vel::pipeline_controls controls;
        vel::rooms(*window).pipeline_host.add_window_controls(controls);
        EXPECT_EQ(controls.allow_hd_mode_toggle, r.toggle_allowed);
        EXPECT_EQ(controls.use_hd_mode, r.use_hd);
    }
    vel::rooms(*window).config->allow_hd_mode_toggle = false;
}

// A picture of a red object on a light background.
QImage picture_with_object()
{
    QImage image(240, 160, QImage::Format_ARGB32);
    image.fill(QColor(228, 232, 236));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 30, 25));
    painter.drawRoundedRect(QRect(60, 40, 120, 80), 16, 16);
    painter.end();
    return image;
}

// The same as a loaded photo.
vel::photo_image photo_with_object()
{
    vel::view_image pixels{zev::image_crossbreed(picture_with_object())};
    return pixels.to_freeimage();
}

TEST_F(AiRequestsWindow, CalculateMaskAsksTheServiceAndFillsTheProgressBar)
{
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);

    vel::rooms(*window).pipeline.image_input = photo_with_object();
    vel::rooms(*window).pipeline.image_input_rotated = vel::rooms(*window).pipeline.image_input;
    vel::rooms(*window).pipeline.rect_border = QRect(60, 40, 120, 80);
    vel::rooms(*window).pipeline.note_photo_loaded("/photos/car.png");
    zev::message_box_recorder boxes;
    widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_shadow_present);
    EXPECT_EQ(widgets_of(vel::rooms(*window).mask).progress_ai_mask().value(), 100);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).mask).b_calculate_mask().isEnabled());
    EXPECT_TRUE(widgets_of(vel::rooms(*window).mask).b_calculate_all_in_folder().isEnabled());
    EXPECT_EQ(vel::rooms(*window).pipeline.ai_mask_state, 0);
}

TEST_F(AiRequestsWindow, CalculateMaskPressedWhileAnAutomaticRequestWaitsLeavesTheButtonsUsable)
{
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);

    vel::rooms(*window).pipeline.image_input = photo_with_object();
    vel::rooms(*window).pipeline.image_input_rotated = vel::rooms(*window).pipeline.image_input;
    vel::rooms(*window).pipeline.rect_border = QRect(60, 40, 120, 80);
    vel::rooms(*window).pipeline.note_photo_loaded("/photos/car.png");
    zev::message_box_recorder boxes;
    // The press arrives while the automatic request waits for its answer.
    bool pressed_while_waiting = false;
    QTimer::singleShot(0, window.get(), [&] {
        pressed_while_waiting = vel::rooms(*window).pipeline.ai_mask_busy;
        widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();
    });
    vel::rooms(*window).ai.calc_ai_mask([] {}, false);
    ASSERT_TRUE(pressed_while_waiting);
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).mask).b_calculate_mask().isEnabled());
    EXPECT_TRUE(widgets_of(vel::rooms(*window).mask).b_calculate_all_in_folder().isEnabled());
}

// "Auto Calculate" on: a photo stepped to while the shadow of the previous
// one is being made gets its own mask.
TEST_F(AiRequestsWindow, APhotoSteppedToDuringTheShadowGetsItsAutomaticMask)
{
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage photo = picture_with_object();
    for (const char* name : {"a.png", "b.png"})
        ASSERT_TRUE(photo.save(folder.filePath(name)));
    zev::message_box_recorder boxes;
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
    vel::rooms(*window).browser.load_photo(folder.filePath("a.png"), vel::photo_load::update_images | vel::photo_load::with_brush);
    vel::rooms(*window).ai.calc_ai_mask([] {}, false);
    ASSERT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    // Only the shadow is missing: the next request is a shadow phase alone,
    // which sets the bar to 50 as it starts waiting.
    vel::rooms(*window).pipeline.document.read_ai_shadow(vel::plane(),
                                                         vel::rooms(*window).pipeline.document.ai_shadow_rotation());
    vel::rooms(*window).pipeline.ai_shadow_present = false;
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);

    bool in_request = false;
    bool stepped_during_request = false;
    QProgressBar& progress = widgets_of(vel::rooms(*window).mask).progress_ai_mask();
    QObject::connect(&progress, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value != 50 || stepped_during_request)
            return;
        QTimer::singleShot(0, window.get(), [&] {
            stepped_during_request = in_request;
            click_next_photo(*window);
        });
    });
    in_request = true;
    widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();
    in_request = false;

    ASSERT_TRUE(stepped_during_request);
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), folder.filePath("b.png"));
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present) << "the stepped-to photo got its mask";
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_shadow_present);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(widgets_of(vel::rooms(*window).mask).b_calculate_mask().isEnabled());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
}

// "Auto Calculate" on: the photo the window opens while it is built (the
// last run's, or one named on the command line) gets its mask once the
// window is shown and the service takes orders; nothing is asked before.
TEST_F(AiRequestsWindow, AutoCalculateAsksForTheMaskOfThePhotoOpenedAtStart)
{
    struct row
    {
        const char* name;
        bool named_on_command_line;
    };
    const row rows[] = {{"the last run's photo", false}, {"a photo named on the command line", true}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        standin = std::make_unique<test_support::standin_process>(QStringList{"CarSegNet", "CarShadowGenNet"});
        ASSERT_TRUE(standin->started());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString photo = folder.filePath("start.png");
        ASSERT_TRUE(picture_with_object().save(photo));
        {
            const auto settings = store();
            settings->clear();
            settings->setValue("auto_ai_mask", true);
            if (!r.named_on_command_line)
                settings->setValue("settings_file_last_photo", photo);
        }
        set_arguments(r.named_on_command_line ? QStringList{"veltrim", photo} : QStringList{"veltrim"});
        zev::message_box_recorder boxes;
        wire::message_capture capture;
        auto window = make_window_on_ports(standin->port("CarSegNet"), standin->port("CarShadowGenNet"));
        ASSERT_TRUE(window);
        ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo);
        ASSERT_TRUE(vel::rooms(*window).editing.edits().auto_ai_mask);
        EXPECT_FALSE(vel::rooms(*window).pipeline.ai_mask_present) << "nothing is asked before the window is shown";
        window->show();
        EXPECT_TRUE(ml_test::wait_for([&] { return vel::rooms(*window).pipeline.ai_mask_present; }))
            << capture.messages().join('\n').toStdString();
        EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), photo);
        EXPECT_FALSE(capture.contains("the window is not ready")) << capture.messages().join('\n').toStdString();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
        window.reset();
        standin.reset();
    }
}

TEST_F(AiRequestsWindow, TheSnapshotCarriesTheOutputSettings)
{
    auto window = make_window();
    vel::pipeline_controls controls = vel::rooms(*window).pipeline.build_controls();
    EXPECT_FALSE(controls.output.fill_transparent_with_white);
    EXPECT_TRUE(controls.output.append_background_name);
    vel::rooms(*window).settings.settings.setValue("fill_transparent_with_white", true);
    vel::rooms(*window).settings.settings.setValue("settings_append_background_name", false);
    controls = vel::rooms(*window).pipeline.build_controls();
    EXPECT_TRUE(controls.output.fill_transparent_with_white);
    EXPECT_FALSE(controls.output.append_background_name);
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
    for (const QFileInfo& entry : vel::rooms(*window).pipeline_host.folder_photos(folder.path()))
        names << entry.fileName();
    // Hidden names, links, folders and side files are not listed.
    EXPECT_EQ(names, (QStringList{"a.png", "b.JPG", "c.jpeg"}));

    QFileInfoList list{QFileInfo("x/a.brush"), QFileInfo("x/b.Brush"), QFileInfo("x/c.png"), QFileInfo("x/brush")};
    vel::drop_brush_files(list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].fileName(), "c.png");
    EXPECT_EQ(list[1].fileName(), "brush");
}

// The AI mask and shadow of a real photo, asked of the stand-in service,
// grow the resident peak by less than a folder run weighs them with.
TEST_F(AiRequestsWindow, TheAiRequestsOfARealPhotoStayWithinTheRunsEstimate)
{
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);
    vel::rooms(*window).images_buffer.byte_budget = 0;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QSize size(3000, 2000);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(210, 210, 210));
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(800, 500, 1400, 1000), QColor(180, 20, 30));
    }
    const QString path = folder.filePath("car.jpg");
    ASSERT_TRUE(picture.save(path, "JPEG", 90));
    picture = QImage();
    vel::rooms(*window).pipeline.allow_auto_ai_mask = false;
    vel::rooms(*window).browser.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
    // The memory this load readies for a next step is no AI request's: on a
    // loaded machine its second's wait ends during the requests' own.
    vel::next_step::drop();
    ASSERT_EQ(vel::rooms(*window).pipeline.image_input.width(), size.width());
    vel::rooms(*window).pipeline.allow_auto_ai_mask = true;

    zev::block_pool::release_cached();
    QCoreApplication::processEvents();
    if (!test_support::reset_own_resident_peak())
        GTEST_SKIP() << "this system does not reset the resident peak of a process";
    const long long before_kb = test_support::own_resident_peak_kb();
    vel::rooms(*window).pipeline.calc_ai_mask([] {}, true);
    const long long grown_kb = test_support::own_resident_peak_kb() - before_kb;
    ASSERT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    ASSERT_TRUE(vel::rooms(*window).pipeline.ai_shadow_present);
    const uint64_t pixels = uint64_t(size.width()) * size.height();
    RecordProperty("ai_bytes_per_pixel", QString::number(double(grown_kb) * 1024 / pixels, 'f', 2).toStdString());
    // The sanitized build's quarantine holds freed blocks beside them.
    EXPECT_LE(uint64_t(grown_kb) * 1024, pixels * vel::ai_bytes_per_pixel_after_load + test_support::sanitizer_held_bytes())
        << "the AI requests took " << double(grown_kb) * 1024 / pixels << " bytes a pixel";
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
    vel::rooms(*window).pipeline.note_photo_loaded(folder.filePath("a.png"));
    vel::rooms(*window).outputs.saving_dialog()->cancelled = true;
    vel::rooms(*window).ai.calculate_all_in_folder();
    EXPECT_FALSE(vel::rooms(*window).outputs.saving_dialog()->cancelled);
    EXPECT_EQ(calls, (QStringList{"save_brush", "load_photo " + folder.filePath("a.png"), "save_brush",
                                  "load_photo " + folder.filePath("b.png")}));
}
// The photo the run ends on is shown as a step shows it: fitted into the
// view, not at the zoom of a photo of another size before it (a large photo
// at a tiny one's zoom shows nothing of itself).
TEST_F(AiRequestsWindow, ThePhotoTheFolderRunEndsOnIsFittedAsAStepFitsIt)
{
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage tiny(64, 48, QImage::Format_RGB32);
    tiny.fill(QColor(240, 240, 240));
    QImage large(1600, 1200, QImage::Format_RGB32);
    large.fill(QColor(240, 240, 240));
    QPainter(&large).fillRect(600, 400, 400, 400, QColor(170, 30, 25));
    ASSERT_TRUE(tiny.save(folder.filePath("a.png")));
    ASSERT_TRUE(large.save(folder.filePath("b.png")));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    zev::message_box_recorder boxes;
    vel::rooms(*window).browser.load_photo(folder.filePath("a.png"), vel::photo_load::update_images | vel::photo_load::with_brush);
    auto& fit = widgets_of(vel::rooms(*window).navigation).b_zoom_fit();
    const auto zoom = [&window] { return vel::rooms(*window).viewing.main_view()->transform().m11(); };
    fit.click();
    const double tiny_zoom = zoom();

    widgets_of(vel::rooms(*window).mask).b_calculate_all_in_folder().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(*window).pipeline.folder_run_active; }, 20000));
    ASSERT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), folder.filePath("b.png"));
    QCoreApplication::processEvents();
    const double shown = zoom();
    fit.click();
    EXPECT_NEAR(shown, zoom(), zoom() * 1e-3) << "the last photo is shown at the zoom of the one before, "
                                              << tiny_zoom;
    EXPECT_GT(tiny_zoom, zoom() * 5);
}

// Photos saved on the way of the run (automatic saving of each photo as it
// is loaded) leave out the files of the output folder that are not theirs;
// the run tells of them once, at its end.
TEST_F(AiRequestsWindow, TheFolderRunSumsUpTheOutputsItLeftOutOnce)
{
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage photo(24, 16, QImage::Format_RGB32);
    photo.fill(QColor(170, 30, 25));
    for (const char* name : {"a.png", "b.png"})
        ASSERT_TRUE(photo.save(folder.filePath(name)));
    // Another shoot's files bear the outputs' names.
    QDir().mkpath(folder.filePath("out"));
    QMap<QString, QByteArray> others;
    for (const char* name : {"out/a_vt_transparent_background.png", "out/b_vt_transparent_background.png"})
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        others[folder.filePath(name)] = name;
    }
    vel::rooms(*window).settings.settings.setValue("auto_save_only_when_loading", true);
    vel::rooms(*window).editing.set_output_folder(folder.filePath("out") + "/");
    {
        zev::message_box_recorder boxes;
        vel::rooms(*window).browser.load_photo(folder.filePath("a.png"),
                                    vel::photo_load::update_images | vel::photo_load::with_brush);
    }
    ASSERT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), folder.filePath("a.png"));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);

    zev::message_box_recorder boxes({QMessageBox::Ok});
    widgets_of(vel::rooms(*window).mask).b_calculate_all_in_folder().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(*window).pipeline.folder_run_active; }, 20000));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString("Not everything was saved"));
    for (auto it = others.cbegin(); it != others.cend(); ++it)
    {
        EXPECT_TRUE(boxes.boxes[0].text.contains(it.key())) << boxes.boxes[0].text.toStdString();
        QFile file(it.key());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), it.value());
    }
}

TEST_F(AiRequestsWindow, ClosingTheWindowStopsTheFolderRunAfterThePhotoInHandThenCloses)
{
    // Made before the window, so that the window, which may still write a
    // side file into it as it goes, is gone before the folder is.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);

    QImage photo(240, 160, QImage::Format_RGB32);
    photo.fill(QColor(228, 232, 236));
    {
        QPainter painter(&photo);
        painter.fillRect(QRect(60, 40, 120, 80), QColor(170, 30, 25));
    }
    for (const char* name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(photo.save(folder.filePath(name)));
    // The third photo's side file from an earlier session must stay as it is.
    const QByteArray earlier_side_file("an earlier side file");
    {
        QFile side_file(folder.filePath("c.brush"));
        ASSERT_TRUE(side_file.open(QIODevice::WriteOnly));
        side_file.write(earlier_side_file);
    }
    zev::message_box_recorder boxes;
    vel::rooms(*window).browser.load_photo(folder.filePath("a.png"), vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), folder.filePath("a.png"));
    window->show();

    // The user closes the window while the run loads b.
    bool open_after_close = false;
    MainWindow* const closing = window.get();
    const QString load_b = "load_photo " + folder.filePath("b.png");
    vel::window_rooms::call_observer = [this, closing, load_b, &open_after_close](const QString& call) {
        calls << call;
        if (call == load_b)
        {
            closing->close();
            open_after_close = closing->isVisible();
        }
    };
    // A failed check below returns at once: nobody may observe the window's
    // last calls with this test's locals gone.
    const zev::scope_exit forget([] { vel::window_rooms::call_observer = nullptr; });
    widgets_of(vel::rooms(*window).mask).b_calculate_all_in_folder().click();

    EXPECT_TRUE(open_after_close) << "the window waits for the photo in hand";
    EXPECT_TRUE(calls.contains("load_photo " + folder.filePath("b.png")));
    EXPECT_FALSE(calls.contains("load_photo " + folder.filePath("c.png"))) << "the run stopped after b";
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), folder.filePath("b.png"));
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present) << "b's request was finished";
    EXPECT_FALSE(vel::rooms(*window).pipeline.folder_run_active);
    QFile side_file(folder.filePath("c.brush"));
    ASSERT_TRUE(side_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(side_file.readAll(), earlier_side_file);
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000 * test_support::sanitizer_time_scale()));
    EXPECT_FALSE(vel::rooms(*window).operations.running());
    EXPECT_TRUE(widgets_of(vel::rooms(*window).mask).b_calculate_all_in_folder().isEnabled());
}
// Two photos of one colour in a fresh folder, the first loaded.
bool load_first_of_two_photos(MainWindow& window, const QTemporaryDir& folder)
{
    QImage photo(24, 16, QImage::Format_RGB32);
    photo.fill(QColor(170, 30, 25));
    for (const char* name : {"a.png", "b.png"})
        if (!photo.save(folder.filePath(name)))
            return false;
    zev::message_box_recorder boxes;
    vel::rooms(window).browser.load_photo(folder.filePath("a.png"), vel::photo_load::update_images | vel::photo_load::with_brush);
    return vel::rooms(window).pipeline.editing.loaded_photo_path() == folder.filePath("a.png");
}

// The partner's reply to the command with this id; its own commands to the
// partner ("ActionDone") are passed over. Nothing when none came in time.
std::optional<wire::decoded_frame> reply_to(wire::test_client& partner, qint32 id)
{
    while (const auto frame = partner.next_frame())
        if (frame->kind == QLatin1String(zev::channel_format::reply_kind) && frame->id == id)
            return frame;
    return std::nullopt;
}

TEST_F(AiRequestsWindow, ThePartnersFolderSaveWithTheServiceDownWaitsForNobodyAndAnswersEveryCommand)
{
    clear_pending_quit();
    const QString endpoint = wire::free_name_bound_later();
    ASSERT_FALSE(endpoint.isEmpty());
    vel::main_window_environment().remote_endpoint = endpoint;
    int quits = 0;
    vel::main_window_environment().quit_application = [&quits] { ++quits; };
    set_arguments({"veltrim", "--enable-remote"});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Nothing listens where the service should be.
    auto window = make_window_on_ports(ml_test::unused_port(), ml_test::unused_port());
    ASSERT_TRUE(window);
    ASSERT_TRUE(vel::rooms(*window).remote.ipc_server.is_listening());
    ASSERT_TRUE(load_first_of_two_photos(*window, folder));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("out")));
    window->show();

    // Boxes run as for a user; one shown is noted and closed, so that the
    // test ends either way.
    zev::message_box::set_responder(nullptr);
    QStringList waited_for;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(shown); box != nullptr && box->isVisible())
            {
                waited_for << box->windowTitle() + ": " + box->text();
                box->done(-1);
            }
    });
    watch.start(10);
    ml_test::message_capture log;
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    qint32 id = 0;
    const auto call = [&](const QString& name, const QByteArray& arguments) {
        partner.write(wire::command_frame(++id, name, arguments));
        return reply_to(partner, id);
    };
    ASSERT_TRUE(call("SetPath", wire::map_variant({{"Name", wire::string_variant("ExportLocation")},
                                                   {"Value", wire::string_variant(folder.filePath("out"))}})));
    ASSERT_TRUE(call("DoAction", wire::map_variant({{"Name", wire::string_variant("ExportAllInFolder")}})));
    // Every question is answered while the run goes on, until it has ended.
    int asked = 0;
    for (bool busy = true; busy && asked < 2000; ++asked)
    {
        const auto answer = call("Query", wire::map_variant({{"Value", wire::string_variant("IsBusy")}}));
        ASSERT_TRUE(answer) << "question " << asked + 1 << " went unanswered";
        busy = wire::decode_reply(answer->payload) == QVariant(true);
    }
    EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    EXPECT_TRUE(waited_for.isEmpty()) << waited_for.join('\n').toStdString();

    // The summary names each photo whose mask failed in the log, and the
    // status line points there; no box waits at the window for anyone.
    EXPECT_TRUE(log.contains("The folder run did not save everything:"));
    for (const char* name : {"a.png", "b.png"})
        EXPECT_TRUE(log.contains(QString("- %1: Error while getting AI mask: ").arg(folder.filePath(name))));
    const auto* note = window->findChild<QLabel*>("outputs_not_saved");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains("not saved")) << note->text().toStdString();
    ASSERT_TRUE(call("LoadFiles", wire::map_variant({{"Photo", wire::string_variant(folder.filePath("b.png"))}})));
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), folder.filePath("b.png"));

    // The partner's "Quit" ends it.
    ASSERT_TRUE(call("DoAction", wire::map_variant({{"Name", wire::string_variant("Quit")}})));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() && quits == 1; }, 10000));
    EXPECT_TRUE(waited_for.isEmpty()) << waited_for.join('\n').toStdString();
}

// The partner's "LoadFiles" with Auto Calculate on and a service that never
// answers: the load is answered once the photo is loaded, the automatic
// request going on after the answer; "IsBusy" is true while it waits, and a
// stop from outside (TERM) or the partner's "Quit" gives the wait up and
// ends the program at once.
TEST_F(AiRequestsWindow, ThePartnersLoadIsAnsweredBeforeItsAutomaticMaskWhichIsBusyUntilAStopEndsIt)
{
    struct road
    {
        const char* name;
        bool partners_quit;
    };
    for (const road& row : {road{"TERM", false}, road{"the partner's Quit", true}})
    {
        SCOPED_TRACE(row.name);
        clear_pending_quit();
        const QString endpoint = wire::free_name_bound_later();
        ASSERT_FALSE(endpoint.isEmpty());
        vel::main_window_environment().remote_endpoint = endpoint;
        int quits = 0;
        vel::main_window_environment().quit_application = [&quits] { ++quits; };
        set_arguments({"veltrim", "--enable-remote"});
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QImage photo(24, 16, QImage::Format_RGB32);
        photo.fill(QColor(170, 30, 25));
        ASSERT_TRUE(photo.save(folder.filePath("a.png")));
        auto window = make_window_on_standin({"--fault", "no-answer"});
        ASSERT_TRUE(window);
        ASSERT_TRUE(vel::rooms(*window).remote.ipc_server.is_listening());
        // Ticked as the partner ticks it.
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);
        vel::rooms(*window).mask.auto_ai_mask_changed();
        ASSERT_TRUE(vel::rooms(*window).editing.edits().auto_ai_mask);
        window->show();
        wire::test_client partner;
        ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));

        // Everything below runs inside the wait for the mask.
        std::optional<wire::decoded_frame> answer;
        std::optional<wire::decoded_frame> loaded;
        std::optional<wire::decoded_frame> quit_answer;
        QList<qint32> replies;
        bool stopped = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (stopped || !vel::rooms(*window).pipeline.ai_mask_busy)
                return;
            stopped = true;
            partner.write(
                wire::command_frame(2, "Query", wire::map_variant({{"Value", wire::string_variant("IsBusy")}})));
            while (const auto frame = partner.next_frame())
            {
                replies << frame->id;
                if (frame->id == 1)
                    loaded = frame;
                if (frame->id == 2)
                {
                    answer = frame;
                    break;
                }
            }
            if (!row.partners_quit)
            {
                window->close_on_stop(SIGTERM);
                return;
            }
            partner.write(
                wire::command_frame(3, "DoAction", wire::map_variant({{"Name", wire::string_variant("Quit")}})));
            quit_answer = partner.next_frame();
        });
        watch.start(10);
        partner.write(wire::command_frame(
            1, "LoadFiles", wire::map_variant({{"Photo", wire::string_variant(folder.filePath("a.png"))}})));
        EXPECT_TRUE(QTest::qWaitFor([&] { return stopped && !window->isVisible() && quits == 1; }, 10000));
        watch.stop();

        ASSERT_TRUE(answer) << "the question went unanswered";
        EXPECT_EQ(replies, (QList<qint32>{1, 2})) << "the load was not answered before its mask";
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(wire::decode_reply(loaded->payload)->isValid())
            << wire::decode_reply(loaded->payload)->toString().toStdString();
        EXPECT_EQ(wire::decode_reply(answer->payload), QVariant(true)) << "not busy while the mask was waited for";
        if (row.partners_quit)
        {
            ASSERT_TRUE(quit_answer) << "the quit went unanswered";
            EXPECT_EQ(quit_answer->id, 3);
        }
        EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), folder.filePath("a.png"));
    }
}

TEST_F(AiRequestsWindow, AStopWhileABoxWaitsAnswersItAsCancelAndClosesTheWindowWithItsEdits)
{
    clear_pending_quit();
    int quits = 0;
    vel::main_window_environment().quit_application = [&quits] { ++quits; };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto window = make_window_on_ports(ml_test::unused_port(), ml_test::unused_port());
    ASSERT_TRUE(window);
    ASSERT_TRUE(load_first_of_two_photos(*window, folder));
    window->show();
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    const QString side_file = folder.filePath("a.brush");
    ASSERT_FALSE(QFile::exists(side_file));
    // Boxes run modally, as for a user.
    zev::message_box::set_responder(nullptr);

    // The user asks for a mask the service cannot give; its box waits for
    // an answer nobody gives, and a stop comes from outside.
    QString title;
    int ticks_after_stop = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr && title.isEmpty())
        {
            title = box->windowTitle();
            window->close_on_stop(SIGTERM);
        }
        else if (!title.isEmpty() && box != nullptr && ++ticks_after_stop > 200)
        {
            ADD_FAILURE() << "the box \"" << box->windowTitle().toStdString() << "\" outlived the stop";
            box->close();
        }
    });
    watch.start(10);
    widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();
    watch.stop();

    EXPECT_EQ(title, "Error while getting AI mask");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(QFile::exists(side_file)) << "the edits reach the side file";
}
}  // namespace

namespace
{
// Refuses every close of the widget it watches, as a window with a reason to
// stay would.
class close_refuser : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    }
};

TEST_F(AiRequestsWindow, AStopClosesTheWindowWhateverTheSideFileAndARefusedCloseShowsBoxesAgain)
{
    clear_pending_quit();
    int quits = 0;
    vel::main_window_environment().quit_application = [&quits] { ++quits; };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // A folder stands where the side file goes: nobody, root included, can
    // write it; the stop closes the window all the same, keeps the edits
    // aside and says where they were to go and where they are.
    {
        auto window = make_window_on_ports(ml_test::unused_port(), ml_test::unused_port());
        ASSERT_TRUE(window);
        ASSERT_TRUE(load_first_of_two_photos(*window, folder));
        window->show();
        test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
        const QString side_file = QDir(folder.path()).absoluteFilePath("a.brush");
        ASSERT_TRUE(QDir().mkpath(side_file));
        zev::message_box_recorder boxes;
        ml_test::message_capture log;
        window->close_on_stop(SIGTERM);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(log.contains(QString("could not be written to its side file \"%1\"; they were kept in").arg(side_file)))
            << log.messages().join('\n').toStdString();
        EXPECT_TRUE(boxes.boxes.empty()) << "the stop's Cancel answers the failed write, unseen";
        ASSERT_TRUE(QDir().rmdir(side_file));
    }

    // A close refused for another reason leaves the window the user's: the
    // next box is shown to them again, and their own close asks as before.
    {
        auto window = make_window_on_ports(ml_test::unused_port(), ml_test::unused_port());
        ASSERT_TRUE(window);
        window->show();
        close_refuser refuser;
        window->installEventFilter(&refuser);
        zev::message_box_recorder boxes({QMessageBox::Ok});
        window->close_on_stop(SIGTERM);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(zev::message_box::information(window.get(), "Later", "A later box"), int(QMessageBox::Ok));
        ASSERT_EQ(boxes.boxes.size(), 1u) << "the later box went to the stop's Cancel, unseen";
        EXPECT_EQ(boxes.boxes[0].title, "Later");
        EXPECT_EQ(vel::rooms(*window).closing_by, MainWindow::close_origin::user);
        window->removeEventFilter(&refuser);
    }
}
}  // namespace

namespace
{
// Set in the run of the test under Xvfb.
const char ai_wait_click_x11_variable[] = "VELTRIM_AI_WAIT_CLICK_X11_CHILD";

// "Auto Calculate" on while a photo's side file is read back: the read-back
// waits for the automatic mask, which may take minutes. The window answers
// the user meanwhile: a click made during the wait is handled in it, and is
// the user's edit, which the side file does not hold.
TEST_F(AiRequestsWindow, TheWindowAnswersTheUserWhileAReadBackWaitsForTheAutomaticMask)
{
    if (!x11_child::is_child(ai_wait_click_x11_variable))
        GTEST_SKIP() << "run under Xvfb by AiRequestsWindowOnX11";
    auto window = make_window_on_standin({"--result-delay", "1500"});
    ASSERT_TRUE(window);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photo = folder.filePath("a.png");
    ASSERT_TRUE(picture_with_object().save(photo));
    zev::message_box_recorder boxes;
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
    vel::rooms(*window).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true)) << "a side file without AI mask";
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    QAbstractButton& lut_switch = widgets_of(vel::rooms(*window).photo).b_lut_enabled();
    ASSERT_TRUE(lut_switch.isVisible());

    bool asked = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] { asked = asked || vel::rooms(*window).pipeline.ai_calls_running > 0; });
    look.start(50);
    std::future<bool> clicked = x11_child::click_later(lut_switch.mapToGlobal(lut_switch.rect().center()), 600);
    vel::rooms(*window).side_files.load_brush(QString());
    look.stop();
    ASSERT_TRUE(clicked.get());
    EXPECT_TRUE(asked) << "the read-back waited for the automatic mask";
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    EXPECT_FALSE(vel::rooms(*window).editing.edits().lut_enabled) << "the click switched the table off during the wait";
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed()) << "the click is no restored value";
    EXPECT_TRUE(window->has_unsaved_edits());
    EXPECT_TRUE(boxes.boxes.empty());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
}

TEST(AiRequestsWindowOnX11, TheWindowAnswersTheUserWhileAReadBackWaitsForTheAutomaticMask)
{
    const x11_child::verdict verdict = x11_child::run(
        ai_wait_click_x11_variable,
        QStringLiteral("AiRequestsWindow.TheWindowAnswersTheUserWhileAReadBackWaitsForTheAutomaticMask"),
        QStringLiteral("1600x1000"), 120);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}
}  // namespace

namespace
{
// The share of an output's pixels that are opaque; -1 when it cannot be read.
double opaque_share(const QString& output)
{
    const QImage image = QImage(output).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return -1;
    qint64 opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    return double(opaque) / (double(image.width()) * image.height());
}

// A save that writes the cut-out, started while the photo's automatic AI
// request waits for a service that answers late, waits for that answer and
// writes the cut-out (about a quarter of the photo opaque, never all of
// it); where no answer comes, the output is not written and the save says
// so. The folder run from the header, Auto Save on leaving the photo, and
// the photo's own save (Ctrl+S, "Save this photo").
TEST_F(AiRequestsWindow, SavesStartedWhileTheMaskIsOnItsWayWriteTheCutOutOrNothing)
{
    enum class road
    {
        folder_run,
        auto_save_on_leaving,
        own_save,
    };
    struct row
    {
        const char* what;
        road by;
        QStringList standin;
        bool answered;
        QStringList box_titles;
    };
    const row rows[] = {
        {"the folder run, late answers", road::folder_run, {"--result-delay", "1500"}, true, {}},
        {"Auto Save, a late answer", road::auto_save_on_leaving, {"--result-delay", "1500"}, true, {}},
        // The run asks nobody: the failed requests are in its summary.
        {"the folder run, no answers", road::folder_run, {"--fault", "error"}, false, {"Not everything was saved"}},
        {"Auto Save, no answer", road::auto_save_on_leaving, {"--fault", "error"}, false,
         {"Error while getting AI mask", "Not saved: a.png"}},
        {"the photo's own save, a late answer", road::own_save, {"--result-delay", "1500"}, true, {}},
        {"the photo's own save, no answer", road::own_save, {"--fault", "error"}, false,
         {"Error while getting AI mask", "Not saved: a.png"}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"a.png", "b.png"})
            ASSERT_TRUE(picture_with_object().save(folder.filePath(name)));
        {
            const auto settings = store();
            settings->setValue("rb_output_keep_motive", false);
            settings->setValue("rb_output_keep_size", true);
        }
        auto window = make_window_on_standin(r.standin);
        ASSERT_TRUE(window);
        vel::rooms(*window).editing.set_output_folder(folder.filePath("out") + "/");
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
        vel::rooms(*window).browser.load_photo(folder.filePath("a.png"),
                                                vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, r.by == road::auto_save_on_leaving);

        zev::message_box_recorder boxes({QMessageBox::Ok});
        bool started_while_waiting = false;
        QTimer::singleShot(0, window.get(), [&] {
            started_while_waiting = vel::rooms(*window).pipeline.ai_mask_busy;
            if (r.by == road::folder_run)
                window->process_folder();
            else if (r.by == road::own_save)
                window->slot_save_single();
            else
                click_next_photo(*window);
        });
        // The automatic request of the photo just loaded.
        vel::rooms(*window).ai.calc_ai_mask([] {}, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(*window).remote.is_busy_saving(); }, 60000));
        ASSERT_TRUE(started_while_waiting);
        // The run ends where it began, once round the folder.
        EXPECT_EQ(vel::rooms(*window).editing.photo_path(),
                  folder.filePath(r.by == road::auto_save_on_leaving ? "b.png" : "a.png"));

        const QStringList saved = r.by == road::folder_run ? QStringList{"a", "b"} : QStringList{"a"};
        for (const QString& stem : saved)
        {
            const QString output = folder.filePath("out/" + stem + "_vt_transparent_background.png");
            if (!r.answered)
            {
                EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
                continue;
            }
            const double share = opaque_share(output);
            EXPECT_GT(share, 0.1) << output.toStdString();
            EXPECT_LT(share, 0.6) << output.toStdString() << " is not cut out";
        }
        QStringList titles;
        for (const auto& box : boxes.boxes)
            titles << box.title;
        EXPECT_EQ(titles, r.box_titles);
        if (!r.answered && r.by == road::folder_run && !boxes.boxes.empty())
        {
            EXPECT_TRUE(boxes.boxes.back().text.contains("a.png: not saved, its AI mask did not come"))
                << boxes.boxes.back().text.toStdString();
            EXPECT_TRUE(boxes.boxes.back().text.contains("b.png: not saved, its AI mask did not come"))
                << boxes.boxes.back().text.toStdString();
        }
        // The service answered: with an error, not with silence.
        if (!r.answered)
        {
            EXPECT_TRUE(boxes.boxes.back().text.contains("the service answered with an error: "))
                << boxes.boxes.back().text.toStdString();
            EXPECT_FALSE(boxes.boxes.back().text.contains("gave no answer")) << boxes.boxes.back().text.toStdString();
        }
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
        window.reset();
        standin.reset();
    }
}
}  // namespace

namespace
{
// A photo of an object in a fresh folder, loaded with "Auto Calculate" off,
// its output in "out" at the photo's size.
bool load_object_photo(MainWindow& window, const QTemporaryDir& folder)
{
    for (const char* name : {"a.png", "b.png"})
        if (!picture_with_object().save(folder.filePath(name)))
            return false;
    vel::rooms(window).editing.set_output_folder(folder.filePath("out") + "/");
    vel::rooms(window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
    vel::rooms(window).browser.load_photo(folder.filePath("a.png"),
                                          vel::photo_load::update_images | vel::photo_load::with_brush);
    return vel::rooms(window).pipeline.editing.loaded_photo_path() == folder.filePath("a.png") &&
           !vel::rooms(window).pipeline.ai_mask_present;
}

// The partner's "SaveBeforeFolderChange" is the photo's own save: with
// "Auto Calculate" off and no mask on its way it asks the service for
// nothing (where the service is remote, a paid order) and writes the photo
// as Ctrl+S does, whole.
TEST_F(AiRequestsWindow, ThePartnersSaveBeforeFolderChangeAsksTheServiceNothing)
{
    const QString endpoint = remote_mode_saving_at_photo_size();
    ASSERT_FALSE(endpoint.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto window = make_window_on_standin();
    ASSERT_TRUE(window);
    ASSERT_TRUE(vel::rooms(*window).remote.ipc_server.is_listening());
    ASSERT_TRUE(load_object_photo(*window, folder));

    ml_test::message_capture log;
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
    qint32 id = 0;
    const auto call = [&](const QString& name, const QByteArray& arguments) {
        partner.write(wire::command_frame(++id, name, arguments));
        return reply_to(partner, id);
    };
    ASSERT_TRUE(call("DoAction", wire::map_variant({{"Name", wire::string_variant("EnableAutoMode")}})));
    const auto answer = call("SaveBeforeFolderChange", wire::map_variant({}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(wire::decode_reply(answer->payload), QVariant(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(*window).remote.is_busy_saving(); }, 60000));

    EXPECT_EQ(log.count("is done with"), 0) << "a request was sent: " << log.messages().join('\n').toStdString();
    EXPECT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
    EXPECT_EQ(opaque_share(folder.filePath("out/a_vt_transparent_background.png")), 1.0);
}

// A save whose AI mask did not come says what happened to its request: the
// service's error, no service reachable, or no answer in time. The save
// before the next photo asks for the mask, which does not come.
TEST_F(AiRequestsWindow, ASaveWhoseMaskDidNotComeSaysWhatHappened)
{
    enum class service
    {
        answers_with_an_error,
        unreachable,
        silent,
    };
    struct row
    {
        const char* what;
        service kind;
        QString said;
    };
    const row rows[] = {
        {"the service's error", service::answers_with_an_error, "the service answered with an error: "},
        {"no service reachable", service::unreachable, "no machine-learning service could be reached"},
        {"no answer in time", service::silent, "the service gave no answer in time"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        std::unique_ptr<MainWindow> window;
        if (r.kind == service::unreachable)
            window = make_window_on_ports(ml_test::unused_port(), ml_test::unused_port());
        else
            window = make_window_on_standin(
                {"--fault", r.kind == service::silent ? QStringLiteral("no-answer") : QStringLiteral("error")});
        ASSERT_TRUE(window);
        if (r.kind == service::silent)
        {
            auto* direct = qobject_cast<DirectMLService*>(vel::rooms(*window).ml.service());
            ASSERT_NE(direct, nullptr);
            direct->setOrderTimeout(300);
        }
        ASSERT_TRUE(load_object_photo(*window, folder));
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);

        zev::message_box_recorder boxes({QMessageBox::Ok});
        click_next_photo(*window);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return vel::rooms(*window).editing.photo_path() == folder.filePath("b.png"); }, 60000));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("out/a_vt_transparent_background.png")));
        ASSERT_FALSE(boxes.boxes.empty());
        const auto& told = boxes.boxes.back();
        EXPECT_EQ(told.title, QString("Not saved: a.png"));
        EXPECT_TRUE(told.text.contains("The AI mask of this photo did not come: " + r.said)) << told.text.toStdString();
        for (const row& other : rows)
        {
            if (other.kind != r.kind)
            {
                EXPECT_FALSE(told.text.contains(other.said)) << told.text.toStdString();
            }
        }
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
        window.reset();
        standin.reset();
    }
}
}  // namespace

namespace
{
// The photo's own save waits for the mask on its way in the saving dialog,
// whose Cancel gives the wait up: nothing is written and nothing is told,
// and the request goes on to bring the photo its mask.
TEST_F(AiRequestsWindow, TheOwnSavesWaitForTheMaskOnItsWayEndsAtItsCancelAndTheRequestGoesOn)
{
    {
        const auto settings = store();
        settings->setValue("rb_output_keep_motive", false);
        settings->setValue("rb_output_keep_size", true);
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto window = make_window_on_standin({"--result-delay", "1500"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(load_object_photo(*window, folder));

    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel_dialog_saving* const dialog = vel::rooms(*window).outputs.saving_dialog();
    bool save_returned = false;
    bool saved = true;
    bool cancelled_while_waiting = false;
    bool mask_came_before_the_save_returned = true;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // Its Cancel shows only while the save waits for the mask.
        if (!dialog->isVisible() || !dialog->cancel_button->isVisible())
            return;
        cancel.stop();
        cancelled_while_waiting = vel::rooms(*window).pipeline.ai_mask_busy;
        dialog->cancel_button->click();
    });
    QTimer::singleShot(0, window.get(), [&] {
        cancel.start(0);
        saved = vel::rooms(*window).outputs.save_single(false);
        mask_came_before_the_save_returned = vel::rooms(*window).pipeline.ai_mask_present;
        save_returned = true;
    });
    // The photo's request, on its way when the save starts.
    vel::rooms(*window).ai.calc_ai_mask([] {}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return save_returned; }, 60000));

    EXPECT_TRUE(cancelled_while_waiting);
    EXPECT_FALSE(mask_came_before_the_save_returned) << "the Cancel ended the wait";
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("out/a_vt_transparent_background.png")));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    EXPECT_FALSE(vel::rooms(*window).remote.is_busy_saving());
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present) << "the request went on";
}
}  // namespace

namespace
{
// The same while the request of the photo shown before still waits for the
// service: that request is given up, this photo's is made, and the save
// writes the cut-out it brings.
TEST_F(AiRequestsWindow, ThePartnersSaveRightAfterItsLoadGivesUpTheRequestOfThePhotoBefore)
{
    const QString endpoint = remote_mode_saving_at_photo_size();
    ASSERT_FALSE(endpoint.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.png", "b.png"})
        ASSERT_TRUE(picture_with_object().save(folder.filePath(name)));
    auto window = make_window_on_standin({"--result-delay", "1500"});
    ASSERT_TRUE(window);
    vel::rooms(*window).editing.set_output_folder(folder.filePath("out") + "/");
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
    vel::rooms(*window).browser.load_photo(folder.filePath("a.png"),
                                            vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);

    vel::remote_mode& remote = vel::rooms(*window).remote;
    bool started_while_waiting = false;
    QVariant answer;
    QTimer::singleShot(0, window.get(), [&] {
        started_while_waiting = vel::rooms(*window).pipeline.ai_mask_busy;
        ASSERT_TRUE(remote.run_partner_load([&] {
            vel::rooms(*window).browser.load_photo(folder.filePath("b.png"),
                                                    vel::photo_load::update_images | vel::photo_load::with_brush);
        }));
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
        // No turn of the event loop between the two commands.
        answer = remote.ipc_save_before_folder_switch({});
    });
    // The request of the photo shown before.
    vel::rooms(*window).ai.calc_ai_mask([] {}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !remote.is_busy_saving(); }, 60000));
    ASSERT_TRUE(started_while_waiting);
    EXPECT_EQ(answer, QVariant(true));
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), folder.filePath("b.png"));
    const double share = opaque_share(folder.filePath("out/b_vt_transparent_background.png"));
    EXPECT_GT(share, 0.1);
    EXPECT_LT(share, 0.6) << "not cut out";
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
}

// The warnings logged while it is installed; the partner's program may show
// nobody why a save was refused, the log says it.
QStringList logged_warnings;
void record_warning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        logged_warnings << text;
}

// "SaveBeforeFolderChange" right after the partner's "LoadFiles", before the
// automatic request the load owes has been made: that request is on its way
// all the same, and the save writes the cut-out it brings; a request that
// brings no mask writes nothing, and the save says why and answers false.
TEST_F(AiRequestsWindow, ThePartnersSaveRightAfterItsLoadWritesTheCutOutItsLoadAskedFor)
{
    const QString endpoint = remote_mode_saving_at_photo_size();
    ASSERT_FALSE(endpoint.isEmpty());
    struct row
    {
        const char* what;
        QStringList standin;
        bool answered;
    };
    const row rows[] = {
        {"a late answer", {"--result-delay", "500"}, true},
        {"the service's error", {"--fault", "error"}, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(picture_with_object().save(folder.filePath("a.png")));
        auto window = make_window_on_standin(r.standin);
        ASSERT_TRUE(window);
        vel::rooms(*window).editing.set_output_folder(folder.filePath("out") + "/");
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);

        vel::remote_mode& remote = vel::rooms(*window).remote;
        ASSERT_TRUE(remote.run_partner_load([&] {
            vel::rooms(*window).browser.load_photo(folder.filePath("a.png"),
                                                    vel::photo_load::update_images | vel::photo_load::with_brush);
        }));
        ASSERT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
        zev::message_box_recorder boxes({QMessageBox::Ok});
        logged_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(record_warning);
        const zev::scope_exit restore([previous] { qInstallMessageHandler(previous); });
        // No turn of the event loop between the two commands.
        EXPECT_EQ(remote.ipc_save_before_folder_switch({}), QVariant(r.answered));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !remote.is_busy_saving(); }, 60000));
        const QString output = folder.filePath("out/a_vt_transparent_background.png");
        if (r.answered)
        {
            const double share = opaque_share(output);
            EXPECT_GT(share, 0.1);
            EXPECT_LT(share, 0.6) << "not cut out";
        }
        else
        {
            EXPECT_FALSE(QFileInfo::exists(output));
            const QString said = logged_warnings.filter("ipc_save_before_folder_switch").join('\n');
            EXPECT_TRUE(said.contains("not saved, its AI mask did not come (the service answered with an error: "))
                << said.toStdString();
        }
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
        window.reset();
        standin.reset();
    }
}
}  // namespace
