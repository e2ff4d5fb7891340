// The library credits dialog: the open-source libraries the program uses, one
// entry each (name, credit text, optional licence text). It always lists Qt;
// the about dialog adds the entries it was configured for.
#pragma once

#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace zev
{
struct library_entry
{
    QString name;
    QString credit;
    QString license_resource;  // empty: no licence text box
};

library_entry exiftool_library_entry();
library_entry freeimage_library_entry();
library_entry little_cms_library_entry();

// The entry's widgets (name, credit, and the licence text when a resource is
// named) in a new layout that the caller adds to its own.
QVBoxLayout* library_license_panel(const library_entry& entry);

class dialog_3rd_part_lib_info : public QDialog
{
    Q_OBJECT

public:
    explicit dialog_3rd_part_lib_info(QWidget* parent);

    // Appends the entry below those already there.
    void add_library(const library_entry& entry);

public slots:
    // Fixes the size to the size hint with every entry in place, then runs modally.
    int exec() override;

private:
    QVBoxLayout* main_layout;
};
}  // namespace zev
