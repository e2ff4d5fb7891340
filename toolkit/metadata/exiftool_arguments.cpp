#include "toolkit/metadata/exiftool_arguments.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace zev
{
namespace
{
bool is_name_character(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == ':' ||
           u == '#' || u == '-';
}

// ExifTool takes "-<option>=<file>" for these few options before it looks for
// a tag assignment; a "tag" of that name would import or copy another file.
bool is_option_taking_a_file(const QString& name)
{
    static const char* const options[] = {"tagsfromfile", "alltagsfromfile", "addtagsfromfile", "csv", "j", "json"};
    for (const char* option : options)
    {
        if (name.compare(QLatin1String(option), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ExifTool turns the word "all" in an assigned name into "*" (a word as Perl
// sees one: letters, digits and "_"), so "-All=" would delete every tag and
// "-All=x" set every writable tag. Tag names from files can be "All".
bool names_every_tag(const QString& name)
{
    const QStringList words = name.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")));
    return std::any_of(words.begin(), words.end(), [](const QString& word) {
        return word.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
    });
}

bool is_control(char16_t u)
{
    return u < 0x20 || u == 0x7f;
}

// A plain line loses a leading blank after "=", and every control character
// is at risk; those values go as C strings.
bool needs_c_string(const QString& value)
{
    if (value.startsWith(QLatin1Char(' ')))
        return true;
    for (QChar c : value)
    {
        if (is_control(c.unicode()))
            return true;
    }
    return false;
}

QString c_escaped(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (QChar c : value)
    {
        switch (c.unicode())
        {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
}  // namespace

void exiftool_arguments::add_option(const char* option)
{
    lines += option;
    lines += '\n';
}

bool exiftool_arguments::add_file(const QString& path)
{
    if (path.isEmpty())
        return refuse(QStringLiteral("empty file path"));
    for (QChar c : path)
    {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0)
            return refuse(QStringLiteral("file path with a line break or NUL"));
    }
    // Absolute paths start with "/": never an option, a comment or a blank line.
    lines += QFileInfo(path).absoluteFilePath().toUtf8();
    lines += '\n';
    return true;
}

bool exiftool_arguments::is_valid_tag_name(const QString& name)
{
    // A leading "-" makes an option; ExifTool reads "-Name-=value" as "delete
    // this value" from a list.
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('-')))
        return false;
    for (QChar c : name)
    {
        if (!is_name_character(c))
            return false;
    }
    return !is_option_taking_a_file(name);
}

bool exiftool_arguments::add_tag_request(const QString& name)
{
    if (!is_valid_tag_name(name))
        return refuse(QStringLiteral("invalid tag name '%1'").arg(name));
    lines += name.contains(QLatin1Char(':')) ? "-" : "-All:";
    lines += name.toUtf8();
    lines += '\n';
    return true;
}

bool exiftool_arguments::add_assignment(const QString& name, const QString& value)
{
    if (!is_valid_tag_name(name))
        return refuse(QStringLiteral("invalid tag name '%1'").arg(name));
    if (names_every_tag(name))
        return refuse(QStringLiteral("tag name '%1' would stand for every tag").arg(name));
    if (value.contains(QChar(0)))
        return refuse(QStringLiteral("value of '%1' holds a NUL character").arg(name));
    if (!needs_c_string(value))
    {
        lines += '-' + name.toUtf8() + '=' + value.toUtf8() + '\n';
        return true;
    }
    // ExifTool puts a backslash before "$" and "@" in C strings, which would
    // change the value.
    if (value.contains(QLatin1Char('$')) || value.contains(QLatin1Char('@')))
        return refuse(QStringLiteral("value of '%1' holds a control character together with '$' or '@'").arg(name));
    lines += "#[CSTR]-" + name.toUtf8() + '=' + c_escaped(value).toUtf8() + '\n';
    return true;
}

bool exiftool_arguments::refuse(const QString& reason)
{
    refusal = reason;
    return false;
}
}  // namespace zev
