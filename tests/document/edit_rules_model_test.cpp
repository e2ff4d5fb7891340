// The rules a photo's side file and the values shown keep, checked over
// random runs of what a user does with five photos, against a small record
// of what each photo was given:
// - a photo's side file holds its own values and planes only: its record's
//   values are the ones given to that photo, its brush plane, polygons and
//   AI shadow the ones given to it, the shadow turned only by that photo's
//   own turns of the dial (as the photo edited alone would have it);
// - a step or a quit with nothing changed since the side file was written
//   or read leaves every side file's bytes and time as they were, and the
//   window holds no unsaved edit then;
// - every value shown is the current photo's, and for a photo without a
//   side file the values in force, in the same run and after a restart;
//   "Shrink Mask"'s settings key keeps the user's last click of it: a side
//   file read back leaves it as it is.
// The runs go through the user's roads: the step keys' shortcuts, Ctrl+S, a
// click on a tick, a value the rotation dial reports, the window closed and
// made again (which opens the last photo), Reset (and a photo opened after
// it). A stroke, a polygon and an AI result are put in as the view and the
// service's answer put them.
// A fixed seed runs in CI; VELTRIM_EDIT_RULES_SEED=<n> runs another, and
// VELTRIM_EDIT_RULES_RUNS=<n> that many seeds from it. A failing run prints
// its seed and the operations it made.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/brush_record.h"
#include "src/document/side_file.h"
#include "src/document/side_file_planes.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "tests/document/wait_clock.h"
#include "tests/support/panel_widgets.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/window_rooms.h"

