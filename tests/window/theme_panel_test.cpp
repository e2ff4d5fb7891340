/*
 * Drives the theme tiles of a real main window through their buttons and compares what the widgets
 * show with the "themes" text in the settings store and with the calls the window reports. Themes
 * a window should start with are stored before it is made, since it builds its tiles from them.
 * Previews of stored themes are read beside the window, so a test runs the event loop until they
 * are in before it looks at pixels. The last test lays a background on a drive that stops
 * answering and checks that waiting for it is bounded.
 */
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/document/wait_beside.h"
#include "src/window/widget_theme.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/stalled_mount.h"
#include "tests/support/theme_panel_widgets.h"
#include "tests/support/timer_report.h"
#include "tests/window/window_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/buttons.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
class ThemePanel : public WindowTest
{
protected:
    // The base step empties the store, so it has to run before a test stores themes. A failed
    // assertion here keeps the test body from running.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    // A picture of one colour, written as PNG.
    QString picture(const QString& name, QColor colour, QSize size = QSize(150, 100))
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = folder.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // The file is closed, and so flushed, when it goes out of scope at the return, before the
    // caller can use the path.
    QString text_file(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("table");
        return path;
    }
    static void store_themes(const QList<QPair<QString, QString>>& themes)
    {
        QJsonArray list;
        for (const auto& [background, lut] : themes)
            list.append(QJsonObject{{"background", background}, {"lut", lut}});
        // QSettings objects on the same store see each other's values at once within a process, so
        // a window made next reads this although the object ends with the statement.
        store()->setValue("themes", QString::fromUtf8(QJsonDocument(list).toJson()));
    }
    // The stored themes as (background, lut) pairs.
    static QList<QPair<QString, QString>> stored_themes()
    {
        QList<QPair<QString, QString>> themes;
        // A missing key or text that does not parse gives an empty document and so an empty list;
        // a missing member reads as an empty string. An empty result alone does not tell these
        // cases apart.
        const QJsonDocument document = QJsonDocument::fromJson(store()->value("themes").toString().toUtf8());
        for (const QJsonValue& theme : document.array())
            themes.append({theme.toObject().value("background").toString(), theme.toObject().value("lut").toString()});
        return themes;
    }
    // The pointers own nothing, so the tests fetch the tiles again after a change to the list.
    static std::vector<widget_theme*> tiles(const MainWindow& window) { return theme_tiles(window); }
    // The previews read beside the window, shown.
    static bool previews_shown(const MainWindow& window)
    {
        return QTest::qWaitFor([&window] { return !vel::rooms(window).themes.reading_previews(); }, 20000);
    }
    static zev::button_dark* add_button(const MainWindow& window)
    {
        return &widgets_of(vel::rooms(window).themes).b_add_theme();
    }

    // Hides the fixture's static folder of the same name, which holds the settings for the whole
    // suite. This one is new for each test.
    QTemporaryDir folder;
};

TEST_F(ThemePanel, RestoreKeepsTheOrderAndPaintsThePreviews)
{
    const QString red = picture("red.png", Qt::red);
    const QString green = picture("green.png", Qt::green, QSize(100, 150));
    store_themes({{red, "/tables/a.cube"}, {"", "/tables/b.cube"}, {green, ""}});
    const auto window = make_window();
    ASSERT_TRUE(previews_shown(*window));
    const auto shown = tiles(*window);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->background_path, red);
    EXPECT_EQ(shown[0]->lut_path, "/tables/a.cube");
    EXPECT_EQ(shown[1]->background_path, "");
    EXPECT_EQ(shown[2]->background_path, green);
    EXPECT_EQ(shown[0]->preview.size(), QSize(75, 50));
    EXPECT_EQ(shown[0]->preview.pixel(30, 20), qRgb(255, 0, 0));
    // A theme without a background still has a preview of full size, black where it is sampled.
    EXPECT_EQ(shown[1]->preview.size(), QSize(75, 50));
    EXPECT_EQ(shown[1]->preview.pixel(30, 20), qRgb(0, 0, 0));
    // 100 x 150 scaled to a height of 50 gives a width of 33.3, so 33; the 150 x 100 picture above
    // is simply halved.
    EXPECT_EQ(shown[2]->preview.size(), QSize(33, 50));

    // The apply button shows the preview centred on black.
    const QImage painted = widgets_of(*shown[2]).b_apply().grab().toImage();
    // Wider than 40, a centred preview of 33 leaves at least 4 columns on its left, so column 1
    // below must be black.
    ASSERT_GT(painted.width(), 40);
    EXPECT_EQ(painted.pixel(painted.width() / 2, 25), qRgb(0, 255, 0));
    EXPECT_EQ(painted.pixel(1, 25), qRgb(0, 0, 0));
    // Green so near the top shows that the preview fills the height: the black at the left comes
    // from centring, not from a frame.
    EXPECT_EQ(painted.pixel(painted.width() / 2, 1), qRgb(0, 255, 0));
}

