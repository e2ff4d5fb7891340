// What the thumbnail strip needs of each photo's side file (the AI flags and
// the preview of its brush state record), read once per version of the file:
// a rebuild of the strip reads ExifTool only for side files that changed.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QString>

class QObject;

namespace vel
{
struct side_file_summary
{
    bool has_record = false;    // a brush state record was found and parsed
    bool ai_mask = false;       // uint8 value 7 of the record (with at least nine)
    bool ai_shadow = false;     // uint8 value 8
    bool has_preview = false;   // the record has at least four strings
    QImage preview;             // decoded from string 2; may be null
};

// The summary of a "Description" tag's text; source names its side file in
// log lines.
side_file_summary summarize_description(const std::string& description,
                                        const QString& source = QStringLiteral("a side file"));

class side_file_summaries
{
public:
    // The side file's summary, read through zev::read_file_tags when the file
    // is new to the cache or its modification time or size changed; a missing
    // file gives an empty summary and no read.
    const side_file_summary& get(const QString& side_file);
    // The summaries of the side files, their looks and reads made beside the
    // window: apply(index in side_files, summary) runs on the GUI thread for
    // each, at once when the drive answers within quiet, else once it has
    // answered (and not after context is gone). What is only shown never
    // holds the window.
    using summary_taker = std::function<void(std::size_t index, const side_file_summary& summary)>;
    void refresh(const std::vector<QString>& side_files, QObject* context, summary_taker apply,
                 std::chrono::milliseconds quiet);
    // The next get reads the file again (the brush writer and loader call it).
    void forget(const QString& side_file);
    void clear() { entries.clear(); }

private:
    struct entry
    {
        QDateTime modified;
        qint64 size = -1;
        side_file_summary summary;
    };
    struct looked;
    // Takes what a look beside found into the cache; the summary to show.
    const side_file_summary& take(const looked& found);

    std::map<QString, entry> entries;
    side_file_summary none;
};
}  // namespace vel