namespace
{
constexpr int photo_count = 5;
constexpr int photo_width = 24;
constexpr int photo_height = 18;

// The values a photo is given that the checks follow.
struct given_values
{
    int rotation = 0;  // thousandths of a degree
    bool shrink = false;
    bool blur_inward = false;
    friend bool operator==(const given_values& a, const given_values& b)
    {
        return a.rotation == b.rotation && a.shrink == b.shrink && a.blur_inward == b.blur_inward;
    }
};

std::string text_of(const given_values& v)
{
    return "rotation " + std::to_string(v.rotation) + " shrink " + std::to_string(v.shrink) + " inward " +
           std::to_string(v.blur_inward);
}

// What one photo was given, as its side file should hold it.
struct given_photo
{
    given_values values;
    vel::plane brush;  // empty: neutral
    std::optional<vel::plane> shadow;
    float shadow_turned_to = 0;
    vel::polygon_list polygons;
};

vel::plane neutral_plane()
{
    vel::plane plane(photo_width, photo_height);
    plane.fill(zev::pixel_w{{vel::plane_untouched}});
    return plane;
}

bool same_plane(const vel::plane& a, const vel::plane& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    const int64_t count = int64_t(a.width()) * a.height();
    for (int64_t i = 0; i < count; ++i)
        if (a.impl.data[i][0] != b.impl.data[i][0])
            return false;
    return true;
}

bool uniform_or_empty(const vel::plane& plane)
{
    const int64_t count = int64_t(plane.width()) * plane.height();
    for (int64_t i = 1; i < count; ++i)
        if (plane.impl.data[i][0] != plane.impl.data[0][0])
            return false;
    return true;
}

float degrees_of(int thousandths)
{
    return static_cast<float>(double(thousandths) / 1000.0);
}

// A side file's bytes and time.
struct file_seen
{
    bool exists = false;
    QByteArray sha1;
    qint64 modified_ms = 0;
    friend bool operator==(const file_seen& a, const file_seen& b)
    {
        return a.exists == b.exists && a.sha1 == b.sha1 && a.modified_ms == b.modified_ms;
    }
};

file_seen see(const QString& path)
{
    file_seen seen;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return seen;
    seen.exists = true;
    seen.sha1 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    seen.modified_ms = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    return seen;
}

class EditRulesModel : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        clear_pending_quit();
        vel::set_document_wait_clock(ticking_wait_clock());
        ASSERT_TRUE(folder.isValid());
        const QColor colours[photo_count] = {QColor(200, 50, 50), QColor(40, 180, 60), QColor(30, 60, 200),
                                             QColor(220, 200, 40), QColor(120, 40, 160)};
        for (int i = 0; i < photo_count; ++i)
        {
            QImage image(photo_width, photo_height, QImage::Format_RGB32);
            image.fill(colours[i]);
            // A little subject, so that the photo has edges.
            for (int y = 5; y < 13; ++y)
                for (int x = 6; x < 18; ++x)
                    image.setPixel(x, y, qRgb(250, 250, 250));
            ASSERT_TRUE(image.save(photo(i), "PNG"));
        }
    }
    void TearDown() override
    {
        window.reset();
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }

    QString photo(int index) const { return folder.filePath(QStringLiteral("p%1.png").arg(index + 1)); }
    QString side_file(int index) const { return vel::brush_side_file(photo(index)); }

    void start_window()
    {
        window = make_window();
        ASSERT_TRUE(window);
        vel::rooms(*window).newcomers.newcomer_quiet_ms = 0;
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 20 && vel::rooms(*window).operations.running(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }
    // The user rests: the rotation dial's wait runs out, as its timer would.
    void rest()
    {
        vel::rooms(*window).editing.apply_held_change(vel::editing_state::held_change::rotation);
        settle();
    }
    int current_index() const
    {
        for (int i = 0; i < photo_count; ++i)
            if (vel::rooms(*window).editing.photo_path() == photo(i))
                return i;
        return -1;
    }
    void step(bool forward)
    {
        EXPECT_EQ(fire_shortcut(*window, QKeySequence(Qt::CTRL + (forward ? Qt::Key_Right : Qt::Key_Left))), 1);
        settle();
    }
    void turn_dial(int thousandths)
    {
        widgets_of(vel::rooms(*window).manipulations).dial_rotation().set_value(degrees_of(thousandths), true);
        settle();
    }
    void click(QAbstractButton& button)
    {
        button.click();
        settle();
    }
    // A stroke as the view leaves it: a patch of the brush plane painted.
    void stroke(int x, int y, unsigned char value)
    {
        {
            vel::photo_document::brush_painting paint(vel::rooms(*window).pipeline.document);
            vel::plane& brush = paint.plane();
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx)
                    brush.impl.data[int64_t(y + dy) * brush.width() + x + dx][0] = value;
        }
        vel::rooms(*window).pipeline.update_image_mask_combined_rotated();
        settle();
    }
    // A polygon as the polygon tool closes it.
    void add_polygon(const vel::mask_polygon& polygon)
    {
        vel::polygon_list list = vel::rooms(*window).pipeline.document.polygons().polygons();
        list.push_back(polygon);
        vel::rooms(*window).pipeline.document.replace_polygons(list);
        vel::rooms(*window).pipeline.update_polygons();
        settle();
    }
    // An AI mask and shadow as the service's answers put them: the shadow
    // arrives at the rotation in force.
    vel::plane give_ai_result(int seed)
    {
        vel::plane mask(photo_width, photo_height);
        vel::plane shadow(photo_width, photo_height);
        for (int y = 0; y < photo_height; ++y)
            for (int x = 0; x < photo_width; ++x)
            {
                mask.impl.data[y * photo_width + x][0] = static_cast<unsigned char>((x * 255) / (photo_width - 1));
                shadow.impl.data[y * photo_width + x][0] =
                    static_cast<unsigned char>((y * 200) / (photo_height - 1) + (x * seed) % 50);
            }
        vel::mask_pipeline& pipeline = vel::rooms(*window).pipeline;
        pipeline.document.set_ai_mask(mask);
        pipeline.document.set_ai_shadow(shadow, pipeline.current_rotation());
        pipeline.update_image_mask_combined_rotated();
        settle();
        return shadow;
    }
    given_values shown() const
    {
        const vel::photo_edits& edits = vel::rooms(*window).editing.edits();
        return given_values{vel::thousandths_of(edits.rotation), edits.shrink_mask, edits.mask_blur_inward};
    }

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
};

