/*
 * Checks the files built into the program as Qt resources, and the translation sources they come
 * from. One table of paths and kinds drives two of the tests: one opens each entry with the
 * library that would use it, the other looks for each entry in the bundles' XML lists. The
 * remaining tests look inside the content: tone curves of the video profiles, sample translations,
 * and unfinished entries in the .ts files on disk. The bundle lists and the source folder arrive
 * as build-time macros, so those two tests read real files beside the compiled-in resources.
 */
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "toolkit/files/lut_rgba_variable.h"

namespace
{
enum class kind
{
    icc_profile,
    lookup_table,
    catalogue,
    help_page,
    font,
};

struct resource
{
    const char* path;
    kind type;
};

// Paths start with ":/", two characters that NoPathIsInTwoBundles cuts off before comparing with
// the bundle lists.
const resource resources[] = {
    {":/data/icc/AdobeRGB1998.icc", kind::icc_profile},
    {":/data/icc/ITU-R_BT709.icc", kind::icc_profile},
    {":/data/icc/ITU-R_BT2020.icc", kind::icc_profile},
    {":/translations/toolkit_de.qm", kind::catalogue},
    {":/translations/toolkit_fr.qm", kind::catalogue},
    {":/translations/toolkit_es.qm", kind::catalogue},
    {":/translations/toolkit_it.qm", kind::catalogue},
    {":/translations/de.qm", kind::catalogue},
    {":/help/index_de.html", kind::help_page},
    {":/help/index_en.html", kind::help_page},
    {":/images/FreeSans.ttf", kind::font},
    {":/images/FreeSansBold.ttf", kind::font},
    {":/images/LUT_desaturate_red.3dl", kind::lookup_table},
    {":/images/LUT_desaturate_green.3dl", kind::lookup_table},
    {":/images/LUT_desaturate_blue.3dl", kind::lookup_table},
};

// A file that can't be opened and an empty one give the same empty array, so callers test for
// emptiness only.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void check_icc_profile(const QByteArray& bytes, const char* path)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
    // An ASSERT in a helper returns from the helper alone: the test's loop still goes on to the
    // next row.
    ASSERT_NE(profile, nullptr) << path;
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass) << path;
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData) << path;
    cmsCloseProfile(profile);
}

TEST(ResourceBundles, EveryResourceOpensAsWhatItIs)
{
    for (const auto& row : resources)
    {
        const QByteArray bytes = read(row.path);
        ASSERT_FALSE(bytes.isEmpty()) << row.path;
        switch (row.type)
        {
        case kind::icc_profile:
            check_icc_profile(bytes, row.path);
            break;
        case kind::lookup_table:
        {
            // The table reads the file again by its path; the bytes read above serve only the
            // emptiness check.
            zev::lut_rgba_variable table;
            EXPECT_NO_THROW(table.load_3dl(row.path)) << row.path;
            EXPECT_EQ(table.edge_length, 17) << row.path;
            break;
        }
        case kind::catalogue:
        {
            QTranslator translator;
            EXPECT_TRUE(translator.load(row.path)) << row.path;
            // A catalogue may load and still hold no messages, so this is checked apart from
            // loading.
            EXPECT_FALSE(translator.isEmpty()) << row.path;
            break;
        }
        case kind::help_page:
            // The three bytes are the UTF-8 byte order mark, which must come before any markup.
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << row.path;
            EXPECT_TRUE(bytes.contains("<html")) << row.path;
            break;
        case kind::font:
        {
            const int id = QFontDatabase::addApplicationFontFromData(bytes);
            // A refused font gives -1. Unlike the ASSERT in check_icc_profile, this one ends the
            // whole test, and later rows are not checked.
            ASSERT_GE(id, 0) << row.path;
            // The regular and the bold file must both report this family: weight is a style within
            // it, not part of its name.
            EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains("FreeSans")) << row.path;
            // Application fonts are registered for the whole process; left in place, this one
            // would be visible to later tests.
            QFontDatabase::removeApplicationFont(id);
            break;
        }
        }
    }
}

