// A path field that may not be built yet: the text set is kept aside, so
// that it reads back the same before the field exists.
#pragma once

#include <QString>

class QLineEdit;

namespace vel
{
class path_field
{
public:
    // The field's text once it exists, else the text last set.
    QString text(const QLineEdit* field) const;
    void set_text(QLineEdit* field, const QString& text);

private:
    QString kept;
};
}  // namespace vel