TEST_F(ThemePanel, AddUpdateAndDeleteStoreTheTiles)
{
    const auto window = make_window();
    // Building a window on an empty store must not write the key.
    EXPECT_FALSE(store()->contains("themes"));
    zev::button_dark* add = add_button(*window);
    EXPECT_TRUE(add->toolTip().startsWith("Create a new theme from current lookup table"));
    add->click();
    EXPECT_EQ(stored_themes(), (QList<QPair<QString, QString>>{{"", ""}}));
    EXPECT_EQ(tiles(*window).at(0)->preview.pixel(10, 10), qRgb(0, 0, 0));

    const QString blue = picture("blue.png", Qt::blue);
    // The next two adds make the list {"", ""}, {blue, c}, {"", d}: no two tiles are alike, so
    // acting on the wrong one shows.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_path, blue);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString("/tables/c.cube"));
    add->click();
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_path, QString());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString("/tables/d.cube"));
    add->click();
    ASSERT_EQ(stored_themes().size(), 3);

    // Update takes the current pair.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_path, blue);
    // The table is still d from the last add and the background is blue again, so tile 0 goes from
    // {"", ""} to {blue, d}.
    widgets_of(*tiles(*window).at(0)).b_update().click();
    EXPECT_EQ(stored_themes().at(0), qMakePair(blue, QStringLiteral("/tables/d.cube")));
    EXPECT_EQ(tiles(*window).at(0)->preview.pixel(10, 10), qRgb(0, 0, 255));

    // No keeps, Yes deletes the middle one.
    {
        // The answers are used in order, one for each box, in place of the fixture's responder.
        zev::message_box_recorder boxes({QMessageBox::No, QMessageBox::Yes});
        widgets_of(*tiles(*window).at(1)).b_delete().click();
        EXPECT_EQ(tiles(*window).size(), 3u);
        widgets_of(*tiles(*window).at(1)).b_delete().click();
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].title, "Delete theme?");
        EXPECT_EQ(boxes.boxes[0].text, "Are you sure you want to delete this theme?");
        EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Yes);
    }
    // Carries out pending deleteLater calls, which would otherwise wait for an event loop, before
    // the tiles are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stored_themes(), (QList<QPair<QString, QString>>{{blue, "/tables/d.cube"}, {"", "/tables/d.cube"}}));
    EXPECT_EQ(tiles(*window).size(), 2u);
}

TEST_F(ThemePanel, ApplyReloadsTheTableAndSwitchesItOn)
{
    const QString table = text_file("warm.cube");
    const QString background = picture("bg.png", Qt::gray);
    store_themes({{background, table}});
    const auto window = make_window();
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString(table));
    zev::button_dark& lut_switch = widgets_of(vel::rooms(*window).photo).b_lut_enabled();
    // A click toggles, so the switch has to be on before it; the assertion makes sure that the
    // theme starts from a switched-off table.
    lut_switch.click();
    ASSERT_FALSE(lut_switch.isChecked());

    QStringList field_at_load;
    // This replaces the fixture's recorder, so it has to fill calls itself. The field is read
    // during the call, because its text after the click would not tell what it held at the load.
    vel::window_rooms::call_observer = [&](const QString& call) {
        calls << call;
        if (call.startsWith("load_lut"))
            field_at_load << widgets_of(vel::rooms(*window).photo).le_lut_file().text();
    };
    // Drops the calls made while the window was built and set up.
    calls.clear();
    std::string timings;
    {
        test_support::captured_output captured;
        widgets_of(*tiles(*window).at(0)).b_apply().click();
        timings = captured.str();
    }
    EXPECT_EQ(calls, QStringList({"load_lut " + table, "load_background " + background}));
    EXPECT_EQ(test_support::checkpoints_of(timings, "select theme"), (std::vector<std::string>{"1", "2"})) << timings;
    // The field held this same path before the click but is empty at the load: a table that is
    // already set is cleared first and then loaded again.
    EXPECT_EQ(field_at_load, QStringList({""}));
    EXPECT_TRUE(lut_switch.isChecked());
    EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);

    // Another table already in the field is not cleared first; the switch
    // that is on recomposes.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString("/tables/other.cube"));
    field_at_load.clear();
    const long long updates = vel::rooms(*window).image_update_count;
    widgets_of(*tiles(*window).at(0)).b_apply().click();
    EXPECT_EQ(field_at_load, QStringList({"/tables/other.cube"}));
    // The count was taken just before the click, so this demands exactly one recomposition.
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    EXPECT_EQ(store()->value("themes").toString(), QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{
                                                       {"background", background}, {"lut", table}}}).toJson()));
}

