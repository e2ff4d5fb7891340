// The AI mask and shadow requests end to end: the pipeline asks the real
// machine-learning front, which talks to the local stand-in service started
// on free ports; a recording window sees what the requests show.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "ml/ml_integration.h"
#include "ml/ml_service_interface.h"
#include "ml/ml_task_handle.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/standin_service.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
const QRect object_box(80, 60, 120, 90);

// A red object with rounded corners on a light background, 320 x 240.
vel::photo_image photo_with_object()
{
    QImage image(320, 240, QImage::Format_ARGB32);
    image.fill(QColor(228, 232, 236));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 30, 25));
    painter.drawRoundedRect(object_box, 20, 20);
    painter.end();
    zev::image_freeimage pixels(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels.scan_line(y), image.constScanLine(y), size_t(image.width()) * 4);
    return vel::photo_image(std::move(pixels));
}

bool same_pixels(const vel::plane& a, const vel::plane& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scan_line(y), b.scan_line(y), size_t(a.width())) != 0)
            return false;
    return true;
}

// Records the progress values, each request's start (the thumbnails
// repainted while the mask request runs), and the folder run's calls.
class ai_window : public pipeline_test::recording_window
{
public:
    void set_ai_progress(int percent) override
    {
        recording_window::set_ai_progress(percent);
        progress.push_back(percent);
        if (on_progress)
            on_progress(percent);
    }
    void repaint_thumbnails() override
    {
        // A mask request shows the running sign once as it starts.
        const int state = pipeline ? pipeline->ai_mask_state : 0;
        if (state == 2 && last_state != 2)
            ++mask_requests;
        last_state = state;
    }
    QFileInfoList folder_photos(const QString& folder) override
    {
        QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const QFileInfo& entry) { return entry.suffix() == "brush"; }),
                      entries.end());
        return entries;
    }
    bool save_current_brush() override
    {
        calls.push_back("save_brush");
        return true;
    }
    void load_photo_for_folder_run(const QString& path, const vel::mask_pipeline&) override
    {
        calls.push_back("load " + QFileInfo(path).fileName().toStdString());
        pipeline->image_input = photo_with_object();
        pipeline->image_input_rotated = pipeline->image_input;
        pipeline->ai_mask_present = false;
        pipeline->ai_shadow_present = false;
        pipeline->note_photo_loaded(path);
    }
    bool saving_cancelled() const override { return cancelled; }
    void clear_saving_cancelled() override { cancelled = false; }
    void enable_ai_buttons() override { calls.push_back("enable_ai_buttons"); }

    vel::mask_pipeline* pipeline = nullptr;
    std::vector<int> progress;
    std::function<void(int)> on_progress;
    int mask_requests = 0;
    int last_state = 0;
    bool cancelled = false;
};

// The stand-in with both networks, and a front on it for the process.
class AiRequests : public ::testing::Test
{
protected:
    void start(const QString& process, const QStringList& standin_arguments = {})
    {
        standin = std::make_unique<test_support::standin_process>(QStringList{"CarSegNet", "CarShadowGenNet"},
                                                             standin_arguments);
        ASSERT_TRUE(standin->started());
        test_support::start_front_on(front, *standin, process);
        ASSERT_TRUE(ml_test::wait_for([this] { return front.service()->isAvailable() && front.hd_mode_available(); }));
        pipeline.use_ml_front(&front);
        pipeline.construction_finished = true;
        window.pipeline = &pipeline;
        pipeline.image_input = photo_with_object();
        pipeline.image_input_rotated = pipeline.image_input;
        pipeline.rect_border = object_box;
        pipeline.note_photo_loaded("/photos/car.png");
    }

    // calc_ai_mask, counting the calls of its done.
    void calc(bool force)
    {
        pipeline.calc_ai_mask([this] { ++done_calls; }, force);
    }

    static bool nondecreasing(const std::vector<int>& values)
    {
        return std::is_sorted(values.begin(), values.end());
    }

    std::unique_ptr<test_support::standin_process> standin;
    zev::ml_integration front;
    ai_window window;
    vel::editing_state editing;
    vel::mask_pipeline pipeline{window, editing};
    int done_calls = 0;
};

const char with_shadows[] = "CarBackgroundRemovalWithShadowGen";
const char without_shadows[] = "CarBackgroundRemoval";

