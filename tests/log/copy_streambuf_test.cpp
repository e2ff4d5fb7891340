#include "toolkit/log/copy_streambuf.h"

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A stream standing in for a console: its own buffer is what the console shows.
struct captured_stream
{
    std::stringbuf console;
    std::ostream stream{&console};
    zev::log_sink sink;
};

TEST(CopyStreambuf, HandsOverAtAFlushOrWhenTheBufferOverflows)
{
    captured_stream s;
    {
        zev::copy_streambuf<char> capture(s.stream, s.sink);
        s.stream << std::string(1022, 'a');
        EXPECT_EQ(s.sink.buffer.str(), "");  // still pending
        EXPECT_EQ(s.console.str(), "");
        s.stream << 'b';  // one more: 1023 characters in one chunk
        EXPECT_EQ(s.sink.buffer.str(), std::string(1022, 'a') + "b");
        EXPECT_EQ(s.console.str(), s.sink.buffer.str());

        s.stream << "line" << std::endl;
        EXPECT_EQ(s.sink.drain(), std::string(1022, 'a') + "bline\n");
        EXPECT_EQ(s.sink.buffer.str(), "");
        EXPECT_EQ(s.console.str(), std::string(1022, 'a') + "bline\n");

        s.stream << "never flushed";
    }
    // Pending text at destruction goes nowhere, and the stream has its own buffer back.
    EXPECT_EQ(s.sink.buffer.str(), "");
    EXPECT_EQ(s.console.str(), std::string(1022, 'a') + "bline\n");
    EXPECT_EQ(s.stream.rdbuf(), &s.console);
}

TEST(CopyStreambuf, UnbufferedStreamGoesAtOnceAndANulEndsAChunk)
{
    captured_stream s;
    s.stream.setf(std::ios::unitbuf);  // as standard error
    zev::copy_streambuf<char> capture(s.stream, s.sink);
    s.stream << "at once";
    EXPECT_EQ(s.sink.buffer.str(), "at once");

    s.stream << std::string("cut\0hidden", 10);
    EXPECT_EQ(s.sink.buffer.str(), "at oncecut");
    EXPECT_EQ(s.console.str(), "at oncecut");
}

TEST(CopyStreambuf, LinesOfFourThreadsArriveOnceAndWholeWhileTheLogDrains)
{
    captured_stream s;
    zev::copy_streambuf<char> capture(s.stream, s.sink);
    constexpr int threads = 4;
    constexpr int lines = 3000;

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            // Each thread has its own stream object on the shared capture, as
            // formatting state is per stream; the capture is what is shared.
            std::ostream out(&capture);
            for (int i = 0; i < lines; ++i)
            {
                out << ("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                        std::string(static_cast<std::size_t>(i % 97), 'x') + "\n");
                if (i % 7 == 0)
                    out.flush();
            }
            out.flush();
        });
    std::string drained;
    std::thread drainer([&] {
        for (int i = 0; i < 2000; ++i)
            drained += s.sink.drain();
    });
    for (std::thread& writer : writers)
        writer.join();
    drainer.join();
    drained += s.sink.drain();

    std::set<std::string> seen;
    std::istringstream reader(drained);
    std::string line;
    int count = 0;
    while (std::getline(reader, line))
    {
        ++count;
        EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
    }
    EXPECT_EQ(count, threads * lines);
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < lines; i += 499)
            EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                 std::string(static_cast<std::size_t>(i % 97), 'x')),
                      1u);
    EXPECT_EQ(s.console.str(), drained);
}
}  // namespace
