/*
 * Builds and runs modal question dialogs under dark style sheets. The getters share one path: a
 * dialog on the stack, prepare() for sheet, title and label, the starting value with its limits,
 * then run(), after which the result is read while the dialog still exists. Two pieces of static
 * state steer this, flat_style in prepare() and the installed responder in run(), so both have to
 * be set before a getter is called. The two style functions also work on a QDialog of the caller's
 * own.
 */
#include "toolkit/widgets/input_dialog.h"

#include <utility>

#include <QDialog>
#include <QInputDialog>

#include "toolkit/widgets/art.h"

namespace zev
{
// Read anew for each dialog, so a change shows from the next getter call and leaves an open dialog
// as it is.
bool input_dialog::flat_style = false;

namespace
{
// Empty at the start, which makes run() fall back to exec().
input_dialog::responder installed_input_responder;

// Rules 2 to 5 of the message-box sheet: the framed dark buttons.
const char button_rules[] =
    "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
    "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
    "QAbstractButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
    "stretch;}"
    "QAbstractButton::hover{color:#f0f0f0;}"
    "QAbstractButton::disabled{color:rgba(129,136,133,50%);}";

// Rules 8 to 13 of the bordered sheet, shared with the flat one.
const char arrow_tooltip_and_scrollbar_rules[] =
    "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
    "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); min-height: "
    "20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
    "margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; subcontrol-origin: "
    "margin;}";

// The universal selector has the lowest specificity, so the rules for named widget types win where
// both set a property: a QLineEdit gets background 38,38,38, not 47,47,47.
const char base_rule[] =
    "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }";

// Clears this one bit and keeps the caller's other flags. Qt hides a visible widget when its
// window flags are set, so the style functions belong before the dialog is shown.
void drop_help_button(QDialog* dialog)
{
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// Style, title and label: the start every getter shares.
void prepare(QInputDialog& dialog, const QString& title, const QString& label)
{
    load_art();
    if (input_dialog::flat_style)
        input_dialog::apply_flat_style(&dialog);
    else
        input_dialog::apply_style(&dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
}

// The dialog must be completely filled in before this call, as a responder sees it in that state
// and it is never shown here unless exec() runs. Getters read the value back from the dialog
// afterwards, so a responder that calls setIntValue(7) and returns true makes get_int return 7, if
// the range allows 7.
bool run(QInputDialog& dialog, bool* ok)
{
    const bool accepted = installed_input_responder ? installed_input_responder(dialog) : dialog.exec() != 0;
    if (ok != nullptr)
        *ok = accepted;
    return accepted;
}
}  // namespace

void input_dialog::apply_style(QDialog* dialog)
{
    drop_help_button(dialog);
    // Setting a sheet replaces the dialog's earlier one as a whole, so the parts are joined into
    // one string first.
    dialog->setStyleSheet(
        QLatin1String(base_rule) + QLatin1String(button_rules) +
        QStringLiteral(
            "QLineEdit { border: 1px solid rgb(99,99,99); background-color: rgb(38,38,38); }"
            "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb("
            "200,210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid "
            "rgb(99,99,99);selection-color:#000;}"
            "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb("
            "200,210,200);background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);selection-color:#000;}"
            "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
            "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;border-"
            "left:1px solid rgb(99,99,99);}") +
        QLatin1String(arrow_tooltip_and_scrollbar_rules));
}

void input_dialog::apply_flat_style(QDialog* dialog)
{
    drop_help_button(dialog);
    dialog->setStyleSheet(
        QLatin1String(base_rule) +
        QStringLiteral(
            "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
            "border:none;}"
            "QAbstractButton::pressed{border-style:none;border:none;}"
            "QAbstractButton::hover{color:#f0f0f0;}"
            "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
            "QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;selection-background-color:rgb("
            "198,213,210);selection-color:#000;}"
            "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb("
            "200,210,200);font-size:12px;background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb("
            "160,160,160);}"
            "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb("
            "200,210,200);background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(198,213,210);}"
            "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
            "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}") +
        QLatin1String(arrow_tooltip_and_scrollbar_rules));
}

// The swap leaves the previous responder in the by-value parameter, which is then returned. A
// caller can keep it and install it again later to restore the earlier state.
input_dialog::responder input_dialog::set_responder(responder new_responder)
{
    std::swap(installed_input_responder, new_responder);
    return new_responder;
}

double input_dialog::get_double(QWidget* parent, const QString& title, const QString& label, double value,
                                double minimum, double maximum, int decimals, bool* ok, Qt::WindowFlags flags)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    // Decimals come first because the spin box rounds range and value to the decimals it has at
    // that moment: at Qt's initial two, 0.126 would become 0.13 even if three were set later.
    dialog.setDoubleDecimals(decimals);
    dialog.setDoubleRange(minimum, maximum);
    dialog.setDoubleValue(value);
    // An accepted value is rounded to the decimals, a cancelled one is the untouched argument:
    // 1.26 with one decimal gives 1.3 or 1.26.
    return run(dialog, ok) ? dialog.doubleValue() : value;
}

int input_dialog::get_int(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                          int maximum, int step, bool* ok, Qt::WindowFlags flags)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    // The range goes before the value: a new spin box ends at 99, so 500 set first would be cut to
    // 99 even with a maximum of 1000.
    dialog.setIntRange(minimum, maximum);
    dialog.setIntValue(value);
    // The step only governs the arrows, wheel and keys; a typed 7 is accepted with a step of 5.
    dialog.setIntStep(step);
    return run(dialog, ok) ? dialog.intValue() : value;
}

QString input_dialog::get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                               int current, bool editable, bool* ok, Qt::WindowFlags flags,
                               Qt::InputMethodHints hints)
{
    // An index outside the list, such as -1 or any index into an empty list, gives an empty
    // string, which is then also the result on cancelling.
    const QString current_item = current >= 0 && current < items.size() ? items.at(current) : QString();
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    dialog.setComboBoxItems(items);
    // The start entry is passed as text, not as an index, so among equal entries the first is
    // selected. The items must be in place by now for the text to be found.
    dialog.setTextValue(current_item);
    dialog.setComboBoxEditable(editable);
    dialog.setInputMethodHints(hints);
    return run(dialog, ok) ? dialog.textValue() : current_item;
}

QString input_dialog::get_multi_line_text(QWidget* parent, const QString& title, const QString& label,
                                          const QString& text, bool* ok, Qt::WindowFlags flags,
                                          Qt::InputMethodHints hints)
{
    QInputDialog dialog(parent, flags);
    // Chosen before the text is set, so that it goes into a multi-line editor and its line breaks
    // survive.
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    prepare(dialog, title, label);
    dialog.setTextValue(text);
    dialog.setInputMethodHints(hints);
    // Cancelling drops the starting text as well; only ok tells it from an accepted empty text.
    return run(dialog, ok) ? dialog.textValue() : QString();
}

QString input_dialog::get_text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                               const QString& text, bool* ok, Qt::WindowFlags flags, Qt::InputMethodHints hints,
                               const QString& ok_text, const QString& cancel_text)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    dialog.setTextValue(text);
    // The echo mode changes only what is displayed; textValue() still returns the characters
    // typed, also for a password.
    dialog.setTextEchoMode(mode);
    dialog.setInputMethodHints(hints);
    // Passing an empty text on would blank the button's label, hence the test here and for the
    // cancel button.
    if (!ok_text.isEmpty())
        dialog.setOkButtonText(ok_text);
    if (!cancel_text.isEmpty())
        dialog.setCancelButtonText(cancel_text);
    return run(dialog, ok) ? dialog.textValue() : QString();
}
}  // namespace zev