TEST_F(AiRequests, MaskAndShadowFillTheProgressBarInTwoHalves)
{
    start(with_shadows);
    calc(false);
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(pipeline.ai_mask_present);
    EXPECT_TRUE(pipeline.ai_shadow_present);
    EXPECT_EQ(pipeline.document.ai_mask().size(), QSize(320, 240));
    EXPECT_EQ(pipeline.document.ai_shadow().size(), QSize(320, 240));
    ASSERT_FALSE(window.progress.empty());
    EXPECT_EQ(window.progress.front(), 0);
    EXPECT_EQ(window.progress.back(), 100);
    EXPECT_TRUE(nondecreasing(window.progress));
    EXPECT_NE(std::find(window.progress.begin(), window.progress.end(), 50), window.progress.end());
    EXPECT_EQ(window.mask_requests, 1);
    EXPECT_EQ(pipeline.ai_mask_state, 0);
    EXPECT_FALSE(pipeline.ai_mask_busy);
    EXPECT_TRUE(pipeline.document.planes_changed());
}

// The call's own lines on standard output: its trace scope, the handlers'
// checkpoints on its timer and the photo named by its field's expression.
TEST_F(AiRequests, TraceAndTimerLinesBelongToTheCall)
{
    start(with_shadows);
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    calc(false);
    std::cout.rdbuf(previous);
    const std::string out = captured.str();

    const std::size_t open = out.find("{###TRACE vel_mainwindow_logic:");
    const std::size_t close = out.find("}###TRACE vel_mainwindow_logic:");
    ASSERT_NE(open, std::string::npos) << out;
    ASSERT_NE(close, std::string::npos);
    EXPECT_NE(out.find("calc_ai_mask", open), std::string::npos);
    EXPECT_NE(out.find("\t", open), std::string::npos);

    const std::size_t timer_line = out.find("<- calc_ai_mask");
    ASSERT_NE(timer_line, std::string::npos);
    EXPECT_LT(timer_line, close);
    // Checkpoint lines read "<- <number> <name>".
    for (const char* checkpoint : {"get ai mask", "update_histogram", "update_image_mask_combined_rotated",
                                   "calculate AI mask", "get ai shadow", "calculate AI shadow"})
        EXPECT_NE(out.find(" " + std::string(checkpoint) + "\n", timer_line), std::string::npos) << checkpoint;
    EXPECT_EQ(out.find("<- get_ai_mask"), std::string::npos);
    EXPECT_EQ(out.find("<- get_ai_shadow"), std::string::npos);

    // The debug lines name each expression as written, then its value: a
    // size as width "x" height, the box as x1 ":" y1, a blank, its size.
    const std::string field = " MainWindow::instance->le_open_file_input->text(): /photos/car.png ";
    const std::string lines[] = {
        "\"AI Mask Task gave \": AI Mask Task gave image_ai_mask_original.size(): 320x240" + field + "\n",
        "\"AI Shadow Task given \": AI Shadow Task given image_for_ai.size(): 320x240" + field + "rect_border: ",
        "\"AI Shadow Task gave \": AI Shadow Task gave image_ai_shadow_original.size(): 320x240" + field + "\n",
    };
    for (const std::string& line : lines)
        EXPECT_NE(out.find("\n" + line), std::string::npos) << line << "\nin\n" << out;
    const std::regex given_box(R"(rect_border: \d+:\d+ \d+x\d+ \n)");
    const std::size_t given = out.find("AI Shadow Task given image_for_ai");
    ASSERT_NE(given, std::string::npos);
    EXPECT_TRUE(std::regex_search(out.substr(given, out.find('\n', given) + 1 - given), given_box));
}

TEST_F(AiRequests, WithoutShadowsTheMaskFillsTheWholeBarAndNoShadowIsAsked)
{
    start(without_shadows);
    calc(true);
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(pipeline.ai_mask_present);
    EXPECT_TRUE(pipeline.document.ai_shadow().empty());
    ASSERT_FALSE(window.progress.empty());
    EXPECT_EQ(window.progress.front(), 0);
    EXPECT_EQ(window.progress.back(), 100);
    EXPECT_TRUE(nondecreasing(window.progress));
}

