// Start-up steps every program of the toolkit takes, in this order:
// prepare_application before the application object exists, then
// install_translators once it does.
#pragma once

#include <QString>

class QCoreApplication;

namespace zev
{
struct application_identity
{
    QString organisation;
    QString domain;
    QString application;
    QString version;
};

// The message pattern and handler, the identity, high-DPI scaling and the
// display name "<organisation> - <application>".
void prepare_application(const application_identity& identity);

// Qt's own translator, the program's and the toolkit's for the language code,
// children of the application object, installed in that order. A catalogue
// that is missing leaves its translator empty.
void install_translators(QCoreApplication& application, const QString& language);
}  // namespace zev
