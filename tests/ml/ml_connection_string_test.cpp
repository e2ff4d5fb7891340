/*
 * Runs a table of connection strings through parse_ml_connection_string() and compares either all
 * parts of the result or the one logged reason for refusing it. Each row is a test of its own, and
 * whether its method is null decides which of the two is expected.
 */
#include "ml/ml_connection_string.h"

#include <gtest/gtest.h>

#include "tests/ml/ml_test_support.h"

namespace
{
using process = enums::MLProcess;

// In refused rows only text and log are used; the other fields are fillers. In accepted rows log
// is null and is not read.
struct connection_case
{
    const char* text;
    const char* method;  // null: refused with `log`
    const char* address;
    process expected_process;
    // Empty for the direct method, which has no web interface to address.
    const char* base_url;
    const char* log;
};

// Shows the connection string in failure messages in place of the raw bytes of the struct.
void PrintTo(const connection_case& row, std::ostream* stream)
{
    *stream << '"' << row.text << '"';
}

class ConnectionString : public testing::TestWithParam<connection_case>
{
};

TEST_P(ConnectionString, GivesTheAddressProcessAndBaseUrlOrSaysWhyNot)
{
    const connection_case& row = GetParam();
    // The capture has to be in place before parsing, as the reason for a refusal appears only in
    // the log.
    ml_test::message_capture log;
    const std::optional<ml_connection> parsed = parse_ml_connection_string(QString::fromUtf8(row.text));
    if (!row.method)
    {
        EXPECT_FALSE(parsed.has_value());
        // Comparing the whole list also catches a second message for the same fault.
        EXPECT_EQ(log.messages(), QStringList{row.log});
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->method, row.method);
    EXPECT_EQ(parsed->service_address, row.address);
    EXPECT_EQ(parsed->process, row.expected_process);
    EXPECT_EQ(parsed->base_url, row.base_url);
    EXPECT_TRUE(log.messages().isEmpty());
}

// The part after "+" stays in the address as its scheme; a bare "stellon" keeps the address plain
// but gets http in its base URL. Process names must match exactly, case included, and just one
// slash is taken off, so "//CarBackgroundRemoval" is reported as "/CarBackgroundRemoval".
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionString,
    testing::Values(
        connection_case{"direct://127.0.0.1/CarBackgroundRemoval", "direct", "127.0.0.1", process::CarBackgroundRemoval,
                        "", nullptr},
        connection_case{"direct+tcp://127.0.0.1:8000/GenericBackgroundRemoval", "direct", "tcp://127.0.0.1:8000",
                        process::GenericBackgroundRemoval, "", nullptr},
        connection_case{"direct://[::1]:8100/CarBackgroundRemovalWithShadowGen", "direct", "[::1]:8100",
                        process::CarBackgroundRemovalWithShadowGen, "", nullptr},
        connection_case{"stellon+https://orders.example.com:8443/FashionBackgroundRemoval", "stellon",
                        "https://orders.example.com:8443", process::FashionBackgroundRemoval,
                        "https://orders.example.com:8443/api/v1/", nullptr},
        connection_case{"stellon://127.0.0.1:9000/TavioBackgroundRemoval", "stellon", "127.0.0.1:9000",
                        process::TavioBackgroundRemoval, "http://127.0.0.1:9000/api/v1/", nullptr},
        connection_case{"ftp://127.0.0.1/CarBackgroundRemoval", nullptr, "", {}, "", "Invalid connection method: ftp."},
        connection_case{"direct:///CarBackgroundRemoval", nullptr, "", {}, "", "Connection host must not be empty."},
        connection_case{"direct://127.0.0.1/carbackgroundremoval", nullptr, "", {}, "",
                        "Invalid connection process: carbackgroundremoval."},
        connection_case{"direct://127.0.0.1//CarBackgroundRemoval", nullptr, "", {}, "",
                        "Invalid connection process: /CarBackgroundRemoval."},
        connection_case{"direct://127.0.0.1/MLProcess::CarBackgroundRemoval", nullptr, "", {}, "",
                        "Invalid connection process: MLProcess::CarBackgroundRemoval."},
        connection_case{"direct://127.0.0.1", nullptr, "", {}, "", "Invalid connection process: ."},
        connection_case{"", nullptr, "", {}, "", "Invalid URL: ."}));
}  // namespace