TEST_F(AiRequests, OnlyWhatIsMissingIsAsked)
{
    start(with_shadows);
    calc(false);
    const vel::plane mask = pipeline.document.ai_mask();

    // The mask present, the shadow not: only the shadow is asked.
    pipeline.document.read_ai_shadow(vel::plane(), pipeline.document.ai_shadow_rotation());
    pipeline.ai_shadow_present = false;
    window.progress.clear();
    window.mask_requests = 0;
    calc(false);
    EXPECT_EQ(done_calls, 2);
    EXPECT_EQ(window.mask_requests, 0);
    EXPECT_TRUE(same_pixels(pipeline.document.ai_mask(), mask));
    EXPECT_EQ(pipeline.document.ai_shadow().size(), QSize(320, 240));
    ASSERT_FALSE(window.progress.empty());
    EXPECT_EQ(window.progress.front(), 50);
    EXPECT_EQ(window.progress.back(), 100);

    // Both present: nothing is asked, done still runs.
    window.progress.clear();
    calc(false);
    EXPECT_EQ(done_calls, 3);
    EXPECT_EQ(window.mask_requests, 0);
    EXPECT_TRUE(window.progress.empty());

    // Forced: both again.
    calc(true);
    EXPECT_EQ(done_calls, 4);
    EXPECT_EQ(window.mask_requests, 1);
    EXPECT_EQ(window.progress.front(), 0);
    EXPECT_EQ(window.progress.back(), 100);
}

// What the service delivers is an edit of the photo's planes, the shadow
// asked alone as much as the mask; a call that asks nothing is none.
TEST_F(AiRequests, AShadowDeliveredAloneIsAnEditACallThatAsksNothingIsNone)
{
    start(with_shadows);
    calc(false);
    pipeline.document.read_ai_shadow(vel::plane(), pipeline.document.ai_shadow_rotation());
    pipeline.ai_shadow_present = false;
    pipeline.document.mark_stored();

    calc(false);
    ASSERT_EQ(window.mask_requests, 1) << "only the shadow was asked";
    ASSERT_EQ(pipeline.document.ai_shadow().size(), QSize(320, 240));
    EXPECT_TRUE(pipeline.document.planes_changed()) << "the shadow delivered";

    pipeline.document.mark_stored();
    calc(false);
    EXPECT_FALSE(pipeline.document.planes_changed()) << "nothing asked, nothing delivered";
}

TEST_F(AiRequests, AnUnsupportedShadowEndsAtOneHundredWithoutABox)
{
    start(without_shadows);
    // The process makes no shadows, but the pipeline is told it does: the
    // front refuses the shadow request.
    pipeline.can_generate_shadow_masks = [] { return true; };
    zev::message_box_recorder boxes;
    calc(false);
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(boxes.boxes.empty());
    // The mask's half, the shadow's start at 50, then the refusal's 100.
    ASSERT_GE(window.progress.size(), 3u);
    EXPECT_EQ(window.progress.front(), 0);
    EXPECT_EQ(window.progress[window.progress.size() - 2], 50);
    EXPECT_EQ(window.progress.back(), 100);
    EXPECT_TRUE(pipeline.document.ai_shadow().empty());
}

TEST_F(AiRequests, AServiceErrorShowsTheBoxAndLeavesThePlanes)
{
    start(with_shadows, {"--fault", "error"});
    const vel::plane before = pipeline_test::make_plane(320, 240, 77);
    pipeline.document.read_ai_mask(before);
    zev::message_box_recorder boxes;
    calc(true);
    EXPECT_EQ(done_calls, 1);
    // No shadow is asked without the mask: one box.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error while getting AI mask");
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("Error while getting AI mask: ")) << boxes.boxes[0].text.toStdString();
    EXPECT_GT(boxes.boxes[0].text.size(), QString("Error while getting AI mask: ").size());
    EXPECT_TRUE(same_pixels(pipeline.document.ai_mask(), before));
    EXPECT_FALSE(pipeline.ai_mask_busy);
}

TEST_F(AiRequests, ASecondCallWhileOneWaitsAsksNothingAndOnlyEndsTheRunningSign)
{
    start(with_shadows);
    int second_done = 0;
    int state_after_second = -1;
    window.on_progress = [&](int percent) {
        if (percent != 0 || second_done != 0)
            return;
        // Runs in the first call's wait.
        QTimer::singleShot(0, [&] {
            pipeline.calc_ai_mask([&] { ++second_done; }, true);
            state_after_second = pipeline.ai_mask_state;
        });
    };
    calc(false);
    // The waiting call decides: the second one's done is not run.
    EXPECT_EQ(second_done, 0);
    EXPECT_EQ(done_calls, 1);
    EXPECT_EQ(state_after_second, 0);
    EXPECT_EQ(window.mask_requests, 1);
    EXPECT_TRUE(pipeline.ai_mask_present);
    EXPECT_FALSE(pipeline.ai_mask_busy);
}

