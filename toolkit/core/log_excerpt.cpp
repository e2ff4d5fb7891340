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
    return QStringLiteral("%1... (%2 %3)").arg(excerpt).arg(size).arg(QLatin1String(unit));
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

// Only the part of the text that an excerpt can show is searched for the
// secrets, and one secret's length beyond it, so that a secret the cut would
// halve is caught whole.
template <typename Text>
QString excerpt_without(const Text& text, const QList<Text>& secrets, int max_bytes, const char* unit)
{
    int longest = 0;
    for (const Text& secret : secrets)
        longest = std::max(longest, int(secret.size()));
    const int searched = max_bytes + longest;
    Text head = text.left(searched);
    for (const Text& secret : secrets)
        if (!secret.isEmpty())
            head.replace(secret, Text("***"));
    if (text.size() <= searched)
        return excerpt_of(head, max_bytes, unit);
    return with_size(as_text(head.left(excerpt_cut(head, max_bytes))), text.size(), unit);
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
