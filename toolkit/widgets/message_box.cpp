/*
 * Builds styled message boxes, asks the question and logs which button answered it. The static
 * helpers mostly make a box, add its buttons and run it modally through exec_logged(), while
 * open_logged() shows it and reports through a callback. Both first consult one process-wide
 * responder, which can answer in the user's place: a button value, -1 for closed without a button,
 * or runs_as_usual to show the box. A modal run that ends without a button counts as Cancel.
 */
#include "toolkit/widgets/message_box.h"

#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include "toolkit/core/log_excerpt.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/keyboard_return.h"

namespace zev
{
namespace
{
// Empty until set_responder() fills it, which means that boxes are simply shown.
message_box::responder installed_message_responder;

int ask(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
        const std::vector<std::pair<QMessageBox::StandardButton, QString>>& texts = {})
{
    // Starts with no buttons so that add_standard_buttons() can pick the default while adding
    // them. Texts for buttons the box lacks are skipped.
    message_box box(icon, title, text, QMessageBox::NoButton, parent);
    box.add_standard_buttons(buttons, default_button);
    for (const auto& [button, button_text] : texts)
        if (QAbstractButton* shown = box.button(button))
            shown->setText(button_text);
    return box.exec_logged();
}
}  // namespace

QString message_box::style_sheet()
{
    return QStringLiteral(
        "* {background-color: rgb(47,47,47);color: rgb(198,213,210); }"
        "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
        "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
        "QAbstractButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
        "stretch;}"
        "QAbstractButton::hover{color:#f0f0f0;}"
        "QAbstractButton::disabled{color:rgba(129,136,133,50%);}");
}

message_box::message_box(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                         QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    load_art();
    // Keeps Qt from guessing rich text, so a message that contains markup characters shows them
    // literally.
    setTextFormat(Qt::PlainText);
    setStyleSheet(style_sheet());
}

message_box::~message_box() = default;

void message_box::add_standard_buttons(StandardButtons mask, StandardButton default_button)
{
    if (QLabel* icon_label = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        icon_label->setStyleSheet(
            QStringLiteral("background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);"));
    QDialogButtonBox* button_box = findChild<QDialogButtonBox*>();
    // Walks the button values bit by bit, from low to high. Without a requested default the first
    // button with the accept role gets it: Ok does, while Yes | No leaves none set here, as Yes
    // has a role of its own.
    for (unsigned bit = Ok; bit <= RestoreDefaults; bit <<= 1)
    {
        if (!(mask & bit))
            continue;
        QPushButton* added = addButton(static_cast<StandardButton>(bit));
        // Skips only the choice of a default once one is set; later rounds still add the remaining
        // buttons.
        if (defaultButton() != nullptr || added == nullptr)
            continue;
        if (default_button != NoButton)
        {
            if (static_cast<unsigned>(default_button) == bit)
                setDefaultButton(added);
        }
        else if (button_box != nullptr && button_box->buttonRole(added) == QDialogButtonBox::AcceptRole)
            setDefaultButton(added);
    }
}

void message_box::log_answer(const QAbstractButton* clicked) const
{
    qDebug("MessageBox \"%s\" \"%s\": %s", qUtf8Printable(log_excerpt(windowTitle())),
           qUtf8Printable(log_excerpt(text())), clicked != nullptr ? qUtf8Printable(clicked->text()) : "Cancel");
}

int message_box::exec_logged()
{
    QAbstractButton* clicked = nullptr;
    // A responder that returns No on a box with Yes and No yields No; on a box with only Ok,
    // button() finds nothing and the result is Cancel.
    const int answer = installed_message_responder ? installed_message_responder(*this) : runs_as_usual;
    if (answer == runs_as_usual)
    {
        // A box ended by done(-1) returns -1 here, and then no button is looked up.
        if (exec_returning_keyboard(*this, parentWidget()) != -1)
            clicked = clickedButton();
    }
    else if (answer != -1)
        clicked = button(static_cast<StandardButton>(answer));

    log_answer(clicked);
    return clicked != nullptr ? static_cast<int>(standardButton(clicked)) : static_cast<int>(Cancel);
}

// A responder's button is reported before this returns and the box is not shown; -1 ends it with
// neither a log line nor a call of answered. A shown box that ends without a click does not call
// answered either.
void message_box::open_logged(std::function<void(int)> answered)
{
    const auto report = [this, answered](QAbstractButton* clicked) {
        log_answer(clicked);
        answered(clicked != nullptr ? static_cast<int>(standardButton(clicked)) : static_cast<int>(Cancel));
    };
    if (installed_message_responder)
    {
        const int answer = installed_message_responder(*this);
        if (answer == -1)
            return;
        if (answer != runs_as_usual)
        {
            report(button(static_cast<StandardButton>(answer)));
            return;
        }
    }
    connect(this, &QMessageBox::buttonClicked, this, report);
    // Must precede show(), because a modality change on a visible window has no effect until it is
    // hidden and shown again.
    setWindowModality(Qt::ApplicationModal);
    show();
}

message_box::responder message_box::answer_all_as_cancel()
{
    // Its Cancel where it has one, so a box shown without waiting (a wait
    // box) hears Cancel and ends what it waits for; else closed without a
    // button, which a modal run reads as Cancel. A box left to its work (a
    // write of the user's file under way) asks nothing: it goes as it would
    // without the stop, and the stop waits for that work.
    responder previous = installed_message_responder;
    // Installed before the open boxes are closed, so that a box opened in response to a closing is
    // answered too. The captured previous responder still decides for boxes left to their work.
    set_responder([previous](message_box& box) {
        if (box.left_to_its_work())
            return previous ? previous(box) : runs_as_usual;
        return box.button(Cancel) != nullptr ? static_cast<int>(Cancel) : -1;
    });
    // Each box's own event loop returns once control comes back to it.
    for (QWidget* window : QApplication::topLevelWidgets())
    {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog == nullptr || !dialog->isVisible())
            continue;
        if (auto* box = dynamic_cast<message_box*>(dialog); box != nullptr && box->left_to_its_work())
            continue;
        qInfo("Closing the box \"%s\" as Cancel: the program ends.",
              qUtf8Printable(log_excerpt(dialog->windowTitle())));
        // Its own Cancel where it has one (the decoder's wait box ends its
        // decoder then); else closed without a button, which its run reads
        // as Cancel (a box without Cancel would ignore a close).
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
        {
            // click() emits the usual signal, so a box from open_logged() reports its answer;
            // done(-1) emits no buttonClicked, and exec_logged() turns it into Cancel.
            if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
                cancel->click();
            else
                box->done(-1);
        }
        else
        {
            dialog->reject();
        }
    }
    // Handed back so that the caller can restore it with set_responder().
    return previous;
}

message_box::responder message_box::set_responder(responder new_responder)
{
    // After the swap the parameter holds the old responder, ready to be returned; installing an
    // empty one makes boxes show again.
    std::swap(installed_message_responder, new_responder);
    return new_responder;
}

int message_box::information(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons,
                             StandardButton default_button)
{
    return ask(Information, parent, title, text, buttons, default_button);
}

int message_box::question(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons,
                          StandardButton default_button)
{
    return ask(Question, parent, title, text, buttons, default_button);
}

// New captions do not change the result, which is still Yes or No. Cancel can come back too,
// though not offered, when the box ends without a button.
int message_box::question_yes_no(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                 const QString& no_text, StandardButton default_button)
{
    return ask(Question, parent, title, text, Yes | No, default_button, {{Yes, yes_text}, {No, no_text}});
}

int message_box::question_yes_no_cancel(QWidget* parent, const QString& title, const QString& text,
                                        const QString& yes_text, const QString& no_text, const QString& cancel_text,
                                        StandardButton default_button)
{
    return ask(Question, parent, title, text, Yes | No | Cancel, default_button,
               {{Yes, yes_text}, {No, no_text}, {Cancel, cancel_text}});
}

int message_box::question_yes_no_all(QWidget* parent, const QString& title, const QString& text,
                                     const QString& yes_text, const QString& no_text, const QString& yes_to_all_text,
                                     const QString& no_to_all_text, StandardButton default_button)
{
    // The buttons are added by value: Yes, YesToAll, No, NoToAll. The two for all are only
    // returned; applying them to later questions is up to the caller.
    return ask(Question, parent, title, text, Yes | YesToAll | No | NoToAll, default_button,
               {{Yes, yes_text}, {No, no_text}, {YesToAll, yes_to_all_text}, {NoToAll, no_to_all_text}});
}

int message_box::warning(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons,
                         StandardButton default_button)
{
    return ask(Warning, parent, title, text, buttons, default_button);
}

int message_box::critical(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons,
                          StandardButton default_button)
{
    return ask(Critical, parent, title, text, buttons, default_button);
}

void message_box::critical_without_waiting(QWidget* parent, const QString& title, const QString& text)
{
    auto* box = new message_box(Critical, title, text, NoButton, parent);
    box->add_standard_buttons(Ok, Ok);
    // This flag acts only when a shown box closes, hence the separate delete below for one that
    // was not shown.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open_logged([](int) {});
    // A responder answered it without showing it.
    if (!box->isVisible())
        delete box;
}

int message_box::critical_yes_no(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                 const QString& no_text, StandardButton default_button)
{
    return ask(Critical, parent, title, text, Yes | No, default_button, {{Yes, yes_text}, {No, no_text}});
}
}  // namespace zev
