// Recording responders for message boxes and input dialogs: while one lives,
// every box or dialog the toolkit builds is recorded and answered from a queue
// instead of being run modally. Restores the previous responder when it goes.
//
//   zev::message_box_recorder boxes({QMessageBox::Yes});
//   ... code that asks ...
//   boxes.boxes.at(0).title, .text, .buttons, .default_button
//
//   zev::input_dialog_recorder dialogs({{true, 42}});   // accepted, value 42
//   dialogs.dialogs.at(0).label
#pragma once

#include <deque>
#include <map>
#include <vector>

#include <QInputDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "toolkit/widgets/input_dialog.h"
#include "toolkit/widgets/message_box.h"

namespace zev
{
// What a message box showed when it was answered.
struct message_box_record
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Qt::TextFormat text_format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    std::map<int, QString> button_texts;  // standard button -> text shown on it
    int answer = -1;                      // what the responder gave
};

class message_box_recorder
{
public:
    // Each box takes the next answer (a standard button, or -1 for a box closed
    // without a button); when none is left, the box is closed (-1).
    explicit message_box_recorder(std::deque<int> answers = {});
    ~message_box_recorder();
    message_box_recorder(const message_box_recorder&) = delete;
    message_box_recorder& operator=(const message_box_recorder&) = delete;

    std::deque<int> answers;
    std::vector<message_box_record> boxes;

private:
    message_box::responder previous;
};

// How an input dialog is answered: accepted or not, and the value to enter
// before accepting (left as the dialog holds it when invalid).
struct input_dialog_answer
{
    bool accepted = false;
    QVariant value;
};

// What an input dialog showed when it was answered.
struct input_dialog_record
{
    QString title;
    QString label;
    QInputDialog::InputMode mode = QInputDialog::TextInput;
    QString text_value;
    int int_value = 0, int_minimum = 0, int_maximum = 0, int_step = 0;
    double double_value = 0, double_minimum = 0, double_maximum = 0;
    int double_decimals = 0;
    QStringList items;
    bool items_editable = false;
    QLineEdit::EchoMode echo_mode = QLineEdit::Normal;
    QString ok_text, cancel_text;
    bool multi_line = false;
    QString style_sheet;
    bool context_help_button = false;
};

class input_dialog_recorder
{
public:
    // Each dialog takes the next answer; when none is left it is cancelled.
    explicit input_dialog_recorder(std::deque<input_dialog_answer> answers = {});
    ~input_dialog_recorder();
    input_dialog_recorder(const input_dialog_recorder&) = delete;
    input_dialog_recorder& operator=(const input_dialog_recorder&) = delete;

    std::deque<input_dialog_answer> answers;
    std::vector<input_dialog_record> dialogs;

private:
    input_dialog::responder previous;
};
}  // namespace zev
