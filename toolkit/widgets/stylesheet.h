// Style-sheet merging: a parsed declaration list (zev::qt::stylesheet) and the
// declaration-by-declaration merge into a widget's sheet (merge_style_sheet).
#pragma once

#include <map>
#include <string>

#include <QString>

class QWidget;

namespace zev
{
namespace qt
{
// Selector (empty for bare declarations) -> property name -> value. Names and
// values keep their spaces. Only declaration lists are parsed: rules with
// selectors and braces do not survive a round trip.
class stylesheet
{
public:
    stylesheet();
    explicit stylesheet(const QString& text);

    // Splits at ";" and each chunk at its first ":"; chunks without ":" or with
    // an empty name or value are dropped; a later name replaces an earlier one.
    void set(const std::string& text);
    // Every non-empty group, names in byte order, as "name:value;".
    std::string to_string() const;
    void apply(QWidget* widget) const;

    std::map<std::string, std::map<std::string, std::string>> rules;
};

// Merges the declarations of text into the widget's sheet one by one: a
// declaration whose key ("name:") starts the sheet or follows ";" or "{"
// there is replaced in place, any other is appended. Appends ";" to text
// when it does not end with one.
void merge_style_sheet(QWidget* widget, QString& text);
}  // namespace qt
}  // namespace zev