// What a side file holds, against what its photo was given; empty when they agree.
std::string side_file_disagrees(const QString& path, const given_photo& given)
{
    QString refusal;
    const auto planes = vel::read_side_file_planes(path, QSize(), vel::planes_size::the_photos, refusal);
    if (!planes)
        return "unreadable: " + refusal.toStdString();
    const auto packet = planes->description ? vel::parse_brush_record(*planes->description) : std::nullopt;
    const auto record = packet ? vel::brush_record_from_packet(*packet) : std::nullopt;
    if (!record)
        return "no record";
    given_values stored;
    stored.rotation = record->number(vel::record_number::rotation_dial).value_or(-999999);
    stored.shrink = record->flag(vel::record_flag::shrink_mask).value_or(-1) != 0;
    stored.blur_inward = record->flag(vel::record_flag::mask_blur_alt).value_or(-1) != 0;
    if (!(stored == given.values))
        return "record " + text_of(stored) + ", given " + text_of(given.values);
    if (!same_plane(planes->brush, given.brush.empty() ? neutral_plane() : given.brush))
        return "brush plane differs";
    if (record->polygons != given.polygons)
        return "polygons: " + std::to_string(record->polygons.size()) + ", given " +
               std::to_string(given.polygons.size());
    if (given.shadow)
    {
        if (planes->ai_shadow.empty())
            return "no shadow plane";
        if (!same_plane(planes->ai_shadow, *given.shadow))
        {
            int differing = 0;
            const int64_t count = int64_t(photo_width) * photo_height;
            for (int64_t i = 0; i < count; ++i)
                differing += planes->ai_shadow.impl.data[i][0] != given.shadow->impl.data[i][0];
            return "shadow plane differs in " + std::to_string(differing) + " pixels";
        }
    }
    else if (!planes->ai_shadow.empty() && !uniform_or_empty(planes->ai_shadow))
        return "a shadow the photo was not given";
    return {};
}

// One random run: the operations made, for the report of a failure.
struct run_log
{
    std::vector<std::string> operations;
    std::string text() const
    {
        std::string all;
        for (std::size_t i = 0; i < operations.size(); ++i)
            all += "  " + std::to_string(i + 1) + ". " + operations[i] + "\n";
        return all;
    }
};