// A save that needs the cut-out, made while a request's mask is on its
// way, waits for that request instead of asking nothing: this photo's
// answer is its own (one request); another photo's request is let end and
// this photo asks its own; a request that gets no answer leaves it without
// a mask, and it does not ask again. A plain second call still asks nothing.
struct save_during_request
{
    const char* what;
    QStringList standin;
    bool other_photo_loaded_first;
    bool has_mask;
    int mask_requests;
};

void PrintTo(const save_during_request& row, std::ostream* out)
{
    *out << row.what;
}

class AiRequestsForASave : public AiRequests, public ::testing::WithParamInterface<save_during_request>
{
};

TEST_P(AiRequestsForASave, WaitsForTheMaskOnItsWayOrAsksItsOwn)
{
    const save_during_request& r = GetParam();
    start(without_shadows, r.standin);
    zev::message_box_recorder boxes({QMessageBox::Ok});
    int plain_done = 0;
    std::optional<bool> save_has_mask;
    bool mask_there_at_return = false;
    bool busy_at_save = false;
    // The save comes in the first turn of the request's wait.
    bool asked = false;
    window.on_progress = [&](int percent) {
        if (percent != 0 || asked)
            return;
        asked = true;
        QTimer::singleShot(0, [&] {
            busy_at_save = pipeline.ai_mask_busy;
            pipeline.calc_ai_mask([&] { ++plain_done; }, false);
            if (r.other_photo_loaded_first)
            {
                pipeline.image_input = photo_with_object();
                pipeline.note_photo_loaded("/photos/other.png");
            }
            save_has_mask = pipeline.ai_mask_for_save();
            mask_there_at_return = pipeline.ai_mask_present;
        });
    };
    calc(false);
    ASSERT_TRUE(busy_at_save) << "the save came while the mask was on its way";
    ASSERT_TRUE(save_has_mask.has_value());
    EXPECT_EQ(*save_has_mask, r.has_mask);
    EXPECT_EQ(mask_there_at_return, r.has_mask);
    EXPECT_EQ(plain_done, 0) << "a plain second call asks nothing";
    EXPECT_EQ(window.mask_requests, r.mask_requests);
    EXPECT_FALSE(pipeline.ai_mask_busy);
}

INSTANTIATE_TEST_SUITE_P(
    LateOrMissingAnswers, AiRequestsForASave,
    ::testing::Values(
        save_during_request{"this photo's request answers late", {"--result-delay", "600"}, false, true, 1},
        save_during_request{"the request on its way is another photo's", {"--result-delay", "600"}, true, true, 2},
        save_during_request{"the service answers with an error", {"--fault", "error"}, false, false, 1}));

TEST_F(AiRequests, APhotoChangedDuringTheWaitDropsTheResult)
{
    start(with_shadows);
    window.on_progress = [&](int percent) {
        if (percent == 0)
            QTimer::singleShot(0, [&] { pipeline.note_photo_loaded("/photos/other.png"); });
    };
    calc(false);
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(pipeline.document.ai_mask().empty());
    EXPECT_FALSE(pipeline.ai_mask_present);
    // No shadow is asked for a photo that is no longer shown.
    EXPECT_TRUE(pipeline.document.ai_shadow().empty());
    EXPECT_FALSE(pipeline.ai_mask_busy);
}

