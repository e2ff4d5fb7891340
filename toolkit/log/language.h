// The interface language: one two-letter code ("de", "en", "fr") names it in
// the setting "lang", in the translation resources and in the help pages.
#pragma once

#include <functional>

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QUrl>

class QWidget;

namespace zev
{
// Qt's language to its code: English "en", French "fr", German "de" and
// Korean "kr" (mapped, but not offered).
const QMap<QLocale::Language, QString>& language_codes();

// The languages offered: German and English; start-up appends French.
QList<QLocale>& supported_locales();

// The stored code under settings_key when one is stored (taken as it is);
// otherwise the system language's code when that language is mapped and
// offered, else "en".
QString current_language(const QString& settings_key);

// The code of the locale's language, or empty when it is not mapped.
QString language_code(const QLocale& locale);

// The texts of the question after a change of language.
struct language_prompt_texts
{
    QString title;
    QString text;
    QString continue_working;
    QString quit_now;
};

// The question's texts as the toolkit translates them.
language_prompt_texts toolkit_language_prompt();

// Asks whether to quit after the language changed to new_code ("Continue
// working" or "Quit now"); quits on "Quit now" and returns true then. Asks
// nothing when new_code is already the current language. Callers with their
// own translation context pass their own texts.
bool confirm_language_change(QWidget* parent, const QString& new_code);
bool confirm_language_change(QWidget* parent, const QString& new_code, const language_prompt_texts& texts);

// Where the system language comes from: QLocale::system() (cached by Qt for
// the whole process) unless a test sets its own. Null restores the default.
void set_system_locale_source(std::function<QLocale()> source);
// Where the help page and the window's links are handed to the desktop:
// open_url_outside (false when no browser can be started) unless a test
// sets its own. Null restores the default.
void set_url_opener(std::function<bool(const QUrl&)> opener);
// Hands the address to that opener.
bool open_url(const QUrl& address);

// What became of a request to show the help page: whether the desktop took
// it, and the page a reader can open by hand (the copy, or empty when no
// page could be found or copied).
struct help_result
{
    bool shown = false;
    QString page;
};

// Shows the help page of the current language in the desktop's browser. The
// template holds "%1" for the code (":/help/index_%1.html"); a language
// without a page falls back to English. The page is copied to the per-user
// cache folder, since the browser cannot read the program's resources.
help_result open_help(const QString& resource_template);
}  // namespace zev
