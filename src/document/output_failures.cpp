// Outputs not saved reach whoever started the save: the person at the
// window in a box, a folder run (or AI run) in its summary, the partner in
// the answer to its command; what no person was shown stays on the status
// line until a save writes every format again.
#include "src/document/output_saver.h"

#include <utility>

#include "toolkit/widgets/message_box.h"

vel::output_saver::audience vel::output_saver::failure_audience() const
{
    if (collecting_run_summary)
        return audience::run_summary;
    if (partner_failures != nullptr)
        return audience::partner;
    // The newcomer queue and stepping are the person's at the window; a
    // folder run says what it left in its summary, so only a command of the
    // partner leaves nobody to answer a box.
    if (partner_command_runs())
        return audience::nobody;
    return audience::person;
}

void vel::output_saver::tell_not_saved(const QString& title, const QString& text, const QString& file,
                                       const QString& why)
{
    switch (failure_audience())
    {
    case audience::person:
        zev::message_box::critical(nullptr, title, text, QMessageBox::Ok);
        return;
    case audience::run_summary:
        run_summary << tr("- %1: %2").arg(file, why);
        return;
    case audience::partner:
        *partner_failures << tr("%1: %2").arg(file, why);
        break;
    case audience::nobody:
        break;
    }
    // The partner's program may show nobody why; the log does.
    ++outputs_not_saved;
    emit announce.outputs_not_saved_changed(outputs_not_saved);
}

bool vel::output_saver::tell_unasked_load_failure(const QString& file, QString why)
{
    // The answer and the summary end the sentence themselves.
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    switch (failure_audience())
    {
    case audience::person:
        return false;
    case audience::run_summary:
        run_summary << tr("- %1: %2").arg(file, why);
        break;
    case audience::partner:
        *partner_failures << tr("%1: %2").arg(file, why);
        break;
    case audience::nobody:
        // A partner's command with no answer of its own: the status line
        // tells whoever looks at the window, without a box that would hold
        // the partner's next commands.
        services.show_status(tr("Not loaded: %1: %2").arg(file, why));
        break;
    }
    qWarning("Not loaded: %s: %s", qUtf8Printable(file), qUtf8Printable(why));
    return true;
}

vel::output_saver::partner_answer::partner_answer(output_saver& saver)
    : saver(saver), earlier(std::exchange(saver.partner_failures, &collected))
{
}

vel::output_saver::partner_answer::~partner_answer()
{
    saver.partner_failures = earlier;
}

QString vel::output_saver::partner_answer::failures() const
{
    return collected.join(QStringLiteral("; "));
}

vel::output_saver::partner_start::partner_start(output_saver& saver)
    : saver(saver), earlier(std::exchange(saver.partner_failures, &not_loaded))
{
}

vel::output_saver::partner_start::~partner_start()
{
    saver.partner_failures = earlier;
    // Each was logged as it failed; whoever looks at the window sees them
    // on the status line. A partner's command is answered by its own
    // outcome alone: a failure of the start is no failure of its photo.
    if (!not_loaded.isEmpty())
        saver.services.show_status(tr("Not loaded at the start: %1").arg(not_loaded.join(QStringLiteral("; "))));
}
