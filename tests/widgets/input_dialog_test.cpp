/*
 * Checks what the input_dialog functions put into their dialogs and give back, without anyone at
 * the screen. While an input_dialog_recorder exists, it keeps the settings of the dialogs asked
 * for and ends them: as cancelled when it was given no answers, otherwise with the answers handed
 * to its constructor, in order. The tests therefore create the recorder before the first call and
 * read recorder.dialogs by call order.
 */
#include <functional>
#include <vector>

#include <QInputDialog>

#include <gtest/gtest.h>

#include "toolkit/widgets/input_dialog.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
TEST(InputDialog, CancelledDialogsGiveBackTheValuePassedIn)
{
    // ask wraps one input_dialog function and passes on the ok pointer; its result goes into a
    // QVariant so that numbers and texts fit one table.
    struct cancelled_case
    {
        const char* name;
        std::function<QVariant(bool*)> ask;
        QVariant expected;
    };
    const QStringList items = {"first", "second"};
    // A cancelled number comes back as passed in, even 500 for a range of 0 to 100. An item comes
    // back only if its index exists: 1 of two items gives "second", while 2 and -1 give an empty
    // text. The text functions return an empty text too, not the initial one.
    const std::vector<cancelled_case> cases = {
        {"integer outside the range", [](bool* ok) { return zev::input_dialog::get_int(nullptr, "t", "l", 500, 0, 100, 1, ok); },
         500},
        {"number outside the range",
         [](bool* ok) { return zev::input_dialog::get_double(nullptr, "t", "l", -3.5, 0, 10, 2, ok); }, -3.5},
        {"item at the current index",
         [&](bool* ok) { return zev::input_dialog::get_item(nullptr, "t", "l", items, 1, false, ok); }, "second"},
        {"item index at the count",
         [&](bool* ok) { return zev::input_dialog::get_item(nullptr, "t", "l", items, 2, false, ok); }, ""},
        {"item index below 0", [&](bool* ok) { return zev::input_dialog::get_item(nullptr, "t", "l", items, -1, true, ok); },
         ""},
        {"text", [](bool* ok) { return zev::input_dialog::get_text(nullptr, "t", "l", QLineEdit::Normal, "typed", ok); },
         ""},
        {"multi-line text",
         [](bool* ok) { return zev::input_dialog::get_multi_line_text(nullptr, "t", "l", "lines\nof text", ok); },
         ""},
    };
    for (const cancelled_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // One recorder per case, so dialogs[0] belongs to this case.
        zev::input_dialog_recorder recorder;
        // Starts as true, so that false below proves the call wrote it.
        bool ok = true;
        const QVariant result = test.ask(&ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(result.toString(), test.expected.toString());
        ASSERT_EQ(recorder.dialogs.size(), 1u);
        EXPECT_EQ(recorder.dialogs[0].title, QStringLiteral("t"));
        EXPECT_EQ(recorder.dialogs[0].label, QStringLiteral("l"));
        EXPECT_FALSE(recorder.dialogs[0].context_help_button);
        EXPECT_TRUE(recorder.dialogs[0].style_sheet.startsWith(
            QStringLiteral("* {background: none;background-color: rgb(47,47,47);border-image: none;")));
    }
}

TEST(InputDialog, TheDialogIsSetUpAsAsked)
{
    // The six calls below are read back by index, so a call added in between shifts the later
    // ones.
    zev::input_dialog_recorder recorder;
    zev::input_dialog::get_int(nullptr, "t", "l", 500, 0, 100, 5);
    zev::input_dialog::get_double(nullptr, "t", "l", 2.5, 0, 10, 3);
    zev::input_dialog::get_item(nullptr, "t", "l", {"a", "b"}, 2, true);
    zev::input_dialog::get_text(nullptr, "t", "l", QLineEdit::Password, "secret", nullptr, Qt::WindowFlags(),
                                Qt::ImhNone, "Save", "Discard");
    zev::input_dialog::get_text(nullptr, "t", "l");
    zev::input_dialog::get_multi_line_text(nullptr, "t", "l", "lines");
    ASSERT_EQ(recorder.dialogs.size(), 6u);
    const auto& integer = recorder.dialogs[0];
    EXPECT_EQ(integer.mode, QInputDialog::IntInput);
    EXPECT_EQ(integer.int_minimum, 0);
    EXPECT_EQ(integer.int_maximum, 100);
    EXPECT_EQ(integer.int_value, 100) << "the range is set before the value";
    EXPECT_EQ(integer.int_step, 5);
    EXPECT_EQ(recorder.dialogs[1].double_decimals, 3);
    EXPECT_DOUBLE_EQ(recorder.dialogs[1].double_value, 2.5);
    EXPECT_EQ(recorder.dialogs[2].items, (QStringList{"a", "b"}));
    EXPECT_TRUE(recorder.dialogs[2].items_editable);
    EXPECT_EQ(recorder.dialogs[3].echo_mode, QLineEdit::Password);
    EXPECT_EQ(recorder.dialogs[3].ok_text, QStringLiteral("Save"));
    EXPECT_EQ(recorder.dialogs[3].cancel_text, QStringLiteral("Discard"));
    // A plain dialog supplies the expected button texts, so the test doesn't depend on the wording
    // Qt uses.
    QInputDialog plain;
    EXPECT_EQ(recorder.dialogs[4].ok_text, plain.okButtonText());
    EXPECT_EQ(recorder.dialogs[4].cancel_text, plain.cancelButtonText());
    EXPECT_TRUE(recorder.dialogs[5].multi_line);
    EXPECT_EQ(recorder.dialogs[5].text_value, QStringLiteral("lines"));
}

TEST(InputDialog, AcceptedDialogsGiveTheEnteredValue)
{
    // One pair of accepted flag and value per call. The last has no value, so the dialog's own
    // text, "kept", is returned.
    zev::input_dialog_recorder recorder({{true, 42}, {true, 7.25}, {true, "b"}, {true, "typed"}, {true, QVariant()}});
    bool ok = false;
    EXPECT_EQ(zev::input_dialog::get_int(nullptr, "t", "l", 1, 0, 100, 1, &ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(zev::input_dialog::get_double(nullptr, "t", "l", 1, 0, 10, 2, &ok), 7.25);
    EXPECT_EQ(zev::input_dialog::get_item(nullptr, "t", "l", {"a", "b"}, 0, false, &ok), QStringLiteral("b"));
    EXPECT_EQ(zev::input_dialog::get_text(nullptr, "t", "l", QLineEdit::Normal, "old", &ok), QStringLiteral("typed"));
    EXPECT_EQ(zev::input_dialog::get_text(nullptr, "t", "l", QLineEdit::Normal, "kept", &ok), QStringLiteral("kept"))
        << "accepting without a value takes what the dialog holds";
    EXPECT_TRUE(ok);
}

TEST(InputDialog, TheFlatStyleDropsTheBorders)
{
    zev::input_dialog_recorder recorder;
    zev::input_dialog::flat_style = true;
    zev::input_dialog::get_text(nullptr, "t", "l");
    // flat_style is shared by later dialogs too. It is put back before the first ASSERT, which
    // could leave the test early and carry the flat look into other tests.
    zev::input_dialog::flat_style = false;
    ASSERT_EQ(recorder.dialogs.size(), 1u);
    EXPECT_TRUE(recorder.dialogs[0].style_sheet.contains(QStringLiteral("QAbstractButton::pressed{border-style:none;border:none;}")));
    EXPECT_FALSE(recorder.dialogs[0].style_sheet.contains(QStringLiteral("dark_normal.png")));
}
}  // namespace
