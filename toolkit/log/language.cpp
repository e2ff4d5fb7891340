/*
 * Settles which interface language applies, asks about quitting after a change, and shows the help
 * page in that language. current_language takes the stored setting first, then the system
 * language, then English; confirm_language_change and open_help both start from its answer. The
 * system locale and the URL opener go through replaceable function objects kept in function-local
 * statics, where an empty one means the default. These objects and the list of offered locales are
 * changed without a lock, so set them before other threads use them.
 */
#include "toolkit/log/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include "toolkit/core/replace_file.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/log/url_opening.h"

namespace zev
{
namespace
{
std::function<QLocale()>& system_locale_source()
{
    static std::function<QLocale()> source;
    return source;
}

std::function<bool(const QUrl&)>& url_opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

QLocale system_locale()
{
    const auto& source = system_locale_source();
    return source ? source() : QLocale::system();
}

// Compares the language alone, so an Austrian system locale (de_AT) matches the German entry.
bool is_supported(QLocale::Language language)
{
    for (const QLocale& locale : supported_locales())
        if (locale.language() == language)
            return true;
    return false;
}

// The help page's copy: a per-user folder, so that no other user can plant a
// link under the name or swap the page between writing and opening.
QString help_copy_path(const QString& code)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // With the application name "My Tool" and the code "de" the file is "mytool_help_de.html"; a
    // later request for the same code writes to that same path.
    const QString name = QCoreApplication::applicationName().toLower().remove(QLatin1Char(' '));
    return folder + QStringLiteral("/%1_help_%2.html").arg(name, code);
}

bool write_text(const QString& path, const QString& text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return write_file_replacing(path, text.toUtf8());
}
}  // namespace

const QMap<QLocale::Language, QString>& language_codes()
{
    static const QMap<QLocale::Language, QString> codes = {
        {QLocale::English, QStringLiteral("en")},
        {QLocale::French, QStringLiteral("fr")},
        {QLocale::German, QStringLiteral("de")},
        {QLocale::Korean, QStringLiteral("kr")},
    };
    return codes;
}

QList<QLocale>& supported_locales()
{
    static QList<QLocale> locales = {QLocale(QLocale::German, QLocale::AnyCountry),
                                     QLocale(QLocale::English, QLocale::AnyCountry)};
    return locales;
}

void set_system_locale_source(std::function<QLocale()> source)
{
    system_locale_source() = std::move(source);
}

void set_url_opener(std::function<bool(const QUrl&)> opener)
{
    url_opener() = std::move(opener);
}

bool open_url(const QUrl& address)
{
    return url_opener() ? url_opener()(address) : open_url_outside(address);
}

QString language_code(const QLocale& locale)
{
    return language_codes().value(locale.language());
}

QString current_language(const QString& settings_key)
{
    const QString stored = QSettings().value(settings_key).toString();
    if (!stored.isEmpty())
        return stored;
    const QLocale::Language language = system_locale().language();
    // Being mapped is not enough: Korean has the code "kr" but is not in the initial list of
    // offered locales, so a Korean system gets "en" unless that list is extended.
    if (language_codes().contains(language) && is_supported(language))
        return language_codes().value(language);
    return language_codes().value(QLocale::English);
}

language_prompt_texts toolkit_language_prompt()
{
    return {QObject::tr("Application language changed"),
            QObject::tr("The application language has been changed.\nThe application needs to be restarted to use "
                        "the new language."),
            QObject::tr("Continue working"), QObject::tr("Quit now")};
}

bool confirm_language_change(QWidget* parent, const QString& new_code)
{
    return confirm_language_change(parent, new_code, toolkit_language_prompt());
}

bool confirm_language_change(QWidget* parent, const QString& new_code, const language_prompt_texts& texts)
{
    // The comparison reads the setting "lang", so call this before storing new_code there;
    // afterwards the two are equal and no question appears.
    if (current_language(QStringLiteral("lang")) == new_code)
        return false;
    const int answer = message_box::question_yes_no(parent, texts.title, texts.text, texts.continue_working,
                                                    texts.quit_now, QMessageBox::Yes);
    // Quitting is the No answer; any other result keeps the program running.
    if (answer != QMessageBox::No)
        return false;
    // quit() only asks the event loop to end and then returns, so the caller still runs on, with
    // the result true.
    QCoreApplication::quit();
    return true;
}

help_result open_help(const QString& resource_template)
{
    QString code = current_language(QStringLiteral("lang"));
    QString page_path = QString(resource_template).replace(QLatin1String("%1"), code);
    if (!QFile::exists(page_path))
    {
        // code changes along with the path, so the copy written below is named after the language
        // it holds.
        code = QStringLiteral("en");
        page_path = QString(resource_template).replace(QLatin1String("%1"), code);
    }
    QFile page(page_path);
    if (!page.open(QIODevice::ReadOnly))
    {
        qWarning() << "Could not open help file for language" << code << "with template" << resource_template
                   << "resulting in" << page_path;
        return {};
    }
    QString text = QString::fromUtf8(page.readAll());
    text.replace(QLatin1String("StXrg"), QLatin1String("Strg"));
    text.replace(QLatin1String("CtXrl"), QLatin1String("Ctrl"));

    const QString copy_path = help_copy_path(code);
    if (!write_text(copy_path, text))
    {
        qWarning() << "Could not write the help page to" << copy_path;
        return {};
    }
    // False where no browser is registered (or none at all can be started).
    const QUrl address = QUrl::fromLocalFile(copy_path);
    const bool shown = open_url(address);
    if (!shown)
        qWarning() << "No web browser could show the help page" << copy_path;
    // The path goes back even when shown is false, so the caller can still point the reader to the
    // copy.
    return {shown, copy_path};
}
}  // namespace zev
