/*
 * Caches side file summaries by path, each valid while the file's modification time and size stay
 * the same. get looks and reads on the calling thread; refresh copies the known stamps, leaves the
 * looks and reads to a job, and then passes each finding through take, which updates the cache.
 * The job itself never touches entries, so the map has no lock and belongs to the thread that
 * calls get and refresh.
 */
#include "src/document/side_file_summaries.h"

#include <memory>

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "src/document/path_look.h"
#include "src/document/side_file.h"
#include "src/document/wait_beside.h"
#include "toolkit/files/tag_reader.h"

namespace vel
{
side_file_summary summarize_description(const std::string& description, const QString& source)
{
    side_file_summary summary;
    const std::optional<zev::packet> record = parse_brush_record(description);
    if (!record)
        return summary;
    summary.has_record = true;
    // Index 8 is read below, so nine values are needed; a record with eight leaves both flags
    // false, although value 7 is there.
    if (record->uint8s.size() > 8)
    {
        summary.ai_mask = record->uint8s[7] != 0;
        summary.ai_shadow = record->uint8s[8] != 0;
    }
    if (record->strings.size() >= 4)
    {
        summary.has_preview = true;
        const std::string& bytes = record->strings[2];
        summary.preview = read_record_preview(QByteArray(bytes.data(), int(bytes.size())), source);
    }
    return summary;
}

const side_file_summary& side_file_summaries::get(const QString& side_file)
{
    // Through the child kept for looks: a share that stalls holds that child.
    const path_look info = look_at_path_here(side_file);
    if (!info.is_file)
    {
        entries.erase(side_file);
        return none;
    }
    const QDateTime modified = info.stamp.modified;
    const qint64 size = info.stamp.size;
    auto found = entries.find(side_file);
    if (found != entries.end() && found->second.modified == modified && found->second.size == size)
        return found->second.summary;
    const exif_tag_map tags = zev::read_file_tags(side_file);
    const auto description = tags.find(QStringLiteral("Description"));
    // Stored even when there is no description: the empty summary is kept under this stamp, so the
    // file is not read again until its time or size changes.
    entry fresh;
    fresh.modified = modified;
    fresh.size = size;
    if (description != tags.end())
        fresh.summary = summarize_description(description->second.toStdString(), side_file);
    // Map entries stay in place when others are added, so the returned reference holds until this
    // entry is erased.
    entry& stored = entries[side_file];
    stored = std::move(fresh);
    return stored.summary;
}

// One side file as a look beside the window found it.
struct side_file_summaries::looked
{
    QString side_file;
    bool exists = false;
    QDateTime modified;
    qint64 size = -1;
    // Read now: its stamp was new to the cache.
    bool read = false;
    side_file_summary summary;
};

const side_file_summary& side_file_summaries::take(const looked& found)
{
    if (!found.exists)
    {
        entries.erase(found.side_file);
        return none;
    }
    auto known = entries.find(found.side_file);
    // Not read means the stamp matched the one refresh had copied. The entry may have been
    // forgotten since, and then the empty summary is shown.
    if (!found.read)
        return known != entries.end() ? known->second.summary : none;
    entry& stored = entries[found.side_file];
    stored.modified = found.modified;
    stored.size = found.size;
    stored.summary = found.summary;
    return stored.summary;
}

// The cache must live as long as context: the late call tests only context before it uses this.
void side_file_summaries::refresh(const std::vector<QString>& side_files, QObject* context, summary_taker apply,
                                  std::chrono::milliseconds quiet)
{
    struct stamp
    {
        QDateTime modified;
        qint64 size = -1;
    };
    std::vector<stamp> known;
    for (const QString& side_file : side_files)
    {
        const auto found = entries.find(side_file);
        // A file not in the cache gets a null time and size -1, so the job sees a difference and
        // reads it. One cached at 500 bytes and now 620 is read too; one with equal time and size
        // is not.
        known.push_back(found == entries.end() ? stamp() : stamp{found->second.modified, found->second.size});
    }
    struct shared_state
    {
        std::vector<looked> found;
        // Set on the GUI thread once the findings were applied.
        bool applied = false;
    };
    const auto state = std::make_shared<shared_state>();
    const auto apply_found = [this, state, apply] {
        if (state->applied)
            return;
        // Set before the loop, so an apply that runs the event loop cannot start a second pass.
        state->applied = true;
        for (std::size_t index = 0; index < state->found.size(); ++index)
            apply(index, take(state->found[index]));
    };
    // Checked on the GUI thread: a window closed meanwhile takes nothing.
    const QPointer<QObject> receiver(context);
    job_beside look([state, side_files, known, receiver, apply_found] {
        for (std::size_t index = 0; index < side_files.size(); ++index)
        {
            looked found;
            found.side_file = side_files[index];
            // Through the child kept for looks: a share that stalls holds
            // that child, never this thread, which a stop could not end.
            const path_look info = look_at_path_here(found.side_file);
            found.exists = info.is_file;
            if (found.exists)
            {
                found.modified = info.stamp.modified;
                found.size = info.stamp.size;
                found.read = found.modified != known[index].modified || found.size != known[index].size;
                if (found.read)
                {
                    const exif_tag_map tags = zev::read_file_tags(found.side_file);
                    const auto description = tags.find(QStringLiteral("Description"));
                    if (description != tags.end())
                        found.summary = summarize_description(description->second.toStdString(), found.side_file);
                }
            }
            // One finding for each side file, in order, so its index is also the index in
            // side_files that apply gets.
            state->found.push_back(std::move(found));
        }
        // Later than quiet: shown once it has answered.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, apply_found] {
                if (receiver)
                    apply_found();
            },
            Qt::QueuedConnection);
    });
    // A job done in time is applied here; its queued call then finds applied set and does nothing.
    if (look.wait_quietly(quiet))
        apply_found();
}

void side_file_summaries::forget(const QString& side_file)
{
    entries.erase(side_file);
}
}  // namespace vel
