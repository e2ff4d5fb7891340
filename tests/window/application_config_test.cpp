/*
 * Checks how the settings record is found, read and applied. Most tests parse a JSON literal, load
 * it into a record and compare the fields; values of the wrong type or out of range must end as
 * defaults, not as errors. The later tests cover the steps around that: a window taking its pixel
 * cap from a file on disk, the shared instance, and the choice between an ordered list of source
 * files, where Qt warnings are counted to tell a broken file from a missing one.
 */
#include "src/window/application_config.h"

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/window/window_fixture.h"
#include "toolkit/image/picture_header.h"

namespace
{
// Malformed text gives an empty object here, because fromJson returns a null document, so a typo
// in a literal would behave like {}.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(ApplicationConfig, LoadTakesOnlyWellTypedValuesInsideMl)
{
    struct row
    {
        const char* json;
        QString connection;
        bool toggle;
    };
    // The fifth row holds valid values at the top level instead of under "ml", so they must be
    // ignored.
    const row rows[] = {
        {R"({})", "", false},
        {R"({"ml": []})", "", false},
        {R"({"ml": "direct://127.0.0.1/CarBackgroundRemoval"})", "", false},
        {R"({"ml": {"connection_string": 5, "allow_hd_mode_toggle": "true"}})", "", false},
        {R"({"connection_string": "direct://a/CarBackgroundRemoval", "allow_hd_mode_toggle": true})", "", false},
        {R"({"ml": {"connection_string": "direct://127.0.0.1/CarBackgroundRemoval", "allow_hd_mode_toggle": true}})",
         "direct://127.0.0.1/CarBackgroundRemoval", true},
    };
    for (const row& r : rows)
    {
        application_config config;
        // Both fields start away from their defaults, so a load that merely skips a bad value,
        // rather than resetting the field, fails the row.
        config.connection_string = "before";
        config.allow_hd_mode_toggle = true;
        config.load(parse(r.json));
        EXPECT_EQ(config.connection_string, r.connection) << r.json;
        EXPECT_EQ(config.allow_hd_mode_toggle, r.toggle) << r.json;
    }

    // Both fields follow the last load alone.
    application_config config;
    config.load(parse(R"({"ml": {"connection_string": "direct://a/CarBackgroundRemoval"}})"));
    config.load(parse(R"({"ml": {"allow_hd_mode_toggle": true}})"));
    EXPECT_EQ(config.connection_string, "");
    EXPECT_TRUE(config.allow_hd_mode_toggle);
}

TEST(ApplicationConfig, NetworkPortsTakeOnlyPortNumbers)
{
    application_config config;
    // 65535 is the largest value a quint16 holds; 65536 would wrap to 0 if it were narrowed
    // without a range check. A rejected entry is dropped alone and its neighbours stay.
    config.load(parse(R"({"ml": {"network_ports": {"CarSegNet": 40123, "CarShadowGenNet": 1, "Big": 65536,
                         "Zero": 0, "Half": 80.5, "Text": "8100", "Top": 65535}}})"));
    const QMap<QString, quint16> expected{{"CarSegNet", 40123}, {"CarShadowGenNet", 1}, {"Top", 65535}};
    EXPECT_EQ(config.network_ports, expected);

    // Not an object, or absent: the standard ports.
    config.load(parse(R"({"ml": {"network_ports": [8100]}})"));
    EXPECT_TRUE(config.network_ports.isEmpty());
    // The previous load left the map empty, so an entry is put in to prove that the next load
    // clears it.
    config.network_ports.insert("CarSegNet", 1);
    config.load(parse(R"({"ml": {}})"));
    EXPECT_TRUE(config.network_ports.isEmpty());
}

TEST(ApplicationConfig, TheLargestPictureIsAPositiveWholeNumberOfPixels)
{
    // The fallback is 2^30, or 1073741824 pixels. The 2^32 row needs more than 32 bits, and 1e300
    // is whole but far beyond quint64, so it falls back too.
    const std::pair<const char*, quint64> rows[] = {
        {R"({})", quint64(1) << 30},
        {R"({"max_image_pixels": 200000000})", 200000000},
        {R"({"max_image_pixels": 1})", 1},
        {R"({"max_image_pixels": 4294967296})", quint64(1) << 32},
        {R"({"max_image_pixels": 0})", quint64(1) << 30},
        {R"({"max_image_pixels": -5})", quint64(1) << 30},
        {R"({"max_image_pixels": 1.5})", quint64(1) << 30},
        {R"({"max_image_pixels": "1000"})", quint64(1) << 30},
        {R"({"max_image_pixels": 1e300})", quint64(1) << 30},
        {R"({"ml": {"max_image_pixels": 1000}})", quint64(1) << 30},
    };
    for (const auto& [json, expected] : rows)
    {
        application_config config;
        // No row expects 7, so a load that leaves the field untouched is caught.
        config.max_image_pixels = 7;
        config.load(parse(json));
        EXPECT_EQ(config.max_image_pixels, expected) << json;
    }
}

TEST_F(WindowTest, TheWindowAppliesTheLargestPictureOfItsConfiguration)
{
    // The window sets the process-wide cap; it is put back however the test ends.
    struct cap_restored
    {
        const uint64_t before = zev::max_picture_pixels.load();
        // Runs on an early return from a failed ASSERT_TRUE as well.
        ~cap_restored() { zev::max_picture_pixels = before; }
    } restored;
    const QString config_path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                    .filePath("Kestrune/veltrim.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config_path).path()));
    QFile file(config_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"max_image_pixels": 120000000})");
    // Closing flushes the bytes, which must be on disk before make_window() runs.
    file.close();
    auto window = make_window();
    QFile::remove(config_path);
    EXPECT_EQ(zev::max_picture_pixels.load(), 120000000u);
}

TEST(ApplicationConfig, OneSharedRecord)
{
    const auto first = application_config::instance();
    const auto second = application_config::instance();
    EXPECT_EQ(first.get(), second.get());
}

// Global because a Qt message handler is a plain function pointer and cannot capture a local
// counter.
int warnings = 0;
void count_warnings(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtWarningMsg)
        ++warnings;
}

TEST(ApplicationConfig, FirstSourceHoldingAnObjectWinsAndBrokenFilesCountAsMissing)
{
    QTemporaryDir folder;
    const QString user = folder.filePath("user.json");
    const QString beside = folder.filePath("beside.json");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(beside, R"({"ml": {"connection_string": "beside"}})");

    struct row
    {
        QByteArray user_file;  // empty: no file
        QString connection;
        int warnings;
    };
    const row rows[] = {
        {"", "beside", 0},
        {R"({"ml": {"connection_string": "user"}})", "user", 0},
        {R"({"ml": {"connection_string": )", "beside", 1},
        {R"([1, 2])", "beside", 1},
        {"\"text\"", "beside", 1},
    };
    for (const row& r : rows)
    {
        // Clears the file of the row before, so that an empty user_file really means a missing
        // one.
        QFile::remove(user);
        if (!r.user_file.isEmpty())
            write(user, r.user_file);
        warnings = 0;
        // The counting handler is installed only around the read and load, and the previous one is
        // back before the expectations run.
        const QtMessageHandler previous = qInstallMessageHandler(count_warnings);
        application_config config;
        config.load(read_application_config({user, beside}));
        qInstallMessageHandler(previous);
        EXPECT_EQ(config.connection_string, r.connection) << r.user_file.constData();
        EXPECT_EQ(warnings, r.warnings) << r.user_file.constData();
    }

    // With no usable source the result is an empty object, which load() turns into defaults.
    EXPECT_TRUE(read_application_config({folder.filePath("none.json")}).isEmpty());
}

TEST(ApplicationConfig, SourcesAreTheUserFolderThenBesideTheProgram)
{
    const QStringList sources = application_config_sources();
    // Fatal on a wrong size, since the lines below index both entries.
    ASSERT_EQ(sources.size(), 2);
    EXPECT_TRUE(sources[0].endsWith("/Kestrune/veltrim.json")) << sources[0].toStdString();
    EXPECT_EQ(sources[1], QCoreApplication::applicationDirPath() + "/veltrim.json");
}
}  // namespace
