/*
 * Builds and edits style sheets in two independent ways. A stylesheet object parses text into
 * sorted maps, and apply writes them out in place of the widget's whole sheet. merge_style_sheet
 * instead edits the widget's present sheet as text, which keeps the order of what is already
 * there.
 */
#include "toolkit/widgets/stylesheet.h"

#include <QWidget>

namespace zev
{
namespace qt
{
stylesheet::stylesheet()
{
    rules[std::string()];
}

stylesheet::stylesheet(const QString& text) : stylesheet()
{
    set(text.toStdString());
}

void stylesheet::set(const std::string& text)
{
    std::map<std::string, std::string>& declarations = rules[std::string()];
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        // In "color:red;top:4px" the first end is 9, so the chunk is "color:red" and the next
        // search starts at 10.
        const std::string chunk = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = chunk.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == chunk.size())
            continue;
        declarations[chunk.substr(0, colon)] = chunk.substr(colon + 1);
    }
}

std::string stylesheet::to_string() const
{
    std::string text;
    // The empty selector sorts first, so bare declarations come before any braced group.
    for (const auto& [selector, declarations] : rules)
    {
        if (declarations.empty())
            continue;
        if (!selector.empty())
            text += selector + "{";
        for (const auto& [name, value] : declarations)
            text += name + ":" + value + ";";
        if (!selector.empty())
            text += "}\n";
    }
    return text;
}

void stylesheet::apply(QWidget* widget) const
{
    widget->setStyleSheet(QString::fromStdString(to_string()));
}

namespace
{
// The key only counts as the start of a declaration: at the start of the
// sheet or after ";" or "{" ("color:" must not match "background-color:").
int find_declaration(const QString& sheet, const QString& key)
{
    // A rejected match moves the search on by one: in "background-color:red;color:blue", "color:"
    // is refused at 11 and accepted at 21.
    for (int at = sheet.indexOf(key); at >= 0; at = sheet.indexOf(key, at + 1))
        if (at == 0 || sheet.at(at - 1) == QLatin1Char(';') || sheet.at(at - 1) == QLatin1Char('{'))
            return at;
    return -1;
}
}  // namespace

void merge_style_sheet(QWidget* widget, QString& text)
{
    if (text.isEmpty())
        return;
    // The loop relies on this last ";": without it end would be -1, position would return to 0 and
    // the loop would not finish.
    if (!text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    QString sheet = widget->styleSheet();
    int position = 0;
    while (position < text.size())
    {
        const int end = text.indexOf(QLatin1Char(';'), position);
        const QString declaration = text.mid(position, end - position + 1);
        position = end + 1;
        const int colon = declaration.indexOf(QLatin1Char(':'));
        // A piece without a colon is its own key, ";" included.
        const QString key = colon < 0 ? declaration : declaration.left(colon + 1);
        const int found = find_declaration(sheet, key);
        if (found < 0)
        {
            sheet += declaration;
            continue;
        }
        int existing_end = sheet.indexOf(QLatin1Char(';'), found);
        existing_end = existing_end < 0 ? sheet.size() : existing_end + 1;
        // Only the first match is replaced, at its old position.
        if (sheet.midRef(found, existing_end - found) != declaration)
            sheet.replace(found, existing_end - found, declaration);
    }
    widget->setStyleSheet(sheet);
}
}  // namespace qt
}  // namespace zev
