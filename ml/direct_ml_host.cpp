/*
 * Reduces a connection text to a bare host in steps: trim it, strip the protocol and one trailing
 * slash, then branch on empty, bracketed, many-colon or plain text. A branch fills the host and
 * perhaps a port text, which is checked once at the end. A refusal builds a fresh result, so a
 * half-parsed host never comes back with an error.
 */
#include "ml/direct_ml_host.h"

#include <QHostAddress>

namespace
{
direct_ml_host refused(const QString& why)
{
    direct_ml_host result;
    result.error = why;
    return result;
}

// toUInt() accepts a leading plus sign, hence the extra test. "0", "65536" and the empty text are
// refused.
bool is_port(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok && value > 0 && value <= 0xffff && !text.startsWith('+');
}

bool is_plain_host_name(const QString& text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Letters and digits of any script pass. A slash does not, so "host//" still fails after
    // losing one slash.
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() || c == '-' || c == '.' || c == '_'))
            return false;
    return true;
}
}  // namespace

direct_ml_host parse_direct_ml_host(const QString& text)
{
    QString rest = text.trimmed();
    const int scheme_end = rest.indexOf(QLatin1String("://"));
    if (scheme_end >= 0)
    {
        const QString protocol = rest.left(scheme_end);
        if (protocol.compare(QLatin1String("tcp"), Qt::CaseInsensitive) != 0)
            return refused(QStringLiteral("the local service speaks plain TCP, not \"%1\"").arg(protocol));
        rest = rest.mid(scheme_end + 3);
    }
    if (rest.endsWith('/'))
        rest.chop(1);

    direct_ml_host result;
    QString port_text;
    if (rest.isEmpty())
    {
        result.host = QStringLiteral("127.0.0.1");
    }
    else if (rest.startsWith('['))
    {
        const int close = rest.indexOf(']');
        if (close < 0)
            return refused(QStringLiteral("\"%1\" has no closing \"]\"").arg(text));
        // For "[::1]:8100" close is 4, so the host is the three characters "::1" and ":8100"
        // remains.
        result.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty())
        {
            if (!after.startsWith(':'))
                return refused(QStringLiteral("\"%1\" is not a host").arg(text));
            port_text = after.mid(1);
        }
        if (QHostAddress(result.host).protocol() != QAbstractSocket::IPv6Protocol)
            return refused(QStringLiteral("\"%1\" is not an IPv6 address").arg(result.host));
    }
    else if (rest.count(':') > 1)
    {
        // An IPv6 address, as a URL's host gives it (without brackets), maybe followed by ":port".
        if (!QHostAddress(rest).isNull())
        {
            result.host = rest;
        }
        else
        {
            // Nine groups such as "1:2:3:4:5:6:7:8:8100" are no address as a whole, so the last
            // one is taken as the port. "::1:8100" is an address in itself and keeps its last
            // group.
            const int colon = rest.lastIndexOf(':');
            result.host = rest.left(colon);
            port_text = rest.mid(colon + 1);
            if (QHostAddress(result.host).isNull())
                return refused(QStringLiteral("\"%1\" is not a host").arg(text));
        }
    }
    else
    {
        const int colon = rest.indexOf(':');
        result.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0)
            port_text = rest.mid(colon + 1);
        if (!is_plain_host_name(result.host))
            return refused(QStringLiteral("\"%1\" is not a host").arg(text));
    }
    // A null text means that no port was written; "host:" leaves an empty but non-null one, which
    // is refused.
    if (!port_text.isNull() && !is_port(port_text))
        return refused(QStringLiteral("\"%1\" has no valid port").arg(text));
    result.port_given = !port_text.isNull();

    const QHostAddress address(result.host);
    result.loopback = address.isNull() ? result.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                                       : address.isLoopback();
    return result;
}
