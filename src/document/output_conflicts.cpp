// The files of a save that exist and are not the photo's own: Ctrl+S asks
// about each, every other road leaves it out, logs it and tells it once to
// whoever started the save: in one box after the save, in the folder run's
// summary or in the partner's answer.
#include "src/document/output_saver.h"

#include <memory>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include "src/document/output_guard.h"
#include "src/document/shown_photo.h"
#include "src/document/wait_beside.h"
#include "toolkit/widgets/message_box.h"

bool vel::output_saver::may_write_output(const QString& file, const QString& photo, bool ask, bool* unanswered)
{
    const char* const signature = Q_FUNC_INFO;
    if (unanswered != nullptr)
        *unanswered = false;
    std::vector<vel::file_claim> claims;
    if (!claims_beside({file}, photo, claims))
    {
        if (unanswered != nullptr)
            *unanswered = true;
        return false;
    }
    const vel::file_claim claim = claims.front();
    if (claim.may_replace())
        return true;
    const QString owner = vel::owner_description(claim);
    // The photo is never replaced by its own output, asked or not.
    if (ask && claim.kind != vel::file_ownership::the_photo)
    {
        const int answer = zev::message_box::question(
            services.window_widget(), tr("Replace file?"),
            tr("\"%1\" already exists.\nIt is %2.\nDo you want to replace it with the output of this photo?")
                .arg(file, owner),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
        {
            qInfo("%s: Replacing '%s' (%s) as the user asked.", signature, qUtf8Printable(file),
                  qUtf8Printable(owner));
            return true;
        }
        qInfo("%s: Not saving '%s': it is %s, and the user kept it.", signature, qUtf8Printable(file),
              qUtf8Printable(owner));
        return false;
    }
    qWarning("%s: Not saving '%s': it is %s.", signature, qUtf8Printable(file), qUtf8Printable(owner));
    left_out_outputs.emplace_back(file, owner);
    return false;
}

bool vel::output_saver::claims_beside(const QStringList& files, const QString& photo,
                                      std::vector<vel::file_claim>& claims)
{
    // Owned by the look: one given up still writes here when it ends.
    const auto found = std::make_shared<std::vector<vel::file_claim>>();
    const QString fingerprint = shown.read_fingerprint_of(photo);
    const QString what = files.size() == 1 ? tr("Looking at \"%1\".").arg(QFileInfo(files.front()).fileName())
                                           : tr("Looking at the files a save would write.");
    if (!vel::wait_beside(what, [found, files, photo, fingerprint] {
            for (const QString& file : files)
                found->push_back(vel::claim_of(file, photo, fingerprint));
        }))
        return false;
    claims = *found;
    return true;
}

void vel::output_saver::tell_left_out()
{
    if (left_out_outputs.empty())
        return;
    const auto left_out = std::exchange(left_out_outputs, {});
    // A person sees them all in one box; a summary or an answer names each.
    // Only outputs reach a run's summary here (it takes side files left
    // directly); an answer may name a side file, whose why is a clause.
    const audience told = failure_audience();
    if (told != audience::person)
    {
        for (const auto& [file, owner] : left_out)
            tell_not_saved(QString(), QString(), file,
                           told == audience::run_summary ? tr("not replaced, it is %1").arg(owner)
                                                         : tr("left as it is: %1").arg(owner));
        return;
    }
    QStringList files;
    QStringList lines;
    bool outputs = false;
    bool side_files = false;
    for (const auto& [file, owner] : left_out)
    {
        files << file;
        lines << tr("\"%1\": %2").arg(file, owner);
        (file.endsWith(QLatin1String(".brush")) ? side_files : outputs) = true;
    }
    // An output can go to another folder or name; a side file has its one
    // place beside the photo, so only the file in the way can move.
    QString advice;
    if (outputs)
        advice += tr("\nChoose another output folder or name suffix.");
    if (side_files)
        advice += tr("\nThe photo's edits stay unsaved while that file stands where its side file goes: move or "
                     "rename it, then save again.");
    zev::message_box::critical(nullptr, tr("Error: Not saved: %1").arg(files.join(QStringLiteral(", "))),
                               tr("Not saved:\n%1\nThese files are not this photo's own and are kept as they are.%2")
                                   .arg(lines.join(QLatin1Char('\n')), advice),
                               QMessageBox::Ok);
}

void vel::output_saver::add_summary_line(const QString& line)
{
    if (collecting_run_summary)
        run_summary << line;
}

void vel::output_saver::begin_run_summary()
{
    collecting_run_summary = true;
    run_summary.clear();
    unanswered_output_folders.clear();
}

void vel::output_saver::note_undecodable_photos(const QStringList& names)
{
    for (const QString& name : names)
    {
        qWarning("'%s' is left out: its name is not valid UTF-8, and Qt cannot name such a file.",
                 qUtf8Printable(name));
        run_summary << tr("- %1: left out, its name is not valid UTF-8, which Qt cannot open; please rename it")
                           .arg(name);
    }
}

void vel::output_saver::end_run_summary()
{
    if (!collecting_run_summary)
        return;
    collecting_run_summary = false;
    const bool for_partner = std::exchange(folder_run_for_partner, false);
    const QStringList lines = std::exchange(run_summary, {});
    if (lines.isEmpty())
        return;
    qWarning("The folder run did not save everything:\n%s", qUtf8Printable(lines.join(QLatin1Char('\n'))));
    const QString title = tr("Not everything was saved");
    const QString text =
        tr("The run through the folder did not save everything:\n%1").arg(lines.join(QLatin1Char('\n')));
    // Nobody may be at the window for the partner's run: as for the other
    // outputs not saved unattended, the status line says so, and the log
    // window (the line above) says why.
    if (for_partner)
    {
        outputs_not_saved += int(lines.size());
        emit announce.outputs_not_saved_changed(outputs_not_saved);
        return;
    }
    zev::message_box::critical(nullptr, title, text, QMessageBox::Ok);
}
