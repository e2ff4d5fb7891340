/*
 * Runs a table of host texts through parse_direct_ml_host, which either yields a bare host with
 * two flags or sets an error and leaves the host empty.
 */
#include "ml/direct_ml_host.h"

#include <ostream>

#include <gtest/gtest.h>

namespace
{
struct host_case
{
    const char* text;
    const char* host;  // null: refused
    bool port_given;
    bool loopback;
};

// GoogleTest finds this by the argument's type and shows the text of a failing case instead of the
// raw bytes of the struct.
void PrintTo(const host_case& row, std::ostream* stream)
{
    *stream << '"' << row.text << '"';
}

class DirectMLHost : public testing::TestWithParam<host_case>
{
};

TEST_P(DirectMLHost, GivesTheBareHostOrRefuses)
{
    const host_case& row = GetParam();
    const direct_ml_host parsed = parse_direct_ml_host(row.text);
    // For refused texts the flags are not compared, so their values in those rows carry no
    // meaning.
    if (!row.host)
    {
        EXPECT_FALSE(parsed.error.isEmpty()) << row.text;
        EXPECT_TRUE(parsed.host.isEmpty()) << row.text;
        return;
    }
    EXPECT_TRUE(parsed.error.isEmpty()) << row.text << ": " << parsed.error.toStdString();
    EXPECT_EQ(parsed.host, row.host) << row.text;
    EXPECT_EQ(parsed.port_given, row.port_given) << row.text;
    EXPECT_EQ(parsed.loopback, row.loopback) << row.text;
}

// Empty text means the local machine. The colons of a bare "::1" are part of the address, so a
// port after it needs brackets, and these are stripped from the host. Port 70000 is refused as it
// exceeds 65535, the largest a port can be, and a colon with no number after it is refused too.
INSTANTIATE_TEST_SUITE_P(
    Texts, DirectMLHost,
    testing::Values(host_case{"", "127.0.0.1", false, true},
                    host_case{"127.0.0.1", "127.0.0.1", false, true},
                    host_case{"localhost", "localhost", false, true},
                    host_case{"tcp://127.0.0.1", "127.0.0.1", false, true},
                    host_case{"tcp://127.0.0.1:8000", "127.0.0.1", true, true},
                    host_case{"127.0.0.1:8000", "127.0.0.1", true, true},
                    host_case{"::1", "::1", false, true},
                    host_case{"tcp://[::1]:8000", "::1", true, true},
                    host_case{"[::1]:8000", "::1", true, true},
                    host_case{"ml-box.example", "ml-box.example", false, false},
                    host_case{"10.1.2.3", "10.1.2.3", false, false},
                    host_case{"ssl://127.0.0.1", nullptr, false, false},
                    host_case{"http://127.0.0.1", nullptr, false, false},
                    host_case{"127.0.0.1:", nullptr, false, false},
                    host_case{"127.0.0.1:70000", nullptr, false, false},
                    host_case{"127.0.0.1:http", nullptr, false, false},
                    host_case{"host name", nullptr, false, false},
                    host_case{"[::1", nullptr, false, false}));
}  // namespace
