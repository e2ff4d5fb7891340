/*
 * Records what each message box or input dialog shows and answers it from a queue. Each
 * constructor installs a lambda as the responder and keeps the one it replaces; the destructor
 * puts that one back, so nested recorders of one kind must go in the reverse order of their
 * making. The lambdas reach the recorder through its pointer, so the queue can be refilled and the
 * records read while it lives.
 */
#include "toolkit/widgets/message_box_responder.h"

#include <utility>

#include <QAbstractButton>
#include <QPushButton>

namespace zev
{
message_box_recorder::message_box_recorder(std::deque<int> answers) : answers(std::move(answers))
{
    previous = message_box::set_responder([this](message_box& box) {
        message_box_record record;
        record.icon = box.icon();
        record.title = box.windowTitle();
        record.text = box.text();
        record.text_format = box.textFormat();
        record.buttons = box.standardButtons();
        if (QPushButton* default_button = box.defaultButton())
            record.default_button = box.standardButton(default_button);
        // Keyed by standard button, so buttons of the caller's own all fall under NoButton and
        // only the last one's text stays.
        for (QAbstractButton* shown : box.buttons())
            record.button_texts[box.standardButton(shown)] = shown->text();
        // `answers` alone would name the constructor's parameter, already moved from; the queue is
        // the member. With {Yes}, the first box gets Yes and the second keeps the record's -1.
        if (!this->answers.empty())
        {
            record.answer = this->answers.front();
            this->answers.pop_front();
        }
        boxes.push_back(record);
        return record.answer;
    });
}

message_box_recorder::~message_box_recorder()
{
    message_box::set_responder(std::move(previous));
}

input_dialog_recorder::input_dialog_recorder(std::deque<input_dialog_answer> answers) : answers(std::move(answers))
{
    previous = input_dialog::set_responder([this](QInputDialog& dialog) {
        input_dialog_record record;
        record.title = dialog.windowTitle();
        record.label = dialog.labelText();
        record.mode = dialog.inputMode();
        record.text_value = dialog.textValue();
        record.int_value = dialog.intValue();
        record.int_minimum = dialog.intMinimum();
        record.int_maximum = dialog.intMaximum();
        record.int_step = dialog.intStep();
        record.double_value = dialog.doubleValue();
        record.double_minimum = dialog.doubleMinimum();
        record.double_maximum = dialog.doubleMaximum();
        record.double_decimals = dialog.doubleDecimals();
        record.items = dialog.comboBoxItems();
        record.items_editable = dialog.isComboBoxEditable();
        record.echo_mode = dialog.textEchoMode();
        record.ok_text = dialog.okButtonText();
        record.cancel_text = dialog.cancelButtonText();
        record.multi_line = dialog.testOption(QInputDialog::UsePlainTextEditForTextInput);
        record.style_sheet = dialog.styleSheet();
        record.context_help_button = dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
        // Recorded before the answer is entered, so the record holds the values the dialog came
        // with.
        dialogs.push_back(record);

        input_dialog_answer answer;
        if (!this->answers.empty())
        {
            answer = this->answers.front();
            this->answers.pop_front();
        }
        if (answer.accepted && answer.value.isValid())
        {
            // The dialog's mode, not the type of the answer, picks the conversion: 42 given to a
            // text dialog is entered as "42".
            switch (dialog.inputMode())
            {
            case QInputDialog::IntInput: dialog.setIntValue(answer.value.toInt()); break;
            case QInputDialog::DoubleInput: dialog.setDoubleValue(answer.value.toDouble()); break;
            case QInputDialog::TextInput: dialog.setTextValue(answer.value.toString()); break;
            }
        }
        return answer.accepted;
    });
}

input_dialog_recorder::~input_dialog_recorder()
{
    input_dialog::set_responder(std::move(previous));
}
}  // namespace zev
