/*
 * Builds the settings dialog on a throwaway INI store and checks both directions: what stored
 * values do to the widgets, and what the widgets write back. The host program's part (memory
 * figures, partner fields, the folder look) comes in through a context of callables, which a test
 * replaces where it needs other answers. Tests call apply_settings() directly to store, and put a
 * recorder in place first where a message box or file dialog is expected, so that nothing waits
 * for a user. The store belongs to the fixture, so several dialogs in one test see the same
 * values.
 */
#include "src/dialogs/vel_dialog_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "toolkit/core/usable_cores.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"

namespace
{
struct SettingsDialog : ::testing::Test
{
    SettingsDialog() : settings(folder.path() + "/settings.ini", QSettings::IniFormat) {}

    // A plain host: all-zero memory figures, which leave the dialog without a memory label, and no
    // partner fields, which leave that combo box without a selection. Tests take a copy and change
    // the one callable or flag they are about.
    settings_dialog_context context()
    {
        settings_dialog_context result;
        result.memory_status = [] { return zev::memory_status{}; };
        result.partner_metadata = [] { return zev::metadata_spec_list(); };
        result.allow_hd_mode_toggle = true;
        return result;
    }

    // The order of these two matters: the folder must exist before the store's path is made from
    // it, and the store, which may still write on destruction, must go before the folder is
    // removed.
    QTemporaryDir folder;
    QSettings settings;
};

TEST_F(SettingsDialog, EmptyStoreShowsTheDefaults)
{
    // The one stored value, so that the language expected below does not hang on what an empty
    // store would choose.
    settings.setValue("lang", "en");
    vel_dialog_settings dialog(nullptr, settings, context());
    const struct
    {
        QAbstractButton* box;
        bool checked;
    } boxes[] = {
        {dialog.cb_png, true},
        {dialog.cb_jpeg, false},
        {dialog.cb_tiff, false},
        {dialog.cb_bmp, false},
        {dialog.cb_reopen, true},
        {dialog.cb_append_background_name, true},
        {dialog.cb_keep_brush, false},
        {dialog.cb_custom_core_count, false},
        {dialog.cb_newcomer_limiter, true},
        {dialog.radio_srgb, true},
        {dialog.radio_adobe, false},
        {dialog.cb_color_managed_external_view, false},
        {dialog.cb_auto_save_only_when_loading, false},
        {dialog.cb_fill_transparent_with_white, false},
        {dialog.cb_pick_tw_color_metadata, false},
        {dialog.cb_hd_mode, true},
    };
    for (const auto& row : boxes)
        EXPECT_EQ(row.box->isChecked(), row.checked) << row.box->text().toStdString();
    const struct
    {
        QLineEdit* field;
        QString text;
    } fields[] = {
        {dialog.le_png_compression, "1"},
        {dialog.le_jpeg_quality, "100"},
        {dialog.le_postfix, "_vt"},
        {dialog.le_mouse_wheel_speed, "100"},
        {dialog.le_custom_core_count, QString::number(zev::usable_core_count())},
        {dialog.le_fallback_brush, ""},
        {dialog.le_grid_size, "20"},
        {dialog.le_images_buffer, "0"},
    };
    for (const auto& row : fields)
        EXPECT_EQ(row.field->text(), row.text) << row.text.toStdString();
    EXPECT_EQ(dialog.fader_png_compression->value(), 1);
    EXPECT_EQ(dialog.fader_jpeg_quality->value(), 100);
    EXPECT_EQ(dialog.fader_grid_size->value(), 20);
    EXPECT_EQ(dialog.combo_language->currentData().toString(), "en");
    // Colours are compared as 0xAARRGGBB, so the opaque alpha is checked too.
    EXPECT_EQ(dialog.grid_color_1.rgba(), 0xff808080u);
    EXPECT_EQ(dialog.grid_color_2.rgba(), 0xffffffffu);
    EXPECT_EQ(dialog.combo_tw_color_metadata->currentIndex(), -1);
    EXPECT_EQ(dialog.label_memory, nullptr);  // no memory figures
    EXPECT_EQ(dialog.windowTitle(), "Settings");
}

TEST_F(SettingsDialog, OddStoredValues)
{
    // Three values the dialog cannot show as stored. The profile is matched by exact case ("adobe"
    // is the form stored on "Ok"), so neither radio button is checked; "it" falls back to "en";
    // the kept brush is overridden by the context below.
    settings.setValue("d50_fallback_profile", "Adobe");
    settings.setValue("lang", "it");
    settings.setValue("settings_keep_brush", true);
    {
        settings.setValue("settings_grid_size", 3);
        settings_dialog_context without_transfer = context();
        // Without brush transfer the stored true is shown as unchecked, and applying then writes
        // false over it.
        without_transfer.brush_transfer_when_switching = false;
        vel_dialog_settings dialog(nullptr, settings, without_transfer);
        EXPECT_FALSE(dialog.radio_srgb->isChecked());
        EXPECT_FALSE(dialog.radio_adobe->isChecked());
        EXPECT_EQ(dialog.combo_language->currentData().toString(), "en");
        EXPECT_FALSE(dialog.cb_keep_brush->isChecked());
        EXPECT_EQ(dialog.fader_grid_size->value(), 5);
        EXPECT_EQ(dialog.le_grid_size->text(), "5");
        // Applying with neither profile chosen replaces the unknown "Adobe" with "invalid" rather
        // than keeping it.
        dialog.apply_settings();
        EXPECT_EQ(settings.value("settings_keep_brush").toBool(), false);
        EXPECT_EQ(settings.value("d50_fallback_profile").toString(), "invalid");
    }
    // Set after the first dialog has applied its own grid size. The range is 5 to 100 at both
    // ends: 3 was raised to 5, and 200 comes down to 100 in the fader and in the field.
    settings.setValue("settings_grid_size", 200);
    vel_dialog_settings dialog(nullptr, settings, context());
    EXPECT_EQ(dialog.fader_grid_size->value(), 100);
    EXPECT_EQ(dialog.le_grid_size->text(), "100");
}

TEST_F(SettingsDialog, FadersAndFieldsFollowEachOther)
{
    vel_dialog_settings dialog(nullptr, settings, context());
    dialog.show();
    const struct
    {
        zev::lineedit* field;
        zev::fader* fader;
        const char* typed;
        int position;
    } cases[] = {
        {dialog.le_png_compression, dialog.fader_png_compression, "7", 7},
        {dialog.le_jpeg_quality, dialog.fader_jpeg_quality, "500", 100},
        {dialog.le_mouse_wheel_speed, dialog.fader_mouse_wheel_speed, "900", 100},  // typing leaves it
        {dialog.le_grid_size, dialog.fader_grid_size, "50", 50},
    };
    for (const auto& row : cases)
    {
        // Empties the field first, so that the typed digits replace the default instead of being
        // added to it.
        row.field->selectAll();
        row.field->del();
        row.field->setValidator(nullptr);  // "500" is typed past the validator's top
        QTest::keyClicks(row.field, row.typed);
        QCoreApplication::processEvents();
        // For "500" the fader stops at its top, 100, while the field keeps the text as typed: the
        // fader's move must not write back into the field being edited.
        EXPECT_EQ(row.fader->value(), row.position) << row.typed;
        EXPECT_EQ(row.field->text(), row.typed);
    }
    // The other direction, called directly instead of dragging the fader: the value handed to the
    // callback becomes the field's text.
    dialog.fader_mouse_wheel_speed->value_callback(250);
    EXPECT_EQ(dialog.le_mouse_wheel_speed->text(), "250");
}

TEST_F(SettingsDialog, MemoryTextFromTheFigures)
{
    settings_dialog_context with_memory = context();
    // The figures are in bytes, and << 20 turns MB into them: physical memory, the available part,
    // then what the program uses itself.
    with_memory.memory_status = [] {
        return zev::memory_status{16384ull << 20, 8192ull << 20, 500ull << 20};
    };
    vel_dialog_settings dialog(nullptr, settings, with_memory);
    ASSERT_NE(dialog.label_memory, nullptr);
    // The text follows the field at once. The 1024 MB buffer is added to the 500 MB in use, giving
    // 1524 MB; of 8192 MB that is 18.6 percent, shown as 18 because the fraction is cut off.
    dialog.le_images_buffer->setText("1024");
    EXPECT_TRUE(dialog.label_memory->text().contains("it would use 1524 MB which is 18% of the available memory."))
        << dialog.label_memory->text().toStdString();
    EXPECT_TRUE(dialog.label_memory->text().startsWith(
        "Currently a total of 8192 MB of 16384 MB physical memory are available.\n" + QCoreApplication::applicationName() + " currently uses 500 MB."));

    // With no available memory there is nothing to divide by, so the sentence ends before the
    // percentage. The buffer field is at its default 0, which leaves just the 500 MB in use.
    with_memory.memory_status = [] { return zev::memory_status{16384ull << 20, 0, 500ull << 20}; };
    vel_dialog_settings without_available(nullptr, settings, with_memory);
    EXPECT_TRUE(without_available.label_memory->text().endsWith("it would use 500 MB."));
}

TEST_F(SettingsDialog, PartnerColourFieldsSelectedByCode)
{
    // The store holds a field's code, not its shown name. Of the three fields offered below, the
    // string one is left out since it is no colour, so two entries remain and "tint" selects
    // "Tint".
    settings.setValue("tw_color_metadata", "tint");
    settings_dialog_context partner = context();
    partner.partner_metadata = [] {
        zev::metadata_spec_list list;
        list.append(zev::metadata_spec("Shade", "shade", zev::metadata_type::color));
        list.append(zev::metadata_spec("Name", "tint_name", zev::metadata_type::string));
        list.append(zev::metadata_spec("Tint", "tint", zev::metadata_type::color));
        return list;
    };
    vel_dialog_settings dialog(nullptr, settings, partner);
    ASSERT_EQ(dialog.combo_tw_color_metadata->count(), 2);
    EXPECT_EQ(dialog.combo_tw_color_metadata->itemText(0), "Shade");
    EXPECT_EQ(dialog.combo_tw_color_metadata->currentText(), "Tint");
}

TEST_F(SettingsDialog, HdBoxIsWrittenAtEachClickAndKeptAfterEscape)
{
    vel_dialog_settings dialog(nullptr, settings, context());
    dialog.show();
    // The box starts checked, so the first click stores false and the second true, each without
    // "Ok".
    dialog.cb_hd_mode->click();
    EXPECT_EQ(settings.value("use_hd_mode_for_bgr_when_available").toBool(), false);
    dialog.cb_hd_mode->click();
    // Changes the format boxes before Escape, so that the missing BMP key below shows a real
    // change being dropped.
    dialog.cb_png->setChecked(false);
    dialog.cb_bmp->setChecked(true);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings.value("use_hd_mode_for_bgr_when_available").toBool(), true);
    EXPECT_FALSE(settings.contains("settings_format_bmp"));  // Escape stores nothing else
}

