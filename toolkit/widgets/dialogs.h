// File and colour dialogs. The program asks through these functions instead
// of QFileDialog's and QColorDialog's static helpers, so that a test (or any
// caller that must not block) can install a responder that answers in place
// of the modal dialog; see dialog_recorder for a recording one.
//
// A cancelled dialog gives an empty path (list) or an invalid colour.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace zev
{
struct dialog_request
{
    enum kind_type
    {
        open_file,
        open_files,
        save_file,
        existing_directory,
        color,
    };
    kind_type kind = open_file;
    QWidget* parent = nullptr;
    QString caption;
    QString directory;  // the starting folder or file
    QString filter;     // file dialogs: the name filters, ";;" between them
    QColor initial_color;
};

// Empty paths (or an invalid colour for a colour request): cancelled. An
// answer written as {{paths}} leaves the others empty (their braces say so).
struct dialog_answer
{
    QStringList paths;
    QString selected_filter{};
    QColor color{};
};

using dialog_responder = std::function<dialog_answer(const dialog_request& request)>;
// Installs the responder (empty: the real dialogs run again); returns the previous one.
dialog_responder set_dialog_responder(dialog_responder responder);

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& directory = QString(),
                           const QString& filter = QString(), QString* selected_filter = nullptr,
                           QFileDialog::Options options = QFileDialog::Options());
QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& directory = QString(),
                                const QString& filter = QString(), QString* selected_filter = nullptr,
                                QFileDialog::Options options = QFileDialog::Options());
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& directory = QString(),
                           const QString& filter = QString(), QString* selected_filter = nullptr,
                           QFileDialog::Options options = QFileDialog::Options());
QString get_existing_directory(QWidget* parent, const QString& caption, const QString& directory = QString(),
                               QFileDialog::Options options = QFileDialog::ShowDirsOnly);
QColor get_color(const QColor& initial, QWidget* parent, const QString& title,
                 QColorDialog::ColorDialogOptions options = QColorDialog::ColorDialogOptions());

// While one lives, every dialog is recorded and answered from the queue (a
// cancel when it is empty). Restores the previous responder when it goes.
//
//   zev::dialog_recorder dialogs({{{"/photos/a.jpg"}}});
//   ... code that asks ...
//   dialogs.requests.at(0).caption
class dialog_recorder
{
public:
    explicit dialog_recorder(std::deque<dialog_answer> answers = {});
    ~dialog_recorder();
    dialog_recorder(const dialog_recorder&) = delete;
    dialog_recorder& operator=(const dialog_recorder&) = delete;

    std::deque<dialog_answer> answers;
    std::vector<dialog_request> requests;

private:
    dialog_responder previous;
};
}  // namespace zev
