/*
 * Tests how the interface language is chosen, when a restart is offered after a change, and how
 * the help page for that language is prepared and opened. The fixtures replace the system language
 * and the URL opener, both process-wide, and put them back after each test. For help, a page is
 * picked by language code, copied with its key names corrected into the cache folder, and the copy
 * is handed to the opener. The url_catcher class has Q_OBJECT in a source file, which is why the
 * moc file is included at the end.
 */
#include "toolkit/log/language.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "toolkit/widgets/message_box_responder.h"

namespace
{
// Stores "lang" and the system language for one test, and restores both.
class LanguageChoice : public testing::Test
{
protected:
    // French is added so that there is a language which is offered but has no help page.
    void SetUp() override { zev::supported_locales().append(QLocale(QLocale::French, QLocale::AnyCountry)); }
    void TearDown() override
    {
        // Takes off the French entry by position, so a test must not leave another one behind it.
        // The LanguageCodes test counts on finding two languages again.
        zev::supported_locales().removeLast();
        zev::set_system_locale_source(nullptr);
        QSettings().remove("lang");
    }
    static void choose(const QString& stored, QLocale::Language system)
    {
        QSettings().setValue("lang", stored);
        // The language is captured by value because the source is called after this function has
        // returned.
        zev::set_system_locale_source([system] { return QLocale(system); });
    }
};

TEST_F(LanguageChoice, StoredCodeElseSupportedSystemLanguageElseEnglish)
{
    // The stored code wins, even "it", which is not in the list. With an empty stored code the
    // system language counts if it is both mapped and offered, and otherwise the result is "en".
    const struct
    {
        const char* stored;
        QLocale::Language system;
        const char* code;
    } cases[] = {
        {"", QLocale::German, "de"},  {"", QLocale::French, "fr"},   {"", QLocale::English, "en"},
        {"", QLocale::Korean, "en"},  // mapped, but not offered
        {"", QLocale::Spanish, "en"},  // not mapped
        {"fr", QLocale::German, "fr"}, {"it", QLocale::German, "it"},  // a stored code is taken as it is
    };
    for (const auto& row : cases)
    {
        choose(row.stored, row.system);
        EXPECT_EQ(zev::current_language("lang"), row.code) << row.stored << " " << row.system;
    }
}

TEST_F(LanguageChoice, ARestartIsOfferedOnlyForANewLanguage)
{
    // The stored "de" is the current language here, whatever the system says, so asking for "de"
    // changes nothing.
    choose("de", QLocale::English);
    // The answers are used up in order, one for each box. The first call shows no box and so takes
    // none.
    zev::message_box_recorder boxes({QMessageBox::Yes, QMessageBox::No});
    EXPECT_FALSE(zev::confirm_language_change(nullptr, "de"));
    EXPECT_TRUE(boxes.boxes.empty());

    EXPECT_FALSE(zev::confirm_language_change(nullptr, "fr"));  // "Continue working"
    EXPECT_TRUE(zev::confirm_language_change(nullptr, "fr"));   // "Quit now"
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].title, "Application language changed");
    EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::Yes), "Continue working");
    // The No button means quitting, so the function returns true for No and false for Yes.
    EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::No), "Quit now");
    EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Yes);
}

TEST(LanguageCodes, TheMapAndTheOfferedLanguages)
{
    // The code is "kr" and not the ISO code "ko", so stored settings and page names have to use
    // "kr" too.
    EXPECT_EQ(zev::language_code(QLocale(QLocale::Korean)), "kr");
    EXPECT_EQ(zev::language_code(QLocale(QLocale::German, QLocale::Austria)), "de");
    // An empty code means the language is not mapped. The country plays no part, as the Austrian
    // locale above shows.
    EXPECT_EQ(zev::language_code(QLocale(QLocale::Spanish)), "");
    EXPECT_EQ(zev::language_codes().size(), 4);
    // Uses no fixture and so sees the list without French.
    ASSERT_EQ(zev::supported_locales().size(), 2);
    EXPECT_EQ(zev::supported_locales()[0].language(), QLocale::German);
    EXPECT_EQ(zev::supported_locales()[1].language(), QLocale::English);
}

