/*
 * Builds a modal dialog that lists credits for the libraries in use. An entry is plain data;
 * library_license_panel turns it into a column of widgets, and add_library appends that column to
 * the dialog's main layout. The constructor adds Qt first, callers add further entries, and exec
 * then fixes the size, so entries belong before that call.
 */
#include "toolkit/log/library_credits.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zev
{
namespace
{
library_entry qt_library_entry()
{
    // QT_VERSION_STR is the version of the Qt headers compiled against, not that of the library
    // loaded at run time.
    return {QStringLiteral("Qt " QT_VERSION_STR),
            dialog_3rd_part_lib_info::tr("This software dynamically links to Qt which is licensed under the LGPL "
                                         "license.\nThe source code of the Qt SDK is available from The Qt "
                                         "Company and from your Linux distribution's source packages."),
            {}};
}

// A licence resource's text up to its first zero byte, or the failure text.
QString license_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not open license text resource at ") + path;
    QByteArray bytes = file.readAll();
    // indexOf gives -1 when there is no zero byte, and the text is then kept whole; for "abc\0xyz"
    // it gives 3 and "abc" remains.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}
}  // namespace

library_entry exiftool_library_entry()
{
    return {QStringLiteral("Exiftool"),
            QStringLiteral("This application uses Exiftool by Phil Harvey, used under the Artistic License or the "
                           "GPL.\nMore information is found in the documentation installed with Exiftool."),
            {}};
}

library_entry freeimage_library_entry()
{
    return {QStringLiteral("FreeImage"),
            QStringLiteral("This software uses the FreeImage open source image library.\nDetails are found in the "
                           "documentation installed with FreeImage.\nFreeImage is used under the FIPL, version 1.0."),
            {}};
}

library_entry little_cms_library_entry()
{
    return {QStringLiteral("Little CMS"),
            QStringLiteral("This software uses the Little CMS open source color management library.\nDetails are "
                           "found in the documentation installed with Little CMS (MIT license, Marti Maria)."),
            {}};
}

// The layout and its widgets are made without a parent. They get one when the caller adds the
// layout to one installed on a widget; until then, deleting the layout would not delete the
// labels.
QVBoxLayout* library_license_panel(const library_entry& entry)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto* name = new QLabel(entry.name);
    name->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    layout->addWidget(name);

    auto* credit = new QLabel(entry.credit);
    credit->setStyleSheet(QStringLiteral("font-size:12px;"));
    layout->addWidget(credit);

    if (!entry.license_resource.isEmpty())
    {
        auto* license = new QTextEdit;
        license->setReadOnly(true);
        license->setPlainText(license_text(entry.license_resource));
        layout->addWidget(license);
    }
    return layout;
}

dialog_3rd_part_lib_info::dialog_3rd_part_lib_info(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About 3rd party libraries"));
    setStyleSheet(QStringLiteral("QDialog{background-color:rgb(47,47,47); color:rgb(198,213,210);}"));

    // Passing this installs the layout on the dialog, so widgets added through it become the
    // dialog's children. It must exist before add_library uses it.
    main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(20, 10, 20, 10);
    main_layout->setSpacing(10);

    auto* introduction =
        new QLabel(tr("%1 uses the following open source and/or 3rd party libraries:")
                       .arg(QGuiApplication::applicationDisplayName()));
    introduction->setStyleSheet(QStringLiteral("font-size:16px;"));
    main_layout->addWidget(introduction);

    add_library(qt_library_entry());
}

void dialog_3rd_part_lib_info::add_library(const library_entry& entry)
{
    main_layout->addLayout(library_license_panel(entry));
}

int dialog_3rd_part_lib_info::exec()
{
    // setFixedSize also stops the user from resizing; a repeated exec measures again and takes in
    // entries added since.
    setFixedSize(sizeHint());
    return QDialog::exec();
}
}  // namespace zev
