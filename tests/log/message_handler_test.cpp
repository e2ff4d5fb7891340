/*
 * Tests the Qt message handler: the prefix and stream for each message type, when the source
 * position is added, which libpng warning is dropped, and how fatal messages end the process. The
 * handler, its verbose flag and the message pattern are process-wide, so captured_streams installs
 * a known state and redirects both standard streams for as long as it lives. Some tests call the
 * handler directly, which lets a fatal message return; the death tests go through qFatal in a
 * child process.
 */
#include "toolkit/log/message_handler.h"

#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <QGuiApplication>
#include <QLoggingCategory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "toolkit/widgets/message_box_responder.h"

namespace
{
// The category part appears only for categories other than "default", and the time carries
// milliseconds, which the regular expressions below rely on.
const char* const pattern = "%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}";

// Both standard streams captured while it lives; the handler installed, not verbose.
class captured_streams
{
public:
    // Passing a buffer to rdbuf returns the previous one, which is kept for the destructor. The
    // string streams must be declared before the saved pointers, because members are built in that
    // order and their buffers are used here.
    captured_streams()
        : saved_out(std::cout.rdbuf(out.rdbuf())), saved_err(std::cerr.rdbuf(err.rdbuf()))
    {
        qSetMessagePattern(pattern);
        zev::install_message_handler(true, false);
    }
    ~captured_streams()
    {
        zev::install_message_handler(false, false);
        // The string streams are destroyed right after this body, so std::cout and std::cerr must
        // be given back their own buffers first.
        std::cout.rdbuf(saved_out);
        std::cerr.rdbuf(saved_err);
    }
    std::ostringstream out;
    std::ostringstream err;

private:
    // Borrowed from the standard streams and not to be deleted.
    std::streambuf* saved_out;
    std::streambuf* saved_err;
};

struct message_case
{
    QtMsgType type;
    bool verbose;
    const char* category;
    bool with_source;
    const char* prefix;
    bool to_error_stream;
    // True when the message is fatal or the handler verbose, provided the source is known.
    bool suffix_expected;
};

TEST(MessageHandler, PrefixStreamAndSourceByTypeAndVerbosity)
{
    // Warnings go to standard output along with debug and info messages; critical and fatal ones
    // go to the error stream. The pairs with and without a source show that a missing file name
    // drops the whole suffix, even for a fatal message.
    const message_case cases[] = {
        {QtDebugMsg, false, "default", true, "Debug: ", false, false},
        {QtInfoMsg, false, "default", true, "Info: ", false, false},
        {QtWarningMsg, false, "ml.api", true, "Warning: ", false, false},
        {QtCriticalMsg, false, "default", true, "Critical: ", true, false},
        {QtFatalMsg, false, "default", true, "Fatal: ", true, true},
        {QtFatalMsg, false, "default", false, "Fatal: ", true, false},
        {QtDebugMsg, true, "default", true, "Debug: ", false, true},
        {QtWarningMsg, true, "ml.direct", true, "Warning: ", false, true},
        {QtCriticalMsg, true, "default", true, "Critical: ", true, true},
        {QtInfoMsg, true, "default", false, "Info: ", false, false},
    };
    for (const auto& row : cases)
    {
        captured_streams streams;
        // Installs again to set the row's verbosity, since captured_streams has just switched it
        // off.
        zev::install_message_handler(true, row.verbose);
        const QMessageLogContext context(row.with_source ? "photo.cpp" : nullptr, 42,
                                         row.with_source ? "void load()" : nullptr, row.category);
        // A fatal message sent directly reaches no abort: only Qt's logging ends the process.
        zev::message_box_recorder boxes;
        zev::message_handler(row.type, context, "the text");
        EXPECT_EQ(boxes.boxes.size(), row.type == QtFatalMsg ? 1u : 0u);

        const std::string written = row.to_error_stream ? streams.err.str() : streams.out.str();
        const std::string other = row.to_error_stream ? streams.out.str() : streams.err.str();
        const std::string category = std::string(row.category) == "default" ? "" : std::string(row.category) + ": ";
        const std::string suffix = row.suffix_expected ? R"( \(photo\.cpp:42, void load\(\)\))" : "";
        // A verbose critical message, for example, has to read "Critical: 12:34:56.789 the text
        // (photo.cpp:42, void load())".
        const std::regex expected(std::string(row.prefix) + R"(\d\d:\d\d:\d\d\.\d\d\d )" + category + "the text" +
                                  suffix + "\n");
        // The match covers the whole output, so a second line would fail as well.
        EXPECT_TRUE(std::regex_match(written, expected)) << row.prefix << row.verbose << " wrote: " << written;
        if (row.type == QtFatalMsg)  // the box logs its answer
            EXPECT_THAT(other, testing::StartsWith("Debug: ")) << row.prefix;
        else
            EXPECT_EQ(other, "") << row.prefix;
    }
}

TEST(MessageHandler, OnlyTheExactLibpngWarningIsDropped)
{
    // Each text misses the dropped one by a detail: a space at the end, lower-case "srgb", a
    // doubled space, or words added after it.
    const char* const printed[] = {
        "libpng warning: iCCP: known incorrect sRGB profile ",
        "libpng warning: iCCP: known incorrect srgb profile",
        "libpng warning:  iCCP: known incorrect sRGB profile",
        "libpng warning: iCCP: known incorrect sRGB profile, twice",
    };
    {
        // The inner scope restores the streams before the loop captures them anew.
        captured_streams streams;
        qWarning("libpng warning: iCCP: known incorrect sRGB profile");
        EXPECT_EQ(streams.out.str(), "");
    }
    for (const char* text : printed)
    {
        captured_streams streams;
        // Passed as an argument so that the text is not read as a format string.
        qWarning("%s", text);
        EXPECT_THAT(streams.out.str(), testing::StartsWith("Warning: ")) << text;
        EXPECT_THAT(streams.out.str(), testing::HasSubstr(text));
    }
}

TEST(MessageHandler, CategoryMessagesCarryTheirCategory)
{
    captured_streams streams;
    const QLoggingCategory category("ml.stellon");
    qCWarning(category) << "order failed";
    EXPECT_TRUE(std::regex_match(streams.out.str(), std::regex(R"(Warning: ..:..:..\.... ml\.stellon: order failed\n)")))
        << streams.out.str();
}

TEST(MessageHandler, DisablingStillStoresVerbose)
{
    zev::install_message_handler(false, true);
    captured_streams streams;  // installs again without verbose
    zev::install_message_handler(false, true);
    // Sets verbose to false while installing, so the direct call that follows prints no source.
    zev::install_message_handler(true, false);
    zev::message_handler(QtDebugMsg, QMessageLogContext("a.cpp", 1, "f()", "default"), "quiet");
    EXPECT_THAT(streams.out.str(), testing::Not(testing::HasSubstr("a.cpp")));
    // Takes the handler out but sets verbose to true. The direct call after it shows the source,
    // which proves that the flag was stored.
    zev::install_message_handler(false, true);
    zev::message_handler(QtDebugMsg, QMessageLogContext("a.cpp", 1, "f()", "default"), "loud");
    EXPECT_THAT(streams.out.str(), testing::HasSubstr("loud (a.cpp:1, f())"));
}

// Answers every box with Ok after printing what it shows.
void print_boxes()
{
    // Stands in for the real box, which would wait for a click. The line is flushed at once
    // because the process is about to abort, and the "box:" prefix is what the death tests look
    // for.
    zev::message_box::set_responder([](zev::message_box& box) {
        std::cerr << "box: " << box.windowTitle().toStdString() << " | " << box.text().toStdString() << std::endl;
        return int(QMessageBox::Ok);
    });
}

TEST(MessageHandlerDeathTest, AFatalMessageOnTheGuiThreadPrintsThenShowsTheBox)
{
    // Runs the binary again for the child, which does not inherit the parent's threads and locks
    // in a half-used state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so the handler and responder set there do not reach later
    // tests. The expected text also fixes the order: the message is written to the error stream
    // before the box appears.
    EXPECT_DEATH(
        {
            QGuiApplication::setApplicationDisplayName("Kestrune - Veltrim");
            zev::install_message_handler(true, false);
            print_boxes();
            qFatal("disk on fire");
        },
        R"(Fatal: .*disk on fire \(.*message_handler_test\.cpp:[0-9]+, .*\)
box: Fatal error \| Kestrune - Veltrim encountered a fatal error and must be terminated:
disk on fire)");
}

TEST(MessageHandlerDeathTest, AFatalMessageFromAWorkerPrintsWithoutABox)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Widgets belong to the GUI thread, so a worker's message may be printed but must not open a
    // box. The responder is installed all the same, so that a box shown by mistake would be seen
    // in the output.
    EXPECT_DEATH(
        {
            zev::install_message_handler(true, false);
            print_boxes();
            std::thread worker([] { qFatal("worker failed"); });
            worker.join();
        },
        testing::AllOf(testing::HasSubstr("Fatal: "), testing::HasSubstr("worker failed"),
                       testing::Not(testing::HasSubstr("box:"))));
}
}  // namespace
