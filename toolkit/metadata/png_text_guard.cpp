#include "toolkit/metadata/png_text_guard.h"

#include <algorithm>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/picture_identity.h"
#include "toolkit/core/png_chunks.h"

namespace zev
{
std::atomic<uint64_t> max_png_text_bytes{default_max_png_text_bytes};

namespace
{
struct skipped_chunk
{
    qint64 begin;
    qint64 end;
};

// The most bytes after a PNG's IEND chunk that ExifTool reads itself: a
// read of them costs it about as long as copying the PNG before them.
constexpr qint64 max_png_trailer_bytes = 1024 * 1024;

// Compressed text is inflated (and only counted) to learn its size; a file
// of many such chunks gets this many times the limit of inflating, after
// which its further compressed text chunks are skipped unmeasured.
constexpr uint64_t inflating_budget_in_limits = 8;

bool copy_without(QIODevice& from, const QString& from_path, const QString& to,
                  const std::vector<skipped_chunk>& skipped)
{
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 block = 1024 * 1024;
    qint64 position = 0;
    const qint64 size = from.size();
    auto copy_until = [&](qint64 end) {
        if (!from.seek(position))
            return false;
        while (position < end)
        {
            const QByteArray bytes = from.read(std::min(block, end - position));
            if (bytes.isEmpty() || target.write(bytes) != bytes.size())
                return false;
            position += bytes.size();
        }
        return true;
    };
    for (const skipped_chunk& chunk : skipped)
    {
        if (!copy_until(chunk.begin))
            return false;
        position = chunk.end;
    }
    if (!copy_until(size))
        return false;
    // The photo's stamp as the child kept for looks sees it: a look made
    // here would hold this thread on a share that stopped answering.
    const file_identity stamp = look_aside(QFile::encodeName(from_path)).identity();
    if (stamp.exists())
        target.setFileTime(QDateTime::fromMSecsSinceEpoch(stamp.modified_ns / 1000000),
                           QFileDevice::FileModificationTime);
    return target.flush();
}
}  // namespace

png_text_guard::png_text_guard(const QString& path) : original(path), source(path)
{
    // The file may lie on a share that stops answering: it is read by a
    // child process, whose stuck read holds up neither this thread's
    // owner's wait nor the program's end.
    file_read_aside file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const uint64_t limit = max_png_text_bytes.load();
    uint64_t inflating_left = limit * inflating_budget_in_limits;
    // Plain text chunks have the same budget together: many chunks just
    // below the limit are the same bomb in pieces.
    uint64_t plain_left = limit * inflating_budget_in_limits;
    std::vector<skipped_chunk> skipped;
    bool whole = false;
    qint64 picture_end = 0;
    const bool png = for_each_png_chunk(file, [&](const png_chunk& chunk) {
        if (chunk.type == "IEND")
            picture_end = chunk.end_offset();
        if (!is_png_text_chunk(chunk))
            return true;
        const bool compressed = chunk.type != "tEXt";
        if (!compressed && chunk.length <= limit)
        {
            if (chunk.length <= plain_left)
            {
                plain_left -= chunk.length;
                return true;
            }
            qWarning("%s: Skipping a tEXt chunk of %u bytes: the file's text chunks hold more than %llu bytes "
                     "together.",
                     qUtf8Printable(path), chunk.length,
                     static_cast<unsigned long long>(limit * inflating_budget_in_limits));
            skipped.push_back({chunk.offset, chunk.end_offset()});
            return true;
        }
        const qint64 resume = chunk.end_offset();
        if (compressed && inflating_left == 0)
        {
            qWarning("%s: Skipping a %s text chunk of %u bytes: the file's text chunks inflate to more than %llu "
                     "bytes together.",
                     qUtf8Printable(path), chunk.type.constData(), chunk.length,
                     static_cast<unsigned long long>(limit * inflating_budget_in_limits));
            skipped.push_back({chunk.offset, resume});
            return true;
        }
        const uint64_t measured = compressed ? std::min(limit, inflating_left) : limit;
        const png_text_size text = png_text_chunk_size(file, chunk, measured);
        if (compressed)
            inflating_left -= std::min(inflating_left, text.bytes);
        if (text.bytes > measured)
        {
            qWarning("%s: Skipping the %s text chunk \"%s\": its text is larger than %llu bytes.", qUtf8Printable(path),
                     chunk.type.constData(), text.keyword.constData(), static_cast<unsigned long long>(limit));
            skipped.push_back({chunk.offset, resume});
        }
        return true;
    }, &whole);
    // A PNG still being written (or broken off) ends in a chunk that claims
    // more bytes than are there, or in zeros not filled yet: ExifTool would
    // take the claimed length whole into memory, or walk the zeros twelve
    // bytes at a time.
    if (png && !whole)
    {
        qWarning("%s: Its chunks end before its IEND chunk (still being written?): its tags are not read.",
                 qUtf8Printable(path));
        source.clear();
        return;
    }
    // What follows the IEND chunk is no part of the PNG, and ExifTool walks
    // it twelve bytes at a time (minutes for a gigabyte of zeros): a long
    // one is left out of the copy, which loses no tag.
    if (png && file.size() - picture_end > max_png_trailer_bytes)
        skipped.push_back({picture_end, file.size()});
    if (skipped.empty())
        return;
    folder = std::make_unique<QTemporaryDir>();
    const QString copy = folder->isValid() ? folder->filePath(QFileInfo(path).fileName()) : QString();
    if (copy.isEmpty() || !copy_without(file, path, copy, skipped))
    {
        qWarning("%s: Can't write a copy without its large text chunks: its tags are not read.", qUtf8Printable(path));
        source.clear();
        return;
    }
    source = copy;
}

void png_text_guard::restore_file_tags(exif_tag_map& tags) const
{
    if (source == original || source.isEmpty())
        return;
    const QString directory = QFileInfo(original).absolutePath();
    for (auto& [name, value] : tags)
        if (name == QLatin1String("Directory") || name.endsWith(QLatin1String(":Directory")))
            value = directory;
}
}  // namespace zev