// The shadow's input is handed to the request and made into its bitmap
// beside the window, which goes on meanwhile: a step to another photo then
// leaves that photo clean (the first photo's shadow is dropped as it comes),
// and a save of it asks for its own mask and shadow.
TEST_F(AiRequests, AStepWhileTheShadowIsAskedLeavesTheNextPhotoCleanAndItsSaveAsksItsOwn)
{
    start(with_shadows);
    bool stepped = false;
    window.on_progress = [&](int percent) {
        // Half way with the mask in: the shadow's request has just gone.
        if (percent != 50 || !pipeline.ai_mask_present || stepped)
            return;
        stepped = true;
        QTimer::singleShot(0, [&] {
            // As a load does: the next photo, with no planes of its own yet.
            pipeline.image_input = photo_with_object();
            pipeline.image_input_rotated = pipeline.image_input;
            pipeline.document.read_ai_mask(vel::plane());
            pipeline.document.read_ai_shadow(vel::plane(), pipeline.document.ai_shadow_rotation());
            pipeline.ai_mask_present = false;
            pipeline.ai_shadow_present = false;
            pipeline.note_photo_loaded("/photos/next.png");
        });
    };
    calc(false);
    ASSERT_TRUE(stepped) << "the shadow was asked";
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(pipeline.document.ai_shadow().empty()) << "the first photo's shadow is not the next one's";
    EXPECT_FALSE(pipeline.ai_shadow_present);
    EXPECT_TRUE(pipeline.document.ai_mask().empty()) << "nor its mask";
    EXPECT_FALSE(pipeline.ai_mask_busy);
    EXPECT_EQ(window.mask_requests, 1);

    EXPECT_TRUE(pipeline.ai_mask_for_save());
    EXPECT_EQ(window.mask_requests, 2) << "the save asked the next photo's own";
    EXPECT_EQ(pipeline.document.ai_mask().size(), QSize(320, 240));
    EXPECT_EQ(pipeline.document.ai_shadow().size(), QSize(320, 240));
    EXPECT_TRUE(pipeline.ai_shadow_present);
}

TEST_F(AiRequests, APhotoReplacedWithoutNoticeIsKnownByItsPixels)
{
    start(with_shadows);
    // A loader that only replaces the photo, under the same path.
    window.on_progress = [&](int percent) {
        if (percent == 0)
            QTimer::singleShot(0, [&] {
                pipeline.image_input = photo_with_object();
                pipeline.image_input_rotated = pipeline.image_input;
            });
    };
    calc(false);
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(pipeline.document.ai_mask().empty());
    EXPECT_FALSE(pipeline.ai_mask_present);
    // No shadow is asked for a photo that is no longer shown.
    EXPECT_TRUE(pipeline.document.ai_shadow().empty());
    EXPECT_FALSE(pipeline.ai_mask_busy);
}

TEST_F(AiRequests, AHandleLostDuringTheWaitEndsTheCall)
{
    start(with_shadows);
    window.on_progress = [&](int percent) {
        if (percent == 0)
            QTimer::singleShot(0, [&] { qDeleteAll(front.findChildren<zev::ml_task_handle*>()); });
    };
    calc(false);
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(pipeline.document.ai_mask().empty());
    EXPECT_TRUE(pipeline.document.ai_shadow().empty());
    EXPECT_FALSE(pipeline.ai_mask_busy);
    EXPECT_EQ(pipeline.ai_mask_state, 0);
}

TEST_F(AiRequests, RequestsWithoutAnAnswerEndAndRunDone)
{
    // An unstarted front gives no handle.
    zev::ml_integration unstarted;
    pipeline.use_ml_front(&unstarted);
    pipeline.construction_finished = true;
    pipeline.image_input = photo_with_object();
    pipeline.image_input_rotated = pipeline.image_input;
    calc(false);
    EXPECT_EQ(done_calls, 1);
    EXPECT_FALSE(pipeline.ai_mask_busy);
    EXPECT_EQ(pipeline.ai_mask_state, 0);

    // No front or no photo: done runs too. A window not yet built asks
    // nothing and leaves done to the call made once it is.
    pipeline.use_ml_front(nullptr);
    calc(false);
    pipeline.image_input = vel::photo_image();
    calc(false);
    EXPECT_EQ(done_calls, 3);
    pipeline.image_input = photo_with_object();
    pipeline.construction_finished = false;
    pipeline.ai_mask_state = 2;
    calc(false);
    EXPECT_EQ(done_calls, 3);
    EXPECT_EQ(pipeline.ai_mask_state, 0);
}

// Without a service no mask can come: a save that would wait for one
// writes what the user made, and asks nothing. A front that stopped (the
// program closes) gives no answer either, yet that is no answer: no save.
TEST_F(AiRequests, ASaveWithoutAServiceGoesOnWithoutTheMask)
{
    zev::ml_integration unstarted;
    window.pipeline = &pipeline;
    pipeline.construction_finished = true;
    pipeline.image_input = photo_with_object();
    pipeline.image_input_rotated = pipeline.image_input;
    pipeline.note_photo_loaded("/photos/car.png");
    for (zev::ml_integration* front : {static_cast<zev::ml_integration*>(nullptr), &unstarted})
    {
        pipeline.use_ml_front(front);
        EXPECT_TRUE(pipeline.ai_mask_for_save()) << (front ? "an unstarted front" : "no front");
        EXPECT_FALSE(pipeline.ai_mask_present);
        EXPECT_EQ(window.mask_requests, 0);
    }
    start(without_shadows);
    front.stop();
    EXPECT_FALSE(pipeline.ai_mask_for_save()) << "a stopped front";
}

