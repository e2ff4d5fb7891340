// What the thumbnail strip needs of each photo's side file (the AI flags and
// the preview of its brush state record), read once per version of the file:
// a rebuild of the strip reads ExifTool only for side files that changed.
#pragma once

#include <map>
#include <string>

#include <QDateTime>
#include <QImage>
#include <QString>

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
    std::map<QString, entry> entries;
    side_file_summary none;
};
}  // namespace vel
