// Outside text (a service's reply, a partner's value, a tool's error output)
// reaches the log only as a short excerpt, and a stream of lines that are all
// refused the same way is counted rather than logged line by line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zev
{
// The most of any outside text a log line carries.
constexpr int log_excerpt_bytes = 512;

// At most max_bytes of the text for a log line; when cut, the excerpt ends
// with "..." and the full size ("... (8388608 bytes)"). A character cut in
// two at the end is dropped.
QString log_excerpt(const QByteArray& text, int max_bytes = log_excerpt_bytes);
QString log_excerpt(const QString& text, int max_bytes = log_excerpt_bytes);
// The same, with every one of the secrets (account values the text may echo)
// that the excerpt would show replaced by "***", also one the cut would halve.
QString log_excerpt(const QByteArray& text, const QStringList& secrets, int max_bytes = log_excerpt_bytes);
QString log_excerpt(const QString& text, const QStringList& secrets, int max_bytes = log_excerpt_bytes);

// The longest path a box or a log line shows whole: no path the system
// opens is longer (PATH_MAX), nor any file name than file_name_bytes.
constexpr int path_whole_bytes = 4096;
constexpr int file_name_bytes = 255;

// A path for a box or a log line: whole up to path_whole_bytes of UTF-8. A
// longer one (only a value read from a file can be) is cut as log_excerpt
// cuts, but for its file name, which follows the excerpt's "..." when it is
// no longer than a file name can be.
QString path_excerpt(const QString& path);

// Counts refused lines of one kind: the first few are logged in full (as
// excerpts), the rest only counted, and summary() then tells how many more
// there were ("... and 1,234 more lines of unknown type").
class refused_lines
{
public:
    // what names the lines in the summary ("lines of unknown type").
    explicit refused_lines(QString what, int logged_in_full = 3);

    // Counts one more line; true while it is still one to log in full.
    bool note();
    // The summary of the lines counted but not logged, or an empty text when
    // there were none; starts the count again.
    QString take_summary();
    // True when enough lines were counted that the summary should be logged
    // now rather than wait for the stream to end.
    bool summary_due() const;

private:
    QString what;
    int logged_in_full;
    long long seen = 0;
};
}  // namespace zev
