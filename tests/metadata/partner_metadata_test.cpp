/*
 * Stores a list of metadata specs as JSON text in the settings and expects the reader to return
 * the same list, then feeds the text parser broken input. The settings path and organization name
 * are process-wide, so both are set before the first read.
 */
#include "toolkit/metadata/partner_metadata.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zev
{
namespace
{
TEST(PartnerMetadata, ReadsTheStoredArray)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    const QString organization = QCoreApplication::organizationName();
    QCoreApplication::setOrganizationName("Kestrune");

    EXPECT_TRUE(read_partner_metadata_specs().isEmpty());

    metadata_spec_list stored;
    stored.append(metadata_spec("Tint", "tint", metadata_type::color));
    stored.append(metadata_spec(QString::fromUtf8("Größe"), "size", metadata_type::integer));
    {
        // The block ends this object's life, which writes its value to disk before the file is
        // looked for and read.
        QSettings settings("Kestrune", "Tarnwick");
        settings.setValue("metadata", QString::fromUtf8(QJsonDocument(stored.to_json(false)).toJson()));
    }
    EXPECT_TRUE(QFile::exists(folder.filePath("Kestrune/Tarnwick.conf")));
    EXPECT_EQ(read_partner_metadata_specs(), stored);

    QCoreApplication::setOrganizationName(organization);
}

TEST(PartnerMetadata, BrokenTextGivesAnEmptyList)
{
    for (const char* text : {"", "[{\"code\": \"a\"", "{\"code\": \"a\"}", "42", "[1, 2]"})
        EXPECT_TRUE(metadata_specs_from_text(text).isEmpty()) << text;
    // An entry that is no object is skipped alone; its neighbours still count.
    EXPECT_EQ(metadata_specs_from_text(R"([{"code": "a"}, 7, {"code": "b"}])").size(), 2);
}
}  // namespace
}  // namespace zev