TEST_F(SettingsDialog, OkValidatesBeforeItStores)
{
    // The first row also has an empty PNG field, yet one box is expected: the checks stop at the
    // first failure, with the formats looked at before the numbers. The JPEG rows try both sides
    // of its range, 0 and 150 refused, 1 and 100 accepted.
    const struct
    {
        bool any_format;
        const char* png;
        const char* jpeg;
        const char* title;  // nullptr: accepted
    } cases[] = {
        {false, "", "100", "Invalid Selection"},
        {true, "x", "100", "Invalid PNG Compression Setting"},
        {true, "1", "0", "Invalid JPEG Quality Setting"},
        {true, "1", "150", "Invalid JPEG Quality Setting"},
        {true, "1", "", "Invalid JPEG Quality Setting"},
        {true, "1", "1", nullptr},
        {true, "1", "100", nullptr},
        {true, "0", "90", nullptr},
    };
    for (const auto& row : cases)
    {
        // Each row starts from an empty store, so that the check for no keys at all speaks for
        // this row alone.
        settings.clear();
        vel_dialog_settings dialog(nullptr, settings, context());
        // PNG is the one format checked by default, so clearing it leaves none chosen.
        dialog.cb_png->setChecked(row.any_format);
        dialog.le_png_compression->setText(row.png);
        dialog.le_jpeg_quality->setText(row.jpeg);
        zev::message_box_recorder boxes({QMessageBox::Ok});
        dialog.apply_settings();
        if (row.title == nullptr)
        {
            EXPECT_TRUE(boxes.boxes.empty()) << row.png << " " << row.jpeg;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(settings.value("settings_format_png_compression").toInt(), QString(row.png).toInt());
            EXPECT_EQ(settings.value("settings_format_jpeg_quality").toInt(), QString(row.jpeg).toInt());
        }
        else
        {
            ASSERT_EQ(boxes.boxes.size(), 1u) << row.png << " " << row.jpeg;
            EXPECT_EQ(boxes.boxes[0].title, row.title);
            EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Ok);
            // No key at all: building the dialog wrote nothing, and the refusal came before the
            // first value was stored.
            EXPECT_TRUE(settings.allKeys().isEmpty());
        }
    }
}

