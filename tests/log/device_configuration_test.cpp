/*
 * Tests that an existing Kestrune/Veltrim.ini under the folder named by PUBLIC turns the default
 * settings format to ini and is then read by a plain QSettings. Without that file the native
 * format stays.
 */
#include "toolkit/log/device_configuration.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
class DeviceConfiguration : public testing::Test
{
protected:
    // The variable and the default format belong to the whole process, so both are put back after
    // each test.
    void TearDown() override
    {
        qunsetenv("PUBLIC");
        QSettings::setDefaultFormat(QSettings::NativeFormat);
    }
};

TEST_F(DeviceConfiguration, ASharedFileMakesItTheSettingsStore)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("Kestrune");
    QFile file(folder.filePath("Kestrune/Veltrim.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nlang=fr\n");
    file.close();

    qputenv("PUBLIC", folder.path().toUtf8());
    zev::use_device_global_configuration();
    EXPECT_EQ(QSettings::defaultFormat(), QSettings::IniFormat);
    EXPECT_EQ(QSettings().value("lang").toString(), "fr");
}

TEST_F(DeviceConfiguration, WithoutTheFileOrTheVariableNothingChanges)
{
    QTemporaryDir folder;
    // First an empty variable, then a real folder without the file in it.
    for (const QByteArray& value : {QByteArray(), folder.path().toUtf8()})
    {
        qputenv("PUBLIC", value);
        zev::use_device_global_configuration();
        EXPECT_EQ(QSettings::defaultFormat(), QSettings::NativeFormat);
    }
}
}  // namespace