TEST_F(EditRulesModel, RandomRunsKeepEachPhotosSideFileAndShownValuesItsOwn)
{
    const unsigned first_seed = qEnvironmentVariableIsSet("VELTRIM_EDIT_RULES_SEED")
                                    ? unsigned(qEnvironmentVariableIntValue("VELTRIM_EDIT_RULES_SEED"))
                                    : 20261217u;
    const int runs = std::max(1, qEnvironmentVariableIntValue("VELTRIM_EDIT_RULES_RUNS"));
    const int operations = 200;
    for (int run = 0; run < runs; ++run)
    {
        const unsigned seed = first_seed + unsigned(run);
        SCOPED_TRACE("seed " + std::to_string(seed));
        if (run > 0)
        {
            window.reset();
            for (int i = 0; i < photo_count; ++i)
                QFile::remove(side_file(i));
            store()->clear();
        }
        std::mt19937 random(seed);
        const auto pick = [&random](int below) { return int(random() % unsigned(below)); };
        run_log log;

        std::array<given_photo, photo_count> given;
        std::array<bool, photo_count> unsaved{};
        given_values in_force;
        // What "Shrink Mask"'s key holds: the user's last click (none yet).
        bool shrink_clicked = false;
        start_window();
        vel::rooms(*window).browser.load_photo(photo(0), vel::photo_load::update_images | vel::photo_load::with_brush);
        settle();
        ASSERT_EQ(current_index(), 0);
        given[0].values = in_force;

        const int angles[] = {0, 2500, -1250, 5000, 750};
        for (int op = 0; op < operations; ++op)
        {
            const int at = current_index();
            ASSERT_GE(at, 0) << "no photo of the run is current\n" << log.text();
            std::array<file_seen, photo_count> before;
            for (int i = 0; i < photo_count; ++i)
                before[i] = see(side_file(i));
            // The photos whose side file may be written by this operation.
            std::array<bool, photo_count> may_write{};
            const auto leave = [&] {
                // Leaving writes the photo's edits, or its first side file;
                // a photo without edits keeps its side file as it is.
                may_write[at] = unsaved[at] || !before[at].exists;
                unsaved[at] = false;
            };
            const auto arrive = [&](int index) {
                if (QFileInfo::exists(side_file(index)))
                    in_force = given[index].values;
                else
                    given[index] = given_photo{in_force, {}, std::nullopt, 0, {}};
            };

            const int kind = pick(100);
            if (kind < 30)
            {
                const bool forward = pick(3) != 0;
                log.operations.push_back(std::string(forward ? "Ctrl+Right" : "Ctrl+Left") + " from p" +
                                         std::to_string(at + 1));
                leave();
                step(forward);
                const int expected = (at + (forward ? 1 : photo_count - 1)) % photo_count;
                ASSERT_EQ(current_index(), expected) << log.text();
                arrive(expected);
                if (pick(2) == 0)
                {
                    log.operations.back() += ", rest";
                    rest();
                }
            }
            else if (kind < 45)
            {
                int angle = angles[pick(int(std::size(angles)))];
                // A turn that changes the angle.
                if (angle == in_force.rotation)
                    angle = angles[(std::find(std::begin(angles), std::end(angles), angle) - std::begin(angles) + 1) %
                                   std::size(angles)];
                log.operations.push_back("dial " + std::to_string(angle) + " on p" + std::to_string(at + 1));
                turn_dial(angle);
                rest();
                {
                    in_force.rotation = angle;
                    unsaved[at] = true;
                    given_photo& g = given[at];
                    g.values = in_force;
                    if (g.shadow)
                    {
                        const float to = degrees_of(angle);
                        *g.shadow = g.shadow->rotated(to - g.shadow_turned_to, true);
                        g.shadow_turned_to = to;
                    }
                }
            }
            else if (kind < 53)
            {
                log.operations.push_back("Shrink Mask clicked on p" + std::to_string(at + 1));
                click(widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask());
                in_force.shrink = !in_force.shrink;
                shrink_clicked = in_force.shrink;
                given[at].values = in_force;
                unsaved[at] = true;
            }
            else if (kind < 60)
            {
                log.operations.push_back("In clicked on p" + std::to_string(at + 1));
                click(widgets_of(vel::rooms(*window).mask).mask_blur_alt());
                in_force.blur_inward = !in_force.blur_inward;
                given[at].values = in_force;
                unsaved[at] = true;
            }
            else if (kind < 70)
            {
                const int x = pick(photo_width - 3);
                const int y = pick(photo_height - 3);
                const unsigned char value = pick(2) == 0 ? 0 : 255;
                log.operations.push_back("stroke at " + std::to_string(x) + "," + std::to_string(y) + " on p" +
                                         std::to_string(at + 1));
                stroke(x, y, value);
                given_photo& g = given[at];
                if (g.brush.empty())
                    g.brush = neutral_plane();
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        g.brush.impl.data[int64_t(y + dy) * photo_width + x + dx][0] = value;
                unsaved[at] = true;
            }
            else if (kind < 76)
            {
                vel::mask_polygon polygon;
                polygon.white = pick(2) == 0;
                polygon.points = {{float(pick(20)), float(pick(14))}, {float(pick(20) + 2), float(pick(14))},
                                  {float(pick(20)), float(pick(14) + 3)}};
                log.operations.push_back("polygon on p" + std::to_string(at + 1));
                add_polygon(polygon);
                given[at].polygons.push_back(polygon);
                unsaved[at] = true;
            }
            else if (kind < 84)
            {
                const int seed_of_result = pick(7) + 1;
                log.operations.push_back("AI result " + std::to_string(seed_of_result) + " on p" +
                                         std::to_string(at + 1));
                given[at].shadow = give_ai_result(seed_of_result);
                given[at].shadow_turned_to = degrees_of(in_force.rotation);
                unsaved[at] = true;
            }
            else if (kind < 92)
            {
                log.operations.push_back("Ctrl+S on p" + std::to_string(at + 1));
                EXPECT_EQ(fire_shortcut(*window, QKeySequence(Qt::CTRL + Qt::Key_S)), 1);
                settle();
                // A save of the output writes the photo's edits to its side
                // file first, and nothing when there are none.
                may_write[at] = unsaved[at];
                unsaved[at] = false;
            }
            else if (kind < 96)
            {
                log.operations.push_back("quit and restart on p" + std::to_string(at + 1));
                leave();
                window.reset();
                start_window();
                ASSERT_EQ(current_index(), at) << "the last photo is not opened again\n" << log.text();
                rest();
            }
            else
            {
                // Reset writes the photo's edits first, asks whether to
                // remove the folder's side files (No), and leaves no photo
                // open; the values it leaves in force go to the next photo
                // without side file. A photo is opened again.
                const int opened = pick(photo_count);
                log.operations.push_back("Reset on p" + std::to_string(at + 1) + ", then p" +
                                         std::to_string(opened + 1) + " opened");
                leave();
                {
                    zev::message_box_recorder boxes({QMessageBox::No});
                    click(widgets_of(vel::rooms(*window).header).b_reset());
                    ASSERT_EQ(boxes.boxes.size(), 1u) << log.text();
                }
                ASSERT_TRUE(vel::rooms(*window).editing.photo_path().isEmpty()) << log.text();
                in_force = shown();
                vel::rooms(*window).browser.load_photo(photo(opened),
                                            vel::photo_load::update_images | vel::photo_load::with_brush);
                settle();
                ASSERT_EQ(current_index(), opened) << log.text();
                arrive(opened);
            }

            // ---- the checks ----
            const int now = current_index();
            for (int i = 0; i < photo_count; ++i)
            {
                const file_seen after = see(side_file(i));
                if (!may_write[i] && before[i].exists)
                {
                    ASSERT_EQ(after, before[i]) << "p" << i + 1 << "'s side file changed, though nothing of it "
                                                << "was to be written; seed " << seed << ", operations:\n"
                                                << log.text();
                }
                if (!after.exists)
                {
                    ASSERT_FALSE(before[i].exists) << log.text();
                    continue;
                }
                if (i == now && unsaved[i])
                    continue;
                const std::string differs = side_file_disagrees(side_file(i), given[i]);
                ASSERT_EQ(differs, std::string()) << "p" << i + 1 << "'s side file; seed " << seed
                                                  << ", operations:\n"
                                                  << log.text();
            }
            ASSERT_EQ(shown(), in_force) << "shown " << text_of(shown()) << ", given " << text_of(in_force)
                                         << "; seed " << seed << ", operations:\n"
                                         << log.text();
            ASSERT_EQ(widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask().isChecked(),
                      in_force.shrink)
                << log.text();
            ASSERT_EQ(store()->value(QStringLiteral("shrink_mask"), false).toBool(), shrink_clicked)
                << "\"Shrink Mask\"'s key is not the last click; seed " << seed << ", operations:\n"
                << log.text();
            if (!vel::rooms(*window).editing.change_held())
            {
                const bool window_unsaved =
                    vel::rooms(*window).pipeline.document.planes_changed() || vel::rooms(*window).editing.value_changes().changed();
                ASSERT_EQ(window_unsaved, unsaved[now])
                    << "the window's unsaved state; seed " << seed << ", operations:\n"
                    << log.text();
            }
        }
    }
}