// The translated profile curves: BT.709 and BT.2020 take a signal of 0.5 to
// ((0.5 + alpha - 1) / alpha)^(1 / 0.45) of full light.
TEST(ResourceBundles, VideoProfilesFollowTheirPublishedCurves)
{
    for (const char* path : {":/data/icc/ITU-R_BT709.icc", ":/data/icc/ITU-R_BT2020.icc"})
    {
        const QByteArray bytes = read(path);
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
        ASSERT_NE(profile, nullptr);
        // The curve belongs to the profile: it must not be freed here, nor used after
        // cmsCloseProfile.
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag));
        ASSERT_NE(curve, nullptr);
        // With alpha 1.099 this is (0.599 / 1.099)^2.222, about 0.2596. A plain 2.2 gamma would
        // give about 0.2176, far outside the tolerance.
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), std::pow((0.5 + 0.099) / 1.099, 1 / 0.45), 2e-3) << path;
        // A signal of 0.04 lies on the straight part near black: 0.04 / 4.5 is about 0.0089. The
        // power formula would give about 0.0101 there, just outside the tolerance.
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.04f), 0.04 / 4.5, 1e-3) << path;
        cmsCloseProfile(profile);
    }
}

// Each catalogue of the toolkit speaks its own language.
TEST(ResourceBundles, ToolkitCataloguesTranslateIntoTheirLanguages)
{
    const struct
    {
        const char* code;
        const char* context;
        const char* source;
        const char* translation;
    } rows[] = {
        {"de", "QObject", "Quit now", "Jetzt beenden"},
        {"fr", "QObject", "Quit now", "Quitter maintenant"},
        {"es", "QObject", "Quit now", "Salir ahora"},
        {"it", "QObject", "Quit now", "Esci ora"},
        {"es", "zev::application_log", "Clear log", "Borrar registro"},
        {"it", "zev::application_log", "Clear log", "Cancella registro"},
        {"es", "zev::dialog_about", "Version:", "Versión:"},
        {"it", "metadata_spec", "Rectangle", "Rettangolo"},
    };
    for (const auto& row : rows)
    {
        QTranslator translator;
        // The name has no suffix: load() tries it with ".qm" appended.
        ASSERT_TRUE(translator.load(QString(":/translations/toolkit_") + row.code)) << row.code;
        // The translator is asked directly and never installed, so no other catalogue can answer
        // for it. A missing entry gives a null string, which fails the comparison.
        EXPECT_EQ(translator.translate(row.context, row.source), QString::fromUtf8(row.translation)) << row.code;
    }
}

// The paths of one bundle's generated list (a file's alias, else its name).
QStringList bundle_paths(const QString& list)
{
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable ") + list + QStringLiteral(">")};
    QStringList paths;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
    {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("file"))
            continue;
        // Attributes must be taken before readElementText(), which moves the reader on to the
        // closing tag.
        const QString alias = xml.attributes().value("alias").toString();
        const QString file = xml.readElementText();
        paths.append(alias.isEmpty() ? file : alias);
    }
    return paths;
}

TEST(ResourceBundles, NoPathIsInTwoBundles)
{
    QSet<QString> seen;
    int lists = 0;
    for (const QString& list : QString(VELTRIM_BUNDLE_LISTS).split('|'))
    {
        ++lists;
        const QStringList paths = bundle_paths(list);
        EXPECT_FALSE(paths.isEmpty()) << list.toStdString();
        for (const QString& path : paths)
        {
            // The set spans the lists, but a path named twice within a single list fails here too.
            EXPECT_FALSE(seen.contains(path)) << path.toStdString();
            seen.insert(path);
        }
    }
    EXPECT_GE(lists, 3);
    // For example ":/help/index_de.html" is looked up as "help/index_de.html".
    for (const auto& row : resources)
        EXPECT_TRUE(seen.contains(QString(row.path).mid(2))) << row.path;
}

TEST(ResourceBundles, EveryTranslationSourceEntryIsTranslated)
{
    const QDir folder(VELTRIM_TRANSLATION_SOURCES);
    const QStringList sources = folder.entryList({"*.ts"}, QDir::Files);
    // The exact list, in name order: adding or removing a language's source means changing it here
    // too.
    EXPECT_EQ(sources,
              (QStringList{"de.ts", "toolkit_de.ts", "toolkit_es.ts", "toolkit_fr.ts", "toolkit_it.ts"}));
    for (const QString& name : sources)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString source;
        // The loop also ends at malformed XML; the hasError() check after it tells that from a
        // normal end.
        while (!xml.atEnd())
        {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation"))
            {
                const bool unfinished = xml.attributes().value("type") == QLatin1String("unfinished");
                // Child elements are an error to readElementText(), so a translation split into
                // plural forms fails this test.
                const QString text = xml.readElementText();
                EXPECT_FALSE(unfinished || text.isEmpty()) << name.toStdString() << ": " << source.toStdString();
            }
        }
        EXPECT_FALSE(xml.hasError()) << name.toStdString();
    }
}
}  // namespace
