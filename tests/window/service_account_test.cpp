/*
 * Checks how vel::service_account_value() picks a value: the environment variable comes first,
 * then the JSON files in the order of the list, looked up under "ml". Each case sets the variable
 * and writes the files in a temporary folder before it asks. The variable belongs to the whole
 * process, so both tests put it into a known state before their first lookup.
 */
#include "src/window/service_account.h"

#include <optional>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/ml/ml_test_support.h"

namespace
{
const char variable[] = "VELTRIM_TEST_ACCOUNT_VALUE";

// Opening with WriteOnly truncates, so a second call replaces the earlier content. The file closes
// on return, before the caller looks anything up.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(ServiceAccount, TheEnvironmentWinsOverTheFirstReadableConfiguration)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString user = folder.filePath("user.json");
    const QString beside = folder.filePath("beside.json");
    const QStringList sources{user, beside};
    ASSERT_TRUE(write(beside, R"({"ml": {"account_token": "from the program's folder"}})"));
    struct row
    {
        const char* name;
        std::optional<QByteArray> environment;
        std::optional<QByteArray> user_file;  // no value: no file
        std::optional<QString> expected;
    };
    // The first file that parses decides alone. With "no key" the user file is sound, so the
    // result is no value and beside.json is not asked; "{nope" does not parse, so beside.json
    // answers. An empty variable counts as unset, while an empty string in the file is a value.
    const row rows[] = {
        {"environment", QByteArray("from the environment"), QByteArray(R"({"ml": {"account_token": "file"}})"),
         QString("from the environment")},
        {"empty environment", QByteArray(""), QByteArray(R"({"ml": {"account_token": "file"}})"), QString("file")},
        {"user file", std::nullopt, QByteArray(R"({"ml": {"account_token": "file"}})"), QString("file")},
        {"empty in the file", std::nullopt, QByteArray(R"({"ml": {"account_token": ""}})"), QString("")},
        {"no key", std::nullopt, QByteArray(R"({"ml": {"connection_string": "x"}})"), std::nullopt},
        {"key outside ml", std::nullopt, QByteArray(R"({"account_token": "outside"})"), std::nullopt},
        {"not a string", std::nullopt, QByteArray(R"({"ml": {"account_token": 4711}})"), std::nullopt},
        {"broken user file", std::nullopt, QByteArray("{nope"), QString("from the program's folder")},
        {"no user file", std::nullopt, std::nullopt, QString("from the program's folder")},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        if (r.environment)
            qputenv(variable, *r.environment);
        else
            qunsetenv(variable);
        // Without this the file of the preceding row would still answer in "no user file".
        QFile::remove(user);
        if (r.user_file)
        {
            ASSERT_TRUE(write(user, *r.user_file));
        }
        ml_test::message_capture log;
        EXPECT_EQ(vel::service_account_value(variable, "account_token", sources), r.expected);
        for (const QString& message : log.messages())
            EXPECT_FALSE(message.contains("4711")) << "a value of the wrong type is not logged either";
    }
    qunsetenv(variable);
}

TEST(ServiceAccount, EachUseReadsTheFileAfresh)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList sources{folder.filePath("veltrim.json")};
    qunsetenv(variable);
    // The file does not exist yet, and that miss must not be remembered: the next lookup has to
    // find "first".
    EXPECT_EQ(vel::service_account_value(variable, "account_id", sources), std::nullopt);
    ASSERT_TRUE(write(sources[0], R"({"ml": {"account_id": "first"}})"));
    EXPECT_EQ(vel::service_account_value(variable, "account_id", sources), QString("first"));
    ASSERT_TRUE(write(sources[0], R"({"ml": {"account_id": "second"}})"));
    EXPECT_EQ(vel::service_account_value(variable, "account_id", sources), QString("second"));
}
}  // namespace