// The photo before's rotation reaches neither the shadow read from a
// photo's side file nor that file: a round trip from a turned photo to one
// that is not leaves both shadows as their side files hold them.
TEST_F(EditRulesModel, AShadowReadBackStandsAtItsOwnSideFilesRotation)
{
    start_window();
    vel::rooms(*window).browser.load_photo(photo(1), vel::photo_load::update_images | vel::photo_load::with_brush);
    settle();
    const vel::plane second_shadow = give_ai_result(3);
    step(false);
    ASSERT_EQ(current_index(), 0);
    turn_dial(2500);
    rest();
    give_ai_result(5);
    step(true);
    rest();
    const file_seen second_written = see(side_file(1));
    const file_seen first_written = see(side_file(0));
    QString refusal;
    const auto first_planes = vel::read_side_file_planes(side_file(0), QSize(), vel::planes_size::the_photos, refusal);
    ASSERT_TRUE(first_planes) << refusal.toStdString();
    for (int trip = 0; trip < 3; ++trip)
    {
        SCOPED_TRACE(trip);
        step(false);
        rest();
        EXPECT_TRUE(same_plane(vel::rooms(*window).pipeline.document.ai_shadow(), first_planes->ai_shadow));
        step(true);
        rest();
        ASSERT_EQ(current_index(), 1);
        EXPECT_TRUE(same_plane(vel::rooms(*window).pipeline.document.ai_shadow(), second_shadow));
        EXPECT_EQ(vel::rooms(*window).pipeline.document.ai_shadow_rotation(), 0.0f);
        EXPECT_TRUE(vel::rooms(*window).pipeline.ai_shadow_present);
    }
    window.reset();
    EXPECT_EQ(see(side_file(1)), second_written);
    EXPECT_EQ(see(side_file(0)), first_written);
    const auto second_planes =
        vel::read_side_file_planes(side_file(1), QSize(), vel::planes_size::the_photos, refusal);
    ASSERT_TRUE(second_planes) << refusal.toStdString();
    EXPECT_TRUE(same_plane(second_planes->ai_shadow, second_shadow));
}

