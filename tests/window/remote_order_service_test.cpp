// The window served by the remote order API: the account comes from the
// configuration or the environment, masks come back through Calculate Mask
// and Auto Calculate, and without an account the user is told so.
#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ml/ml_service_interface.h"
#include "tests/ml/ml_test_support.h"
#include "tests/ml/stellon_order_api_fixture.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/message_box_responder.h"

#include "tests/window/window_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
// Both values are distinctive because expect_account_kept_secret searches for them with
// contains(): a short or common string would match unrelated log lines. The fake API is built with
// the same pair, so it and the configuration agree unless a test writes something else.
const QString token = QStringLiteral("TOKEN-6b1f-secret");
const QString account = QStringLiteral("ACCOUNT-77-secret");

// Sets or clears an environment variable while it lives.
class environment_value
{
public:
    // The old state is read in the initialiser list, before the body changes the variable. The
    // separate flag is needed because qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    environment_value(const char* name, const std::optional<QByteArray>& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), previous(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Objects for the same variable nest: the one made last is destroyed first and puts back what
    // it found, so the outermost restores the value from before the test.
    ~environment_value()
    {
        if (had)
            qputenv(name, previous);
        else
            qunsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name;
    bool had;
    QByteArray previous;
};

class RemoteOrderServiceWindow : public WindowTest
{
protected:
    // Writing and removal both take the path from here, so TearDown deletes exactly the file that
    // write_config made.
    QString config_path() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath("Kestrune/veltrim.json");
    }
    // The user's configuration; it stays for the test, since the account is
    // read from it at each order.
    bool write_config(const QJsonObject& ml)
    {
        QFile file(config_path());
        // The folder has to exist before the file can be opened for writing, so mkpath comes
        // first; the QFile above has not touched the disk yet.
        if (!QDir().mkpath(QFileInfo(config_path()).path()) || !file.open(QIODevice::WriteOnly))
            return false;
        // WriteOnly truncates, so each call replaces the whole configuration: a key left out of
        // the new object is gone, not kept from the last call. The file is closed when the
        // function returns, so the caller can order at once.
        file.write(QJsonDocument(QJsonObject{{"ml", ml}}).toJson());
        return true;
    }
    void TearDown() override
    {
        // Runs after failed assertions too, so one test's account does not reach the next.
        QFile::remove(config_path());
        WindowTest::TearDown();
    }

    // Red subjects on a light backdrop, saved as photos in the folder.
    static QStringList photos_in(const QTemporaryDir& folder, const QStringList& names)
    {
        // The subject covers x 60 to 179 and y 40 to 119. The tests therefore probe (120, 80) as
        // subject and (10, 10) as backdrop; moving the rectangle means moving those points.
        QImage image(240, 160, QImage::Format_RGB32);
        image.fill(QColor(228, 232, 236));
        QPainter painter(&image);
        painter.fillRect(QRect(60, 40, 120, 80), QColor(170, 30, 25));
        painter.end();
        QStringList paths;
        for (const QString& name : names)
        {
            paths << folder.filePath(name);
            image.save(paths.last());
        }
        return paths;
    }

    // The mask of the photo in hand, as the mask pipeline reads it: 255 on the subject.
    static int subject_level(const MainWindow& window, int x, int y)
    {
        // The stored mask is inverted, with low values on the subject: a stored 30 gives 225,
        // which passes the subject's check of more than 200.
        return 255 - vel::rooms(window).pipeline.document.ai_mask().scan_line(y)[x];
    }

    // No account value reaches the log or the settings store.
    void expect_account_kept_secret(const ml_test::message_capture& log)
    {
        for (const QString& message : log.messages())
        {
            EXPECT_FALSE(message.contains(token)) << message.toStdString();
            EXPECT_FALSE(message.contains(account)) << message.toStdString();
        }
        const auto settings = store();
        for (const QString& key : settings->allKeys())
        {
            const QString value = settings->value(key).toString();
            EXPECT_FALSE(value.contains(token) || value.contains(account)) << key.toStdString();
        }
    }

    // These members are built before the test body runs, so an account set in the developer's own
    // environment cannot take precedence over the file the test writes.
    environment_value no_token{"VELTRIM_ACCOUNT_TOKEN", std::nullopt};
    environment_value no_account{"VELTRIM_ACCOUNT_ID", std::nullopt};
};

