// The one way arguments reach ExifTool. ExifTool reads one argument per line,
// so a line break in a path or value would become further options, some of
// which write files. Paths are refused when they hold a line break or NUL and
// are made absolute (so they never look like an option or a comment); tag
// names must match [A-Za-z0-9_:#-]+ and neither begin nor end with "-" (an
// option; a deletion from a list); values that a plain line would alter are
// sent as "#[CSTR]" lines with C escapes, and the few it cannot carry are
// refused.
#pragma once

#include <QByteArray>
#include <QString>

namespace zev
{
class exiftool_arguments
{
public:
    // One of our own fixed options ("-G1", "-m"); never outside text.
    void add_option(const char* option);

    // False, and nothing added, when the path cannot be passed safely.
    bool add_file(const QString& path);


    // Asks for one tag. A name without a group is asked as "All:<name>", so
    // that it can never be taken for one of ExifTool's options.
    bool add_tag_request(const QString& name);

    // "-<name>=<value>". False, and nothing added, for a bad name, a name
    // that ExifTool would read as every tag ("All"), or a value that cannot
    // be carried unaltered.
    bool add_assignment(const QString& name, const QString& value);

    // The lines so far, each ended by a line feed, as UTF-8.
    const QByteArray& command() const { return lines; }

    // The reason of the last refusal, for the log.
    const QString& last_refusal() const { return refusal; }

    static bool is_valid_tag_name(const QString& name);

private:
    bool refuse(const QString& reason);

    QByteArray lines;
    QString refusal;
};
}  // namespace zev
