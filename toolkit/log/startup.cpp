/*
 * Sets up process-wide logging and identity, then the translations for one language. Logging comes
 * first, so messages from the later steps already pass through the handler. The translators belong
 * to the application object and are destroyed with it.
 */
#include "toolkit/log/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "toolkit/log/message_handler.h"

namespace zev
{
void prepare_application(const application_identity& identity)
{
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    install_message_handler(true, false);
    QCoreApplication::setOrganizationName(identity.organisation);
    QCoreApplication::setOrganizationDomain(identity.domain);
    QCoreApplication::setApplicationName(identity.application);
    QCoreApplication::setApplicationVersion(identity.version);
    // The attribute only takes effect before the application object exists.
    if (QCoreApplication::instance() == nullptr)
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    // Reads both names back, so it has to follow the setters above.
    QGuiApplication::setApplicationDisplayName(QCoreApplication::organizationName() + QStringLiteral(" - ") +
                                               QCoreApplication::applicationName());
}

void install_translators(QCoreApplication& application, const QString& language)
{
    // For language de this gives qt_de from Qt's folder, then de and toolkit_de from the
    // resources. Qt asks the translator installed last first, so toolkit_de wins where several
    // translate the same text.
    const QString sources[3][2] = {
        {QStringLiteral("qt_") + language, QLibraryInfo::location(QLibraryInfo::TranslationsPath)},
        {language, QStringLiteral(":/translations/")},
        {QStringLiteral("toolkit_") + language, QStringLiteral(":/translations/")},
    };
    for (const auto& source : sources)
    {
        auto* translator = new QTranslator(&application);
        translator->load(source[0], source[1]);
        QCoreApplication::installTranslator(translator);
    }
}
}  // namespace zev
