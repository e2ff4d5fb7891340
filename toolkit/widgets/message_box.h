// Message boxes in the dark look. The static helpers build a box, run it
// modally, log the answer and return the clicked standard button, or Cancel
// (0x00400000) when the box was closed without one, whether or not Cancel was
// offered. Texts are shown as plain text: they carry file names and service
// messages, never markup.
//
// Tests (and any caller that must not block) install a responder: the helpers
// then build the box exactly as usual and hand it to the responder instead of
// the modal run; see message_box_responder.h for a recording one.
#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>

namespace zev
{
class message_box : public QMessageBox
{
public:
    message_box(Icon icon, const QString& title, const QString& text, StandardButtons buttons = NoButton,
                QWidget* parent = nullptr);
    ~message_box() override;

    // Adds the buttons of the mask in ascending bit order. The given default
    // counts only when it is among them; without one, the first button of the
    // accept role becomes the default (so Yes and No alone have none).
    void add_standard_buttons(StandardButtons mask, StandardButton default_button);
    // Runs the box (or the responder), logs "MessageBox "<title>" "<text>": <button>"
    // as a debug message (title and text as excerpts: they may carry outside
    // text of any length) and returns the clicked standard button, or Cancel.
    // A box answered here gives the keyboard back to the window under it
    // (keyboard_return.h).
    int exec_logged();
    // Shows the box without running it, modal to the application, or hands it
    // to the responder at once. `answered` gets the clicked standard button
    // (Cancel when the box was closed without one) and is logged as
    // exec_logged logs it; a responder's -1 leaves the box unanswered.
    void open_logged(std::function<void(int)> answered);

    static int information(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons = Ok,
                           StandardButton default_button = NoButton);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        StandardButtons buttons = StandardButtons(Yes | No), StandardButton default_button = NoButton);
    static int question_yes_no(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                               const QString& no_text, StandardButton default_button = NoButton);
    static int question_yes_no_cancel(QWidget* parent, const QString& title, const QString& text,
                                      const QString& yes_text, const QString& no_text, const QString& cancel_text,
                                      StandardButton default_button = NoButton);
    static int question_yes_no_all(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                   const QString& no_text, const QString& yes_to_all_text,
                                   const QString& no_to_all_text, StandardButton default_button = NoButton);
    static int warning(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons = Ok,
                       StandardButton default_button = NoButton);
    static int critical(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons = Ok,
                        StandardButton default_button = NoButton);
    // Shows a critical box with Ok and returns at once: for a run nobody
    // watches, which goes on; the box stays until someone closes it.
    static void critical_without_waiting(QWidget* parent, const QString& title, const QString& text);
    static int critical_yes_no(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                               const QString& no_text, StandardButton default_button = NoButton);

    // A box that asks nothing but shows work under way that must not be
    // given up unseen (a write of the user's file): a program that ends
    // without a person leaves it to that work (answer_all_as_cancel).
    void set_left_to_its_work(bool left) { left_to_work = left; }
    bool left_to_its_work() const { return left_to_work; }

    // Answers in place of the modal run: returns the standard button to click,
    // or -1 for a box closed without a button, or runs_as_usual for a box
    // that runs as it would without a responder. A button the box does not
    // have counts as -1.
    using responder = std::function<int(message_box& box)>;
    static constexpr int runs_as_usual = -2;
    // Installs the responder (empty: modal runs again); returns the previous one.
    static responder set_responder(responder new_responder);
    // For a program that ends without a person (a stop from outside, the
    // partner's "Quit"): every dialog open now is closed as Cancel would close
    // it, and every box from now on is answered as Cancel at once; a box left
    // to its work is neither closed nor answered (it goes on as it would
    // without the stop). Returns the responder it replaced, for a program
    // that does not end after all.
    static responder answer_all_as_cancel();

    // The dark message-box sheet.
    static QString style_sheet();

private:
    // The debug line of exec_logged for the button clicked (null: Cancel).
    void log_answer(const QAbstractButton* clicked) const;

    bool left_to_work = false;
};
}  // namespace zev
