/*
 * Each request function first looks whether a responder is installed: without one it opens Qt's
 * own modal dialog, with one it packs its arguments into a dialog_request and returns what the
 * responder answers. One responder serves the whole process, held in installed_responder and
 * swapped by set_dialog_responder. dialog_recorder builds on that swap, putting itself in place
 * for its lifetime and handing the previous responder back at the end.
 */
#include "toolkit/widgets/dialogs.h"

#include <utility>

namespace zev
{
namespace
{
dialog_responder& installed_responder()
{
    // Created on first use, so a responder can be installed even while other static objects are
    // being initialised.
    static dialog_responder responder;
    return responder;
}

// The responder's answer to a file request, its filter passed back when asked.
QStringList answer_paths(const dialog_request& request, QString* selected_filter)
{
    // Callers check that a responder is installed, since calling an empty std::function throws.
    const dialog_answer answer = installed_responder()(request);
    // After a cancel the caller's filter variable keeps what it held.
    if (selected_filter != nullptr && !answer.paths.isEmpty())
        *selected_filter = answer.selected_filter;
    return answer.paths;
}

// The QFileDialog options have no place in a request, so a responder does not see them.
dialog_request file_request(dialog_request::kind_type kind, QWidget* parent, const QString& caption,
                            const QString& directory, const QString& filter)
{
    dialog_request request;
    request.kind = kind;
    request.parent = parent;
    request.caption = caption;
    request.directory = directory;
    request.filter = filter;
    return request;
}
}  // namespace

dialog_responder set_dialog_responder(dialog_responder responder)
{
    return std::exchange(installed_responder(), std::move(responder));
}

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                           QString* selected_filter, QFileDialog::Options options)
{
    if (!installed_responder())
        return QFileDialog::getOpenFileName(parent, caption, directory, filter, selected_filter, options);
    const QStringList paths =
        answer_paths(file_request(dialog_request::open_file, parent, caption, directory, filter), selected_filter);
    // value(0) gives an empty string for an empty list, which is how a cancel reaches the caller;
    // paths after the first are dropped.
    return paths.value(0);
}

QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter, QString* selected_filter, QFileDialog::Options options)
{
    if (!installed_responder())
        return QFileDialog::getOpenFileNames(parent, caption, directory, filter, selected_filter, options);
    return answer_paths(file_request(dialog_request::open_files, parent, caption, directory, filter),
                        selected_filter);
}

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                           QString* selected_filter, QFileDialog::Options options)
{
    if (!installed_responder())
        return QFileDialog::getSaveFileName(parent, caption, directory, filter, selected_filter, options);
    const QStringList paths =
        answer_paths(file_request(dialog_request::save_file, parent, caption, directory, filter), selected_filter);
    return paths.value(0);
}

QString get_existing_directory(QWidget* parent, const QString& caption, const QString& directory,
                               QFileDialog::Options options)
{
    if (!installed_responder())
        return QFileDialog::getExistingDirectory(parent, caption, directory, options);
    const QStringList paths =
        answer_paths(file_request(dialog_request::existing_directory, parent, caption, directory, {}), nullptr);
    return paths.value(0);
}

QColor get_color(const QColor& initial, QWidget* parent, const QString& title,
                 QColorDialog::ColorDialogOptions options)
{
    if (!installed_responder())
        return QColorDialog::getColor(initial, parent, title, options);
    dialog_request request;
    request.kind = dialog_request::color;
    request.parent = parent;
    request.caption = title;
    request.initial_color = initial;
    // A cancelled answer carries a default QColor, which is invalid.
    return installed_responder()(request).color;
}

dialog_recorder::dialog_recorder(std::deque<dialog_answer> queued) : answers(std::move(queued))
{
    // The responder holds this, so the recorder must stay at its address while installed; the
    // deleted copy operations see to that.
    previous = set_dialog_responder([this](const dialog_request& request) {
        // Stored before the queue is looked at, so requests that end as a cancel are recorded too.
        // The copy holds parent as a plain pointer, which may outlive its widget.
        requests.push_back(request);
        if (answers.empty())
            return dialog_answer{};
        dialog_answer answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

dialog_recorder::~dialog_recorder()
{
    // Nested recorders must go in the reverse order of their creation, or an outer one's responder
    // would be put back after its end.
    set_dialog_responder(std::move(previous));
}
}  // namespace zev
