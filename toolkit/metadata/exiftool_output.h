// ExifTool's standard output in stay-open mode: answers closed by a
// "{ready<N>}" line, and tag lines in argument form ("-Name=value").
#pragma once

#include <optional>

#include <QByteArray>

#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
// Collects output bytes and cuts answers off at their end marker. The marker
// counts only at the start of a line and once its line feed (with or without
// a carriage return before it) has arrived, so neither a value that contains
// the marker text nor a marker split between reads ends an answer early.
class exiftool_output_buffer
{
public:
    void append(const QByteArray& bytes) { buffer += bytes; }

    // The bytes before the marker line, which is dropped with them; whatever
    // follows stays for the next answer. Nothing when the marker is not
    // complete yet.
    std::optional<QByteArray> take_answer(const QByteArray& marker);

    const QByteArray& bytes() const { return buffer; }
    void clear();

private:
    QByteArray buffer;
    // Everything before this position has been searched for the current
    // marker already (and was not the start of it).
    int searched = 0;
    QByteArray searched_marker;
};

// The text up to its first NUL, split into lines; each line holding "=" sets
// the entry of its name (without the leading "-", trimmed) to everything
// after the first "=" (trimmed). Later lines win.
exif_tag_map parse_exiftool_tag_lines(const QByteArray& output);

// The output as UTF-8 text up to its first NUL byte.
QString exiftool_output_text(const QByteArray& output);
}  // namespace zev