// A photo only looked at is no unsaved edit, whatever angle it or the photo
// before has: its side file keeps its bytes and time through steps (with
// and without a rest), a quit and the next start.
TEST_F(EditRulesModel, AVisitWithoutEditsWritesNothingAndLeavesNothingUnsaved)
{
    start_window();
    vel::rooms(*window).browser.load_photo(photo(0), vel::photo_load::update_images | vel::photo_load::with_brush);
    settle();
    turn_dial(2500);
    rest();
    give_ai_result(2);
    step(true);
    turn_dial(-1250);
    rest();
    step(true);
    step(false);
    step(false);
    rest();
    ASSERT_EQ(current_index(), 0);
    std::array<file_seen, 3> written;
    for (int i = 0; i < 3; ++i)
        written[i] = see(side_file(i));
    ASSERT_TRUE(written[0].exists && written[1].exists && written[2].exists);
    const auto unchanged = [&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(see(side_file(i)), written[i]) << "p" << i + 1;
        EXPECT_FALSE(vel::rooms(*window).pipeline.document.planes_changed());
        EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed());
    };
    for (const bool resting : {true, false, true})
    {
        SCOPED_TRACE(resting ? "resting" : "stepping on at once");
        for (const bool forward : {true, true, false, false})
        {
            step(forward);
            if (resting)
            {
                rest();
                unchanged();
            }
        }
    }
    rest();
    unchanged();
    window.reset();
    start_window();
    rest();
    unchanged();
    window.reset();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(see(side_file(i)), written[i]) << "p" << i + 1;
}

// "Shrink Mask" read back from a photo's side file goes on to the next photo
// without one in the same run and after a restart alike.
TEST_F(EditRulesModel, ShrinkMaskOfThePhotoReadLastReachesAPhotoWithoutSideFileAfterARestart)
{
    start_window();
    vel::rooms(*window).browser.load_photo(photo(1), vel::photo_load::update_images | vel::photo_load::with_brush);
    settle();
    step(false);  // p2 gets its side file, unticked
    click(widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask());
    ASSERT_TRUE(vel::rooms(*window).editing.edits().shrink_mask);
    step(true);
    ASSERT_EQ(current_index(), 1);
    EXPECT_FALSE(vel::rooms(*window).editing.edits().shrink_mask);
    // The key keeps the click on p1; p2's record leaves it.
    EXPECT_TRUE(store()->value(QStringLiteral("shrink_mask")).toBool());
    window.reset();
    start_window();
    ASSERT_EQ(current_index(), 1);
    step(true);
    step(true);
    ASSERT_EQ(current_index(), 3);
    EXPECT_FALSE(vel::rooms(*window).editing.edits().shrink_mask);
    EXPECT_FALSE(widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask().isChecked());
    step(true);
    window.reset();
    QString refusal;
    const auto planes = vel::read_side_file_planes(side_file(3), QSize(), vel::planes_size::the_photos, refusal);
    ASSERT_TRUE(planes && planes->description) << refusal.toStdString();
    const auto packet = vel::parse_brush_record(*planes->description);
    const auto record = packet ? vel::brush_record_from_packet(*packet) : std::nullopt;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->flag(vel::record_flag::shrink_mask), 0);
}