TEST_F(ThemePanel, BrokenStoredTextGivesNoTilesOneWarningAndStays)
{
    // Static because a message handler is a plain function pointer: its lambda can capture
    // nothing. Cleared at once in case the test runs again in the same process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.contains("themes"))
            warnings << text;
    });
    // The first text is no JSON at all; the second parses, but as an object where an array is
    // expected.
    for (const char* text : {"not json", "{\"background\": \"a.png\"}"})
    {
        warnings.clear();
        store()->setValue("themes", text);
        {
            // The window ends with this block, so the checks after it cover its closing too: one
            // warning in its whole life, and the stored text not rewritten.
            const auto window = make_window();
            EXPECT_TRUE(tiles(*window).empty()) << text;
        }
        EXPECT_EQ(warnings.size(), 1) << text;
        EXPECT_EQ(store()->value("themes").toString(), text);
    }
    qInstallMessageHandler(previous);

    // Elements that are no objects are skipped, members that are no texts read empty.
    store()->setValue("themes", "[1, {\"background\": 5, \"lut\": \"/t.cube\", \"x\": 1}, \"text\"]");
    const auto window = make_window();
    const auto shown = tiles(*window);
    ASSERT_EQ(shown.size(), 1u);
    // The number 5 is no text, so the background reads empty, while the table beside it is kept:
    // one bad member does not cost the whole theme.
    EXPECT_EQ(shown[0]->background_path, "");
    EXPECT_EQ(shown[0]->lut_path, "/t.cube");
}
// A theme whose background lies on a drive that stops answering holds
// neither the window's building nor its showing: the tile shows without its
// preview, and at the deadline its tooltip says why. Update Theme with that
// image waits for it only to the deadline, and still stores the pair.
TEST_F(ThemePanel, AThemeImageOnAStalledDriveHoldsNeitherTheStartNorUpdate)
{
    test_support::stalled_mount disk("theme.png", 4096);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled drive can be made: " << disk.unavailable();
    test_support::warm_exiftool_writer();
    // The call hands back the earlier deadline, which holds for the process and is restored at the
    // end.
    const int deadline_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    const QString red = picture("red.png", Qt::red);
    // The stalled theme comes first, so the red preview appearing shows that later images do not
    // queue behind it.
    store_themes({{disk.path(), "/tables/a.cube"}, {red, ""}});

    const auto window = make_window();
    window->show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(disk.released_by_safety_net()) << "the window waited for the stalled theme image";
    // The image that answers shows; the stalled one is being read beside.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles(*window).at(1)->preview.pixel(30, 20) == qRgb(255, 0, 0); },
                                10000));
    // Only once a read is known to hang does the black preview below stand for a stalled image
    // rather than one not yet asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk.stalled_reads() >= 1; }, 10000));
    widget_theme* stalled = tiles(*window).at(0);
    EXPECT_EQ(stalled->preview.pixel(30, 20), qRgb(0, 0, 0));
    const QAbstractButton& stalled_apply = widgets_of(*stalled).b_apply();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalled_apply.toolTip().contains("did not answer"); }, 15000));
    EXPECT_TRUE(stalled_apply.toolTip().contains(test_support::stall_deadline_text));
    // The tooltip came from the deadline, not from the drive being let go.
    EXPECT_FALSE(disk.released_by_safety_net());

    // Update Theme reads it again under the waiting routine.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_path, disk.path());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString("/tables/b.cube"));
    // The click returns after the bounded wait, so the checks below need no waiting of their own.
    widgets_of(*tiles(*window).at(1)).b_update().click();
    EXPECT_FALSE(disk.released_by_safety_net()) << "Update Theme waited past its deadline";
    EXPECT_TRUE(widgets_of(*tiles(*window).at(1)).b_apply().toolTip().contains("did not answer"));
    // The red preview from before is gone: a failed read does not leave the old image beside the
    // new path.
    EXPECT_EQ(tiles(*window).at(1)->preview.pixel(30, 20), qRgb(0, 0, 0));
    EXPECT_EQ(stored_themes(), (QList<QPair<QString, QString>>{{disk.path(), "/tables/a.cube"},
                                                                {disk.path(), "/tables/b.cube"}}));
    disk.release();
    vel::set_outside_read_seconds(deadline_before);
}
}  // namespace
