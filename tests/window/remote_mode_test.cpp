// Remote mode through a double of the window it serves: the partner's
// channel, held commands and what reaches the window.
#include "src/window/remote_mode.h"

#include <cstdlib>
#include <optional>

#include <QGuiApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "src/document/operation_guard.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/window/window_environment.h"
#include "toolkit/core/named_parameter.h"
#include "tests/document/unreached_keepers.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "wire_fixture.h"

namespace
{
// The window as remote mode sees it: records the calls that reach it; the
// keepers and panels are not asked for on these roads.
class recording_remote_host : public vel::window_services
{
public:
    explicit recording_remote_host(const QString& settings_file)
        : stored(widget, {}, settings_file), pipeline(pipeline_window, editing)
    {
    }

    // What remote mode announces is recorded.
    void hear(const vel::remote_mode& remote)
    {
        using news = vel::remote_announcer;
        const news* announce = &remote.announce;
        QObject::connect(announce, &news::auto_ai_mask_changed, [this] { calls << "auto_ai_mask_changed"; });
        QObject::connect(announce, &news::partner_photo_named,
                         [this](const QString& path) { calls << "open_partner_photo " + path; });
        QObject::connect(announce, &news::partner_ai_mask_wanted, [this] { calls << "request_automatic_ai"; });
        QObject::connect(announce, &news::partner_export_folder_set,
                         [this](const QString& folder) { calls << "export_location " + folder; });
        QObject::connect(announce, &news::partner_folder_save_asked, [this] { calls << "save_whole_folder"; });
        QObject::connect(announce, &news::partner_quit_asked, [this] { calls << "close_for_partner"; });
    }

    // ---- vel::window_services ----
    QWidget* window_widget() override { return &widget; }
    void update_images(bool) override { calls << "update_images"; }
    void update_images(std::unique_ptr<vel::update_images_parameters>&, bool) override { calls << "update_images"; }
    void repaint_views() override { unexpected("repaint_views"); }
    void repaint_main_view() override { unexpected("repaint_main_view"); }
    void observe(const QString&) override { unexpected("observe"); }
    void show_status(const QString&) override { unexpected("show_status"); }

private:
    [[noreturn]] static void unexpected(const char* call)
    {
        ADD_FAILURE() << "remote mode asked the window for " << call;
        std::abort();
    }

    QWidget widget;

public:
    QStringList calls;
    vel::settings_keeper stored;
    vel::editing_state editing;
    pipeline_test::recording_window pipeline_window;
    vel::mask_pipeline pipeline;
    vel::operation_guard operations{[](vel::operation_guard::follow_up) {}};
    // The commands tested neither load nor save; the newcomer watch has
    // nothing waiting.
    keeper_doubles::unreached_keepers keepers{editing, pipeline, operations, stored};
};

class RemoteMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        environment_before = vel::main_window_environment();
        display_name_before = QGuiApplication::applicationDisplayName();
        remote_before = zev::named_parameter<bool>::get("in_remote_mode", false);
        vel::window_environment& environment = vel::main_window_environment();
        environment.remote_endpoint = wire::name_in_band(wire::port_band::bound_at_once);
        environment.remote_port = 0;
        environment.exit_process = [this](int code) { exit_code = code; };
    }
    void TearDown() override
    {
        vel::main_window_environment() = environment_before;
        QGuiApplication::setApplicationDisplayName(display_name_before);
        zev::named_parameter<bool>::set("in_remote_mode", remote_before);
    }

    QTemporaryDir folder;
    vel::window_environment environment_before;
    QString display_name_before;
    bool remote_before = false;
    std::optional<int> exit_code;
};

// A command that would change the window waits while a long operation runs
// and reaches the window once it has ended; one that only raises the window
// is answered meanwhile.
TEST_F(RemoteMode, APartnersCommandWaitsForTheRunningOperationThenReachesTheWindow)
{
    recording_remote_host window(folder.filePath("settings.ini"));
    vel::remote_mode remote(window, window.editing, window.pipeline, window.operations, window.keepers.brushes,
                            window.keepers.outputs, window.stored, window.keepers.browser, window.keepers.newcomers);
    window.hear(remote);
    ASSERT_TRUE(remote.start_remote_mode());
    EXPECT_FALSE(exit_code);
    remote.resume_remote_queue();
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(remote.ipc_server.port()));

    std::optional<vel::operation_guard::scope> operation;
    operation.emplace(window.operations, vel::operation::folder_save);
    partner.write(wire::command_frame(
        1, "SetPath",
        wire::map_variant({{"Name", wire::string_variant("ExportLocation")}, {"Value", wire::string_variant("/out")}})));
    partner.write(
        wire::command_frame(2, "DoAction", wire::map_variant({{"Name", wire::string_variant("ActivateWindow")}})));
    // A question behind a held command waits with it: it never overtakes
    // what came before it.
    EXPECT_FALSE(partner.next_frame(300));
    EXPECT_TRUE(window.calls.isEmpty());

    operation.reset();
    const auto set = partner.next_frame();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->id, 1);
    EXPECT_EQ(window.calls, QStringList{"export_location /out/"});
    const auto raised = partner.next_frame();
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 2);
}
// The boxes the partner sets are the editing state's values: set there
// whether or not a panel shows them (none is built here), each once; only
// "Auto Calculate" tells the window, whose box's click asks for more.
TEST_F(RemoteMode, APartnersBoxesAreSetInTheEditingStateWithoutAPanel)
{
    recording_remote_host window(folder.filePath("settings.ini"));
    vel::remote_mode remote(window, window.editing, window.pipeline, window.operations, window.keepers.brushes,
                            window.keepers.outputs, window.stored, window.keepers.browser, window.keepers.newcomers);
    window.hear(remote);
    ASSERT_TRUE(remote.start_remote_mode());
    remote.resume_remote_queue();
    wire::test_client partner;
    ASSERT_TRUE(partner.connect_to(remote.ipc_server.port()));
    const auto action = [&partner](qint32 id, const char* name, bool with_enabled = false) {
        QList<QPair<QString, QByteArray>> arguments{{"Name", wire::string_variant(name)}};
        if (with_enabled)
            arguments.append({"Enabled", wire::bool_variant(true)});
        partner.write(wire::command_frame(id, "DoAction", wire::map_variant(arguments)));
        const auto answer = partner.next_frame();
        ASSERT_TRUE(answer) << name;
        EXPECT_EQ(answer->id, id) << name;
    };
    const vel::photo_edits& edits = window.editing.edits();
    action(1, "EnableAutoMode");
    action(2, "EnableAutoAIMode");
    action(3, "IgnoreOrientation", true);
    EXPECT_TRUE(edits.auto_save);
    EXPECT_TRUE(edits.auto_ai_mask);
    EXPECT_TRUE(edits.ignore_orientation);
    EXPECT_EQ(window.calls, QStringList{"auto_ai_mask_changed"});

    action(4, "EnableAutoAIMode");
    EXPECT_EQ(window.calls, QStringList{"auto_ai_mask_changed"}) << "no change, nothing to follow";
    action(5, "DisableAutoMode");
    action(6, "DisableAutoAIMode");
    action(7, "IgnoreOrientation");
    EXPECT_FALSE(edits.auto_save);
    EXPECT_FALSE(edits.auto_ai_mask);
    EXPECT_FALSE(edits.ignore_orientation);
    EXPECT_EQ(window.calls, (QStringList{"auto_ai_mask_changed", "auto_ai_mask_changed"}));
    EXPECT_FALSE(window.editing.value_changes().changed()) << "none is a value the side file keeps";
}
}  // namespace