// A write whose bytes are the side file's already leaves the file as it is,
// time and all, and counts as written: the partner's "SaveBrush" naming the
// photo's side file, twice.
TEST_F(EditRulesModel, AWriteOfTheBytesAlreadyThereLeavesTheFileAndItsTime)
{
    start_window();
    vel::rooms(*window).browser.load_photo(photo(0), vel::photo_load::update_images | vel::photo_load::with_brush);
    settle();
    stroke(4, 4, 0);
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(side_file(0), true));
    const file_seen written = see(side_file(0));
    EXPECT_TRUE(vel::rooms(*window).side_files.save_brush(side_file(0), true));
    EXPECT_EQ(see(side_file(0)), written);
    // Other bytes are written.
    stroke(8, 8, 255);
    EXPECT_TRUE(vel::rooms(*window).side_files.save_brush(side_file(0), true));
    EXPECT_NE(see(side_file(0)).sha1, written.sha1);
    EXPECT_NE(see(side_file(0)).modified_ms, written.modified_ms);
    // No side file writes a leftover beside it.
    const QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        EXPECT_TRUE(name.endsWith(QStringLiteral(".png")) || name.endsWith(QStringLiteral(".brush")))
            << name.toStdString();
}

// A value set back, after a write, to what the side file held when it was
// read is a change of the file all the same: the second write is not taken
// for the record read before.
TEST_F(EditRulesModel, AValueSetBackAfterAWriteReachesTheSideFile)
{
    start_window();
    vel::rooms(*window).browser.load_photo(photo(0), vel::photo_load::update_images | vel::photo_load::with_brush);
    settle();
    step(true);
    step(false);  // p1's side file read, unticked
    ASSERT_EQ(current_index(), 0);
    const auto shrink_in_file = [&] {
        QString refusal;
        const auto planes =
            vel::read_side_file_planes(side_file(0), QSize(), vel::planes_size::the_photos, refusal);
        const auto packet = planes && planes->description ? vel::parse_brush_record(*planes->description)
                                                          : std::nullopt;
        const auto record = packet ? vel::brush_record_from_packet(*packet) : std::nullopt;
        return record ? record->flag(vel::record_flag::shrink_mask).value_or(-1) : -1;
    };
    ASSERT_EQ(shrink_in_file(), 0);
    click(widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask());
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    EXPECT_EQ(shrink_in_file(), 1);
    click(widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask());
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    EXPECT_EQ(shrink_in_file(), 0);
    EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed());
}
}  // namespace

namespace
{
bool same_photo_pixels(const vel::photo_image& a, const vel::photo_image& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytes_per_pixel() != b.bytes_per_pixel())
        return false;
    const size_t row = size_t(a.width()) * a.bytes_per_pixel();
    for (int y = 0; y < int(a.height()); ++y)
        if (std::memcmp(a.scan_line(y), b.scan_line(y), row) != 0)
            return false;
    return true;
}

// The pixels of the turned AI mask, row by row.
std::vector<unsigned char> turned_mask_pixels(const vel::turned_ai_mask& mask)
{
    std::vector<unsigned char> pixels;
    const zev::image_access_w8 access = mask.access();
    for (int y = 0; y < access.height; ++y)
        for (int x = 0; x < access.width; ++x)
            pixels.push_back(access.at(x, y)[0][0]);
    return pixels;
}

