// Qt's static input-dialog getters in the dark look. Each builds a local
// QInputDialog, runs it modally (or hands it to the installed responder),
// writes whether it was accepted to *ok when ok is not null and returns the
// entered value; when cancelled, numbers give back the value passed in, an
// item the current item, and text an empty string.
#pragma once

#include <functional>

#include <QLineEdit>
#include <QString>
#include <QStringList>

class QDialog;
class QInputDialog;
class QWidget;

namespace zev
{
class input_dialog
{
public:
    static double get_double(QWidget* parent, const QString& title, const QString& label, double value = 0,
                             double minimum = -2147483647, double maximum = 2147483647, int decimals = 1,
                             bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    static int get_int(QWidget* parent, const QString& title, const QString& label, int value = 0,
                       int minimum = -2147483647, int maximum = 2147483647, int step = 1, bool* ok = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    static QString get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                            int current = 0, bool editable = true, bool* ok = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags(),
                            Qt::InputMethodHints hints = Qt::ImhNone);
    static QString get_multi_line_text(QWidget* parent, const QString& title, const QString& label,
                                       const QString& text = QString(), bool* ok = nullptr,
                                       Qt::WindowFlags flags = Qt::WindowFlags(),
                                       Qt::InputMethodHints hints = Qt::ImhNone);
    // Empty button texts keep Qt's own.
    static QString get_text(QWidget* parent, const QString& title, const QString& label,
                            QLineEdit::EchoMode mode = QLineEdit::Normal, const QString& text = QString(),
                            bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                            Qt::InputMethodHints hints = Qt::ImhNone, const QString& ok_text = QString(),
                            const QString& cancel_text = QString());

    // Both drop the title bar's "?" button, then set their sheet.
    static void apply_style(QDialog* dialog);
    static void apply_flat_style(QDialog* dialog);

    // Chooses the flat sheet instead of the bordered one for every dialog.
    static bool flat_style;

    // Answers in place of the modal run: may set the dialog's value, returns
    // whether the dialog counts as accepted.
    using responder = std::function<bool(QInputDialog& dialog)>;
    // Installs the responder (empty: modal runs again); returns the previous one.
    static responder set_responder(responder new_responder);
};
}  // namespace zev
