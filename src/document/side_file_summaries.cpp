#include "src/document/side_file_summaries.h"

#include <QByteArray>
#include <QFileInfo>

#include "src/document/side_file.h"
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
    const QFileInfo info(side_file);
    if (!info.isFile())
    {
        entries.erase(side_file);
        return none;
    }
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    auto found = entries.find(side_file);
    if (found != entries.end() && found->second.modified == modified && found->second.size == size)
        return found->second.summary;
    const exif_tag_map tags = zev::read_file_tags(side_file);
    const auto description = tags.find(QStringLiteral("Description"));
    entry fresh;
    fresh.modified = modified;
    fresh.size = size;
    if (description != tags.end())
        fresh.summary = summarize_description(description->second.toStdString(), side_file);
    entry& stored = entries[side_file];
    stored = std::move(fresh);
    return stored.summary;
}

void side_file_summaries::forget(const QString& side_file)
{
    entries.erase(side_file);
}
}  // namespace vel