// The crop a side file records, as its four numbers.
std::optional<std::array<int, 4>> recorded_crop(const QString& path)
{
    QString refusal;
    const auto planes = vel::read_side_file_planes(path, QSize(), vel::planes_size::the_photos, refusal);
    const auto packet =
        planes && planes->description ? vel::parse_brush_record(*planes->description) : std::nullopt;
    const auto record = packet ? vel::brush_record_from_packet(*packet) : std::nullopt;
    if (!record)
        return std::nullopt;
    std::array<int, 4> crop{};
    const int corners[] = {vel::record_number::crop_left, vel::record_number::crop_right,
                                                    vel::record_number::crop_top, vel::record_number::crop_bottom};
    for (int i = 0; i < 4; ++i)
        crop[size_t(i)] = record->number(corners[i]).value_or(-1);
    return crop;
}

std::array<int, 4> crop_numbers(const QRectF& crop)
{
    return {int(crop.x()), int(crop.x() + crop.width()), int(crop.y()), int(crop.y() + crop.height())};
}
}  // namespace

// The angle a side file records is the photo's from its load on: the
// working photo and the turned AI mask stand at it before any wait runs
// out, so that nothing made in between (the automatic AI shadow's request,
// a view, an output) sees the photo before's angle.
TEST_F(EditRulesModel, APhotoStandsAtItsSideFilesAngleAsSoonAsItIsLoaded)
{
    start_window();
    vel::rooms(*window).browser.load_photo(photo(0), vel::photo_load::update_images | vel::photo_load::with_brush);
    settle();
    give_ai_result(4);
    turn_dial(2500);
    rest();
    step(true);
    turn_dial(0);
    rest();
    for (const bool forward : {false, true, false})
    {
        SCOPED_TRACE(forward ? "to p2" : "to p1");
        step(forward);
        ASSERT_EQ(current_index(), forward ? 1 : 0);
        EXPECT_FALSE(vel::rooms(*window).editing.change_held());
        const vel::photo_image loaded_turned = vel::rooms(*window).pipeline.image_input_rotated;
        const std::vector<unsigned char> mask_turned = turned_mask_pixels(vel::rooms(*window).pipeline.image_mask_rotated);
        rest();
        EXPECT_TRUE(same_photo_pixels(loaded_turned, vel::rooms(*window).pipeline.image_input_rotated));
        EXPECT_EQ(mask_turned, turned_mask_pixels(vel::rooms(*window).pipeline.image_mask_rotated));
        EXPECT_FALSE(vel::rooms(*window).pipeline.document.planes_changed());
        EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed());
    }
}

// The crop the aspect ratio fits while "Shrink Mask" is ticked is the crop
// shown and saved: leaving the photo writes it to its side file.
TEST_F(EditRulesModel, ACropFittedToTheAspectRatioReachesTheSideFile)
{
    start_window();
    vel::rooms(*window).browser.load_photo(photo(0), vel::photo_load::update_images | vel::photo_load::with_brush);
    settle();
    click(widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask());
    click(widgets_of(vel::rooms(*window).mask).checkbox_aspect_ratio());
    step(true);
    step(false);
    ASSERT_EQ(current_index(), 0);
    ASSERT_FALSE(vel::rooms(*window).pipeline.document.planes_changed() || vel::rooms(*window).editing.value_changes().changed());
    const QRectF before = vel::rooms(*window).pipeline.document.crop();
    // The photo is 4 : 3 already; 2 : 3 is typed.
    auto& numerator = widgets_of(vel::rooms(*window).mask).le_aspect_ratio_numerator();
    numerator.selectAll();
    QTest::keyClicks(&numerator, QStringLiteral("2"));
    settle();
    const QRectF fitted = vel::rooms(*window).pipeline.document.crop();
    ASSERT_NE(fitted, before);
    step(true);
    EXPECT_EQ(recorded_crop(side_file(0)), crop_numbers(fitted));
}
