#include "toolkit/core/log_excerpt.h"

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
}  // namespace

QString log_excerpt(const QByteArray& text, int max_bytes)
{
    if (text.size() <= max_bytes)
        return QString::fromUtf8(text);
    int cut = max_bytes;
    // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text.at(cut)) & 0xC0) == 0x80)
        --cut;
    return with_size(QString::fromUtf8(text.left(cut)), text.size(), "bytes");
}

QString log_excerpt(const QString& text, int max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    int cut = max_bytes;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return with_size(text.left(cut), text.size(), "characters");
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