TEST_F(AiRequests, ASuccessWithoutAnEightBitMaskIsReportedAsTheMaskFailure)
{
    pipeline.image_input = photo_with_object();
    pipeline.image_input_rotated = pipeline.image_input;
    pipeline.note_photo_loaded("/photos/car.png");
    const vel::plane before = pipeline_test::make_plane(320, 240, 77);
    pipeline.document.read_ai_mask(before);
    zev::ml_task_handle without_task(nullptr);
    zev::message_box_recorder boxes;
    pipeline.get_ai_mask(true, &without_task, pipeline.current_photo_tag());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error while getting AI mask");
    EXPECT_TRUE(same_pixels(pipeline.document.ai_mask(), before));
    EXPECT_EQ(window.count("repaint_thumbnails"), 0);

    // A shadow handler without a handle stores nothing and shows nothing.
    pipeline.get_ai_shadow(true, nullptr, pipeline.current_photo_tag());
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(pipeline.document.ai_shadow().empty());
}

// The folder run over a temporary folder.
class AiFolderRun : public AiRequests
{
protected:
    void make_folder(const QStringList& names)
    {
        ASSERT_TRUE(folder.isValid());
        for (const QString& name : names)
        {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    std::vector<std::string> loads() const
    {
        std::vector<std::string> result;
        for (const std::string& call : window.calls)
            if (call.rfind("load ", 0) == 0)
                result.push_back(call.substr(5));
        return result;
    }

    QTemporaryDir folder;
};

TEST_F(AiFolderRun, EveryPhotoInNameOrderSkippingHiddenAndBrushFiles)
{
    start(without_shadows);
    make_folder({"b.png", "a.png", ".hidden.png", "a.png.brush", "c.png"});
    pipeline.note_photo_loaded(folder.filePath("b.png"));
    pipeline.calculate_all_in_folder();
    EXPECT_EQ(loads(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(window.mask_requests, 3);
    EXPECT_EQ(window.count("save_brush"), 3);
    EXPECT_EQ(window.count("enable_ai_buttons"), 1);
    EXPECT_TRUE(pipeline.allow_auto_ai_mask);
    EXPECT_TRUE(pipeline.ai_mask_present);

    // A hidden current photo takes the hidden ones in.
    window.calls.clear();
    pipeline.note_photo_loaded(folder.filePath(".hidden.png"));
    pipeline.calculate_all_in_folder();
    EXPECT_EQ(loads(), (std::vector<std::string>{".hidden.png", "a.png", "b.png", "c.png"}));
}

TEST_F(AiFolderRun, AbortAndCancelStopAfterTheCurrentPhoto)
{
    start(without_shadows);
    make_folder({"a.png", "b.png", "c.png"});
    for (const bool by_dialog : {false, true})
    {
        SCOPED_TRACE(by_dialog ? "saving dialog's Cancel" : "Abort");
        window.calls.clear();
        pipeline.batch_abort_requested = false;
        window.cancelled = true;  // left from before: the run clears it
        pipeline.note_photo_loaded(folder.filePath("a.png"));
        bool allowed_during_run = true;
        window.on_progress = [&](int percent) {
            if (percent != 0)
                return;
            allowed_during_run = pipeline.allow_auto_ai_mask;
            // Pressed while the first photo's request waits.
            QTimer::singleShot(0, [&] {
                if (by_dialog)
                    window.cancelled = true;
                else
                    pipeline.batch_abort_requested = true;
                // A second run asked for meanwhile does not start.
                pipeline.calculate_all_in_folder();
            });
        };
        pipeline.calculate_all_in_folder();
        window.on_progress = nullptr;
        EXPECT_EQ(loads(), std::vector<std::string>{"a.png"});
        EXPECT_FALSE(allowed_during_run);
        EXPECT_TRUE(pipeline.ai_mask_present);
        EXPECT_EQ(window.count("enable_ai_buttons"), 1);
    }
}

TEST_F(AiFolderRun, WithoutACurrentPhotoTheRunOnlyRestoresTheButtons)
{
    pipeline.calculate_all_in_folder();
    EXPECT_EQ(window.count("enable_ai_buttons"), 1);
    EXPECT_TRUE(loads().empty());
}
}  // namespace