// Receives the addresses the desktop is asked to open.
class url_catcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class HelpPages : public LanguageChoice
{
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so French would be missing without this
        // call.
        LanguageChoice::SetUp();
        // Records the address and reports success, so no browser is started.
        zev::set_url_opener([this](const QUrl& url) {
            catcher.open(url);
            return true;
        });
        // "StXrg" and "CtXrl" must come out as "Strg" and "Ctrl" in the copy. The second "StXrg"
        // shows that every occurrence is replaced, not just the first.
        const QString page_text = QString::fromUtf8("\xEF\xBB\xBFKeys: StXrg+S or CtXrl+S, StXrg twice\n");
        for (const char* code : {"en", "de"})
        {
            QFile page(pages.filePath(QString("page_%1.html").arg(code)));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            // The code at the end of each page lets a test see which page was copied.
            page.write(page_text.toUtf8() + code);
        }
    }
    void TearDown() override
    {
        // The opener holds a pointer to this fixture, which is destroyed after the test, so it has
        // to be taken out here.
        zev::set_url_opener({});
        LanguageChoice::TearDown();
    }
    QString page_template() const { return pages.filePath("page_%1.html"); }
    static QString cache_copy(const QString& code)
    {
        // Works out the place of the copy separately from open_help, so a change of folder or file
        // name there has to be made here as well.
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
               QString("/veltrim_help_%1.html").arg(code);
    }

    QTemporaryDir pages;
    url_catcher catcher;
};

TEST_F(HelpPages, AFrenchUserGetsTheEnglishPageFromTheCacheFolder)
{
    // No page_fr.html exists. The fallback is English, not the German of the system.
    choose("fr", QLocale::German);
    const zev::help_result help = zev::open_help(page_template());
    EXPECT_TRUE(help.shown);
    EXPECT_EQ(help.page, cache_copy("en"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(cache_copy("en")));
    EXPECT_EQ(catcher.opened[0].toLocalFile(), cache_copy("en"));  // one slash, not a doubled one
    QFile copy(cache_copy("en"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(copy.readAll()), QString::fromUtf8("\xEF\xBB\xBFKeys: Strg+S or Ctrl+S, Strg twice\nen"));
}

TEST_F(HelpPages, TheGermanPageReplacesAnOlderCopy)
{
    choose("", QLocale::German);
    // Opening a file for writing does not create its folder, which may be missing if this test
    // runs first.
    QDir().mkpath(QFileInfo(cache_copy("de")).absolutePath());
    QFile old(cache_copy("de"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // At 63 bytes this is longer than the new page, so overwriting without truncating would leave
    // its tail behind and fail the check of the ending.
    old.write("an older and much longer copy of the page that must not survive");
    old.close();

    zev::open_help(page_template());
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toLocalFile(), cache_copy("de"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_THAT(old.readAll().toStdString(), testing::EndsWith("twice\nde"));
}

TEST_F(HelpPages, NoPageWarnsAndOpensNothing)
{
    choose("de", QLocale::German);
    // Neither a German nor an English page matches this template, so the fallback fails too and
    // the page path stays empty.
    const zev::help_result help = zev::open_help(pages.filePath("missing_%1.html"));
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_FALSE(help.shown);
    EXPECT_TRUE(help.page.isEmpty());
}

TEST_F(HelpPages, ABrowserThatCannotBeStartedLeavesThePageToOpenByHand)
{
    choose("en", QLocale::English);
    // Replaces the recording opener of SetUp; TearDown clears this one just the same.
    zev::set_url_opener([](const QUrl&) { return false; });
    const zev::help_result help = zev::open_help(page_template());
    EXPECT_FALSE(help.shown);
    // A path together with shown being false tells the caller that the copy exists and can be
    // opened by hand.
    EXPECT_EQ(help.page, cache_copy("en"));
    EXPECT_TRUE(QFileInfo::exists(help.page));
}
}  // namespace

#include "language_test.moc"
