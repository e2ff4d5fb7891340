#include "toolkit/core/log_excerpt.h"

#include <algorithm>

#include <QLocale>

namespace zev
{
namespace
{
// A summary is logged at least once in this many unlogged lines, so a stream
// that never ends still shows in the log.
constexpr long long summary_every = 10000;

QString with_size(const QString& excerpt, long long size, const char* unit)
{
    return QStringLiteral("%1... (%2 %3)").arg(excerpt, QString::number(size), QString::fromLatin1(unit));
}

// Where text is cut for an excerpt of max_bytes: never inside a character.
int excerpt_cut(const QByteArray& text, int max_bytes)
{
    if (text.size() <= max_bytes)
        return text.size();
    int cut = max_bytes;
    // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text.at(cut)) & 0xC0) == 0x80)
        --cut;
    return cut;
}

int excerpt_cut(const QString& text, int max_bytes)
{
    if (text.size() <= max_bytes)
        return text.size();
    int cut = max_bytes;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return cut;
}

QString as_text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QString as_text(const QString& text)
{
    return text;
}

template <typename Text>
QString excerpt_of(const Text& text, int max_bytes, const char* unit)
{
    if (text.size() <= max_bytes)
        return as_text(text);
    return with_size(as_text(text.left(excerpt_cut(text, max_bytes))), text.size(), unit);
}

// Only the start of the text is searched for the secrets, as far as an
// excerpt can show and one secret's length beyond, so that a secret the cut
// would halve is caught whole. A copy that the end of the searched part halves
// is not found, and a secret blotted before it pulls it forward: the last
// longest units searched are never shown, and the searched part grows
// until what may be shown fills the excerpt.
template <typename Text>
QString excerpt_without(const Text& text, const QList<Text>& secrets, int max_bytes, const char* unit)
{
    int longest = 0;
    for (const Text& secret : secrets)
        longest = std::max(longest, int(secret.size()));
    for (qint64 searched = qint64(max_bytes) + longest;; searched = searched * 2 + 1)
    {
        Text head = text.left(int(std::min<qint64>(searched, text.size())));
        for (const Text& secret : secrets)
            if (!secret.isEmpty())
                head.replace(secret, Text("***"));
        const bool whole = text.size() <= searched;
        if (whole && head.size() <= max_bytes)
            return as_text(head);
        if (whole || head.size() - longest > max_bytes)
            return with_size(as_text(head.left(excerpt_cut(head, max_bytes))), text.size(), unit);
    }
}
}  // namespace

QString log_excerpt(const QByteArray& text, int max_bytes)
{
    return excerpt_of(text, max_bytes, "bytes");
}

QString log_excerpt(const QString& text, int max_bytes)
{
    return excerpt_of(text, max_bytes, "characters");
}

QString log_excerpt(const QByteArray& text, const QStringList& secrets, int max_bytes)
{
    QList<QByteArray> encoded;
    for (const QString& secret : secrets)
        encoded.append(secret.toUtf8());
    return excerpt_without(text, encoded, max_bytes, "bytes");
}

QString log_excerpt(const QString& text, const QStringList& secrets, int max_bytes)
{
    return excerpt_without(text, QList<QString>(secrets), max_bytes, "characters");
}

QString path_excerpt(const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    if (bytes.size() <= path_whole_bytes)
        return path;
    const int slash = bytes.lastIndexOf('/');
    const QByteArray name = bytes.mid(slash + 1);
    if (slash < 0 || name.isEmpty() || name.size() > file_name_bytes)
        return log_excerpt(bytes);
    return QString::fromUtf8(bytes.left(excerpt_cut(bytes, log_excerpt_bytes)) + QByteArrayLiteral(".../") + name);
}

refused_lines::refused_lines(QString what, int logged_in_full) : what(std::move(what)), logged_in_full(logged_in_full)
{
}

bool refused_lines::note()
{
    ++seen;
    return seen <= logged_in_full;
}

QString refused_lines::take_summary()
{
    const long long unlogged = seen - logged_in_full;
    seen = 0;
    if (unlogged <= 0)
        return QString();
    return QStringLiteral("... and %1 more %2").arg(QLocale(QLocale::English).toString(unlogged), what);
}

bool refused_lines::summary_due() const
{
    return seen - logged_in_full >= summary_every;
}
}  // namespace zev