TEST_F(SettingsDialog, OkStoresEveryValue)
{
    vel_dialog_settings dialog(nullptr, settings, context());
    dialog.cb_jpeg->setChecked(true);
    // Empty fields are accepted here: the postfix is stored as empty text, while the wheel speed
    // and the images buffer become 0.
    dialog.le_postfix->setText("");
    dialog.le_mouse_wheel_speed->setText("");
    dialog.cb_custom_core_count->setChecked(true);
    dialog.le_custom_core_count->setText("4");
    dialog.radio_adobe->setChecked(true);
    dialog.combo_language->setCurrentIndex(dialog.combo_language->findData("fr"));
    dialog.le_images_buffer->setText("");
    dialog.grid_color_1 = QColor::fromRgba(0x80102030u);
    // No message box recorder is in place, so the formats and qualities have to pass the checks;
    // PNG and the default numbers are left as they were for that.
    dialog.apply_settings();
    const struct
    {
        const char* key;
        QVariant value;
    } stored[] = {
        {"settings_format_png", true},
        {"settings_format_jpeg", true},
        {"settings_file_postfix", ""},
        {"settings_mouse_wheel_speed", 0},
        {"settings_custom_core_count_enabled", true},
        {"settings_custom_core_count", 4},
        {"d50_fallback_profile", "adobe"},
        {"lang", "fr"},
        {"settings_grid_color_1", 0x80102030u},
        {"settings_grid_size", 20.0f},
        {"tw_color_metadata", QVariant()},
        {"settings_images_buffer", 0},
    };
    // Compared as text, so a number or a bool matches whether the store returns it typed or as a
    // string: 20.0f is "20". An absent key and an invalid QVariant both give empty text, which is
    // what the partner colour row expects.
    for (const auto& row : stored)
        EXPECT_EQ(settings.value(row.key).toString(), row.value.toString()) << row.key;
}
TEST_F(SettingsDialog, FallbackBrushChooserStartsInThePhotoFolder)
{
    const QString photos = folder.path() + "/photos";
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/";
    struct row
    {
        QVariant stored_photo_folder;  // invalid: none stored
        QString start;
    };
    // A folder that exists, one that does not, an empty string that is stored, and no key at all.
    // The last two differ only in the store and must both lead to Pictures.
    const row rows[] = {{photos, photos + "/"}, {folder.path() + "/gone", pictures}, {QString(), pictures}, {{}, pictures}};
    // The look at the stored folder is the program's (made beside the
    // window); here a plain one, recorded.
    QStringList looked_at;
    settings_dialog_context looking = context();
    looking.dialog_start_folder = [&looked_at](const QString& start_folder, const QString& otherwise) {
        looked_at << start_folder;
        return QFileInfo(start_folder).isDir() ? start_folder : otherwise;
    };
    for (const row& r : rows)
    {
        // The list outlives the rows because the lambda holds a reference to it, so the earlier
        // row's looks are dropped here.
        looked_at.clear();
        if (r.stored_photo_folder.isValid())
            settings.setValue("path_photo", r.stored_photo_folder);
        else
            settings.remove("path_photo");
        settings.setValue("settings_fallback_brush", "/old/a.brush");
        vel_dialog_settings dialog(nullptr, settings, looking);

        // A chosen file goes into the field; a cancel keeps it.
        zev::dialog_recorder dialogs({{{photos + "/b.brush"}}, {}});
        dialog.button_open_fallback_brush->click();
        EXPECT_EQ(dialog.le_fallback_brush->text(), photos + "/b.brush");
        dialog.button_open_fallback_brush->click();
        EXPECT_EQ(dialog.le_fallback_brush->text(), photos + "/b.brush");
        ASSERT_EQ(dialogs.requests.size(), 2u);
        EXPECT_EQ(dialogs.requests[0].kind, zev::dialog_request::open_file);
        EXPECT_EQ(dialogs.requests[0].caption, "Open Fallback Brush");
        EXPECT_EQ(dialogs.requests[0].directory, r.start) << qPrintable(r.stored_photo_folder.toString());
        EXPECT_EQ(dialogs.requests[0].filter, "Brush (*.brush)");
        // Nothing is stored before "Ok".
        EXPECT_EQ(settings.value("settings_fallback_brush").toString(), "/old/a.brush");
        // A stored folder is looked at through the program's look.
        const QString stored = r.stored_photo_folder.toString();
        if (!stored.isEmpty())
        {
            // Two entries for two clicks: the folder is looked at again each time the chooser
            // opens, and its slash is added before the look.
            EXPECT_EQ(looked_at, QStringList({stored + "/", stored + "/"}));
        }
    }

    // Without the program's look, nothing is looked at: the dialog starts in Pictures.
    settings.setValue("path_photo", photos);
    // The plain context sets no dialog_start_folder. The photo folder stored above does exist, so
    // a start in Pictures shows that the dialog does not check the disk by itself.
    vel_dialog_settings dialog(nullptr, settings, context());
    zev::dialog_recorder dialogs;
    dialog.button_open_fallback_brush->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].directory, pictures);
}
}  // namespace