TEST_F(RemoteOrderServiceWindow, CalculateMaskAndAutoCalculateGetTheirMasksFromTheOrderApi)
{
    // The API comes first because the configuration needs its connection string, and it outlives
    // the window, which is declared later.
    stellon_test::FakeOrderApi api(token, account);
    ASSERT_TRUE(write_config({{"connection_string", api.connectionString()},
                              {"account_token", token},
                              {"account_id", account}}));
    ml_test::message_capture log;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList paths = photos_in(folder, {"a.png", "b.png"});

    auto window = make_window();
    // The service is tested for null before it is asked whether it is available, since the wait
    // may begin before either holds.
    ASSERT_TRUE(ml_test::wait_for([&] { return vel::rooms(*window).ml.service() && vel::rooms(*window).ml.service()->isAvailable(); }));
    zev::message_box_recorder boxes;
    // With Auto Calculate off, loading the photo orders nothing, so the mask and the single result
    // below must come from the click.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
    vel::rooms(*window).browser.load_photo(paths[0], vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), paths[0]);

    // No wait follows: the checks rely on the order having run to its end when click() returns.
    widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();
    EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    ASSERT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    EXPECT_EQ(api.results(), 1);
    EXPECT_EQ(widgets_of(vel::rooms(*window).mask).progress_ai_mask().value(), 100);
    EXPECT_GT(subject_level(*window, 120, 80), 200) << "the subject";
    EXPECT_LT(subject_level(*window, 10, 10), 50) << "the backdrop";

    // Auto Calculate: the photo stepped to gets its own mask.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);
    click_next_photo(*window);
    ASSERT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), paths[1]);
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    // A second result shows that the new photo had its own order and did not keep the first
    // photo's mask.
    EXPECT_EQ(api.results(), 2);
    EXPECT_GT(subject_level(*window, 120, 80), 200);
    EXPECT_TRUE(boxes.boxes.empty());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);

    // Each order carried the account, and nothing of it was logged or stored.
    int creates = 0;
    for (const stellon_test::ReceivedRequest& request : api.server.received)
        if (request.endpoint == "order/create")
        {
            ++creates;
            EXPECT_EQ(request.json().value("myzev_token").toString(), token);
            EXPECT_EQ(request.json().value("account_id").toString(), account);
        }
    // Without this count the loop above would also pass if no order had been received.
    EXPECT_EQ(creates, 2);
    // The window is destroyed before the check, so whatever it logs or stores while closing is
    // searched too.
    window.reset();
    expect_account_kept_secret(log);
}

// The environment wins over the file, and both are read at each order: a
// file fixed while the program runs serves the next order.
TEST_F(RemoteOrderServiceWindow, TheEnvironmentWinsAndTheAccountIsReadAtEachOrder)
{
    stellon_test::FakeOrderApi api(token, account);
    // The file's token differs from the one the API is built with, so an order can succeed only
    // with the token from the environment.
    ASSERT_TRUE(write_config({{"connection_string", api.connectionString()},
                              {"account_token", "an old token"},
                              {"account_id", account}}));
    environment_value token_set("VELTRIM_ACCOUNT_TOKEN", token.toUtf8());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList paths = photos_in(folder, {"a.png"});
    auto window = make_window();
    ASSERT_TRUE(ml_test::wait_for([&] { return vel::rooms(*window).ml.service() && vel::rooms(*window).ml.service()->isAvailable(); }));
    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
    vel::rooms(*window).browser.load_photo(paths[0], vel::photo_load::update_images | vel::photo_load::with_brush);

    // The file's account id is wrong for this run.
    ASSERT_TRUE(write_config({{"connection_string", api.connectionString()}, {"account_id", "someone else"}}));
    widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();
    EXPECT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("Invalid service response in order/create.")) << boxes.boxes[0].text.toStdString();

    // The same window is kept, so success here shows that the file was read again. The box count
    // stays at 1, from the refused order, and the only result belongs to this one.
    ASSERT_TRUE(write_config({{"connection_string", api.connectionString()}, {"account_id", account}}));
    widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();
    EXPECT_TRUE(vel::rooms(*window).pipeline.ai_mask_present);
    EXPECT_EQ(api.results(), 1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(RemoteOrderServiceWindow, WithoutAnAccountTheLogAndTheBoxSaySoAndNothingIsSent)
{
    stellon_test::FakeOrderApi api(token, account);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList paths = photos_in(folder, {"a.png"});
    struct row
    {
        const char* name;
        QJsonObject account_values;
        const char* missing;
    };
    // The token is checked before the id: with nothing set, only the token is named. An empty
    // token counts as none even beside a valid id.
    const row rows[] = {
        {"nothing set", {}, "(no account token)"},
        {"empty token", {{"account_token", ""}, {"account_id", account}}, "(no account token)"},
        {"token only", {{"account_token", token}}, "(no account id)"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        QJsonObject ml = r.account_values;
        ml.insert("connection_string", api.connectionString());
        ASSERT_TRUE(write_config(ml));
        // A fresh capture for each row keeps an earlier row's message from satisfying the log
        // check; it starts before the window so that startup messages are included.
        ml_test::message_capture log;
        auto window = make_window();
        ASSERT_TRUE(vel::rooms(*window).ml.service());
        zev::message_box_recorder boxes({QMessageBox::Ok});
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
        vel::rooms(*window).browser.load_photo(paths[0], vel::photo_load::update_images | vel::photo_load::with_brush);
        widgets_of(vel::rooms(*window).mask).b_calculate_mask().click();

        EXPECT_FALSE(vel::rooms(*window).pipeline.ai_mask_present);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const QString said = boxes.boxes[0].text;
        EXPECT_TRUE(said.contains("No account is set for the remote machine-learning service " + QString(r.missing)))
            << said.toStdString();
        EXPECT_TRUE(said.contains("VELTRIM_ACCOUNT_TOKEN")) << said.toStdString();
        EXPECT_FALSE(said.contains("took no order"));
        EXPECT_TRUE(log.contains("No account is set for the remote machine-learning service " + QString(r.missing)));
        // The API is shared by the rows, so this count runs over all rows so far and must stay at
        // zero.
        EXPECT_EQ(api.server.count("order/create"), 0);
        window.reset();
        expect_account_kept_secret(log);
    }
    // The token alone asks for the permission list; nothing else left.
    EXPECT_EQ(api.server.received.size(), api.server.count("order/permissions"));
}
}  // namespace
