#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>
#include <map>
#include <sstream>
#include <string>
#include <memory>

#include <QProcess>
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "tests/files/files_fixture.h"
#include "tests/files/x11_fixture.h"
#include "tests/support/sanitizer_time.h"
#include "toolkit/files/monitor_profile_helper.h"
#include "toolkit/image/icc_profile.h"

// Xlib's own, declared here: its header's macros clash with Qt's names.
extern "C" int XFreeThreads(void);

namespace
{
QByteArray profile_bytes(const char* description)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Screens numbered 0, 1, 2 ...; the test says which one shows the window and
// what profile each has.
struct fake_screens
{
    int current = 0;
    std::map<int, QByteArray> profiles;
    int profile_reads = 0;
};

class fake_source : public zev::monitor_profile_source
{
public:
    explicit fake_source(fake_screens& screens) : screens_(screens) {}
    int screen_number(QWidget*) override { return screens_.current; }
    QByteArray profile_bytes(QWidget*) override
    {
        ++screens_.profile_reads;
        auto found = screens_.profiles.find(screens_.current);
        return found == screens_.profiles.end() ? QByteArray() : found->second;
    }

private:
    fake_screens& screens_;
};

struct emitted
{
    bool had_profile;
    QString description;
};

class MonitorProfileHelper : public ::testing::Test
{
protected:
    MonitorProfileHelper() : helper(std::make_unique<fake_source>(screens))
    {
        QObject::connect(&helper, &zev::monitor_profile_helper::profile_changed,
                         [this](cmsHPROFILE profile, QString description) {
                             reports.push_back({profile != nullptr, description});
                             if (profile != nullptr)
                                 cmsCloseProfile(profile);
                         });
    }

    // Moves the window to a screen and calls update.
    void move_to(int screen)
    {
        screens.current = screen;
        helper.update(nullptr);
    }

    fake_screens screens;
    zev::monitor_profile_helper helper;
    std::vector<emitted> reports;
};

TEST_F(MonitorProfileHelper, StateTable)
{
    const QByteArray a = profile_bytes("Screen A"), b = profile_bytes("Screen B");
    screens.profiles = {{0, a}, {1, b}, {3, a}, {4, "not a profile"}};
    struct step
    {
        int screen;
        int reports_after;
        bool had_profile;
        const char* description;
    } steps[] = {
        {0, 0, false, ""},          // first update: screen recorded only
        {0, 0, false, ""},          // same screen: nothing
        {1, 1, true, "Screen B"},   // another profile
        {2, 2, false, ""},          // no profile after a change: null profile
        {1, 2, false, ""},          // back to B: B is still the remembered profile
        {3, 3, true, "Screen A"},   // A again
        {0, 3, false, ""},          // another monitor with the same profile
        {2, 4, false, ""},          // no profile
        {5, 4, false, ""},          // no profile, nothing remembered since: nothing
        {4, 5, false, ""},          // a profile that does not open: null, but reported
    };
    for (const step& s : steps)
    {
        SCOPED_TRACE(s.screen);
        move_to(s.screen);
        ASSERT_EQ(int(reports.size()), s.reports_after);
        if (s.reports_after > 0 && s.had_profile)
        {
            EXPECT_TRUE(reports.back().had_profile);
            EXPECT_EQ(reports.back().description, s.description);
        }
    }
    EXPECT_EQ(helper.screen_number, 4);
}

TEST_F(MonitorProfileHelper, MovesWithinOneScreenReadNoProfile)
{
    screens.profiles = {{0, profile_bytes("A")}};
    move_to(0);
    move_to(0);
    move_to(0);
    EXPECT_EQ(screens.profile_reads, 0);
}

TEST_F(MonitorProfileHelper, ProfileCallsRecordWhatLaterMovesCompareAgainst)
{
    const QByteArray a = profile_bytes("A");
    screens.profiles = {{0, a}, {1, a}};
    bool changed = false;
    cmsHPROFILE first = helper.get_profile(nullptr, &changed);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(changed);
    EXPECT_EQ(zev::icc_profile_description(first), "A");
    cmsCloseProfile(first);
    move_to(0);
    move_to(1);
    EXPECT_TRUE(reports.empty());
}

TEST(MonitorProfileHelperWithoutReceiver, ClosesTheProfileAndSaysSo)
{
    fake_screens screens;
    screens.profiles = {{1, profile_bytes("B")}};
    zev::monitor_profile_helper helper(std::make_unique<fake_source>(screens));
    files_test::message_recorder messages;
    helper.update(nullptr);
    screens.current = 1;
    helper.update(nullptr);
    EXPECT_TRUE(messages.contains("Profile not changed or nobody cares about it..."));
}

TEST(MonitorProfilePlatform, OffscreenHasNoProfile)
{
    QWidget window;
    zev::monitor_profile_helper helper;
    EXPECT_EQ(helper.profile(&window), nullptr);
    EXPECT_TRUE(zev::platform_monitor_profile_source().profile_bytes(&window).isEmpty());
}

TEST(MonitorProfileX11, ReadsTheRootWindowProperties)
{
    files_test::xvfb_server server;
    ASSERT_TRUE(server.running()) << "Xvfb did not come up";
    const QByteArray first = profile_bytes("Root profile"), second = profile_bytes("Second monitor");
    ASSERT_TRUE(server.set_root_property("_ICC_PROFILE", first));
    ASSERT_TRUE(server.set_root_property("_ICC_PROFILE_1", second));
    const char* display = server.display_name().constData();
    EXPECT_EQ(zev::x11_root_window_profile(display, 0), first);
    EXPECT_EQ(zev::x11_root_window_profile(display, 1), second);
    EXPECT_TRUE(zev::x11_root_window_profile(display, 2).isEmpty());

    // A read started ahead answers the next read of its display and monitor
    // once, with what it read even when the screen's profile changed since;
    // a read of another monitor, and every later one, asks the display.
    zev::prefetch_x11_root_window_profile(display, 0);
    zev::wait_for_x11_profile_prefetch();
    const QByteArray changed = profile_bytes("Calibrated again");
    ASSERT_TRUE(server.set_root_property("_ICC_PROFILE", changed));
    const QByteArray changed_second = profile_bytes("Second monitor calibrated");
    ASSERT_TRUE(server.set_root_property("_ICC_PROFILE_1", changed_second));
    EXPECT_EQ(zev::x11_root_window_profile(display, 1), changed_second);
    EXPECT_EQ(zev::x11_root_window_profile(display, 0), first) << "the bytes read ahead";
    EXPECT_EQ(zev::x11_root_window_profile(display, 0), changed);

    const QByteArray name = server.display_name();
    server.stop();
    EXPECT_TRUE(zev::x11_root_window_profile(name.constData(), 0).isEmpty());
}

TEST(MonitorProfileX11, AProfileLargerThanAnyRealOneIsNotReadAndTheScreenShownUnmanaged)
{
    files_test::xvfb_server server;
    ASSERT_TRUE(server.running()) << "Xvfb did not come up";
    // Any client of the display may set the property, to anything.
    const QByteArray huge((qint64(5) << 20), 'p');
    ASSERT_TRUE(server.set_root_property("_ICC_PROFILE", huge));
    // The sanitized build may be slower to take the property than the wait.
    const auto wait = zev::set_x11_profile_read_wait(std::chrono::milliseconds(0));
    zev::set_x11_profile_read_wait(wait * test_support::sanitizer_time_scale());
    std::ostringstream said;
    std::streambuf* before = std::cerr.rdbuf(said.rdbuf());
    const QByteArray read = zev::x11_root_window_profile(server.display_name().constData(), 0);
    std::cerr.rdbuf(before);
    zev::set_x11_profile_read_wait(wait);
    EXPECT_TRUE(read.isEmpty()) << read.size() << " bytes read";
    EXPECT_NE(said.str().find("The screen's colour profile (_ICC_PROFILE) is not used: it holds 5242880 bytes, more "
                              "than any colour profile (at most 4194304). The screen is shown unmanaged."),
              std::string::npos)
        << said.str();
}
// A display that takes the connection and never answers (a $DISPLAY other
// than the one the window is on, say) holds only the read's own thread: the
// caller, started ahead or not, goes on without a profile once the wait is over.
TEST(MonitorProfileX11, ADisplayThatNeverAnswersIsGivenUpAfterTheWait)
{
    // An X display reached over TCP listens on port 6000 plus its number; the
    // connection is taken by the kernel, and nothing ever answers on it.
    QTcpServer silent;
    int number = -1;
    for (int n = 60; n < 400 && number < 0; ++n)
        if (silent.listen(QHostAddress::LocalHost, quint16(6000 + n)))
            number = n;
    ASSERT_GE(number, 0) << "no free port for a display";
    const std::string name = "127.0.0.1:" + std::to_string(number);
    const auto wait_before = zev::set_x11_profile_read_wait(std::chrono::milliseconds(300));
    struct outcome
    {
        std::atomic<int> returned{0};
        std::atomic<bool> empty{true};
    };
    auto reads = std::make_shared<outcome>();
    std::ostringstream said;
    std::streambuf* before = std::cerr.rdbuf(said.rdbuf());
    // On a thread of the test's own, so that a read that never returns fails
    // the test instead of hanging it.
    std::thread([reads, name] {
        zev::prefetch_x11_root_window_profile(name.c_str(), 0);
        reads->empty = zev::x11_root_window_profile(name.c_str(), 0).isEmpty();
        ++reads->returned;
        reads->empty = reads->empty && zev::x11_root_window_profile(name.c_str(), 1).isEmpty();
        ++reads->returned;
    }).detach();
    for (int i = 0; i < 2000 && reads->returned < 2; ++i)
        QThread::msleep(10);
    std::cerr.rdbuf(before);
    zev::set_x11_profile_read_wait(wait_before);
    ASSERT_EQ(reads->returned.load(), 2) << "a read waits for the silent display";
    EXPECT_TRUE(reads->empty.load());
    EXPECT_NE(said.str().find("did not answer within 300 ms. The screen is shown unmanaged."), std::string::npos)
        << said.str();
}

// A read still waiting for its display when the program ends: as the process
// exits, Xlib frees its locks (its library's destructor), and the read's
// thread, woken then by the display going away, must need none of them.
TEST(MonitorProfileX11, AReadWokenAsTheProgramEndsNeedsNothingTheEndFrees)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int number = -1;
            for (int n = 60; n < 400 && number < 0; ++n)
            {
                address.sin_port = htons(quint16(6000 + n));
                if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    number = n;
            }
            if (number < 0 || ::listen(listener, 4) != 0)
                std::_Exit(2);
            const std::string name = "127.0.0.1:" + std::to_string(number);
            // The caller waits for the read itself here, to see it end.
            zev::set_x11_profile_read_wait(std::chrono::seconds(600));
            std::atomic<bool> empty{false};
            std::thread waiter([&] { empty = zev::x11_root_window_profile(name.c_str(), 0).isEmpty(); });
            const int connection = ::accept(listener, nullptr, nullptr);
            XFreeThreads();  // what the process's exit does
            ::close(connection);
            ::close(listener);
            waiter.join();
            std::_Exit(empty ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// The window's display is the one "-display" names, which the X11 platform
// takes over $DISPLAY; without it, $DISPLAY.
TEST(MonitorProfileX11, TheWindowsDisplayIsTheOneTheArgumentsName)
{
    const struct
    {
        std::vector<const char*> arguments;
        const char* display;
    } cases[] = {
        {{"veltrim"}, nullptr},
        {{"veltrim", "photo.jpg"}, nullptr},
        {{"veltrim", "-display", ":7", "photo.jpg"}, ":7"},
        {{"veltrim", "--display", "host:3.0"}, "host:3.0"},
        {{"veltrim", "-display"}, nullptr},
    };
    for (const auto& c : cases)
    {
        zev::remember_x11_display_argument(int(c.arguments.size()), c.arguments.data());
        const char* display = zev::application_x11_display();
        if (c.display == nullptr)
            EXPECT_EQ(display, nullptr) << display;
        else
            EXPECT_STREQ(display, c.display);
    }
    zev::remember_x11_display_argument(0, nullptr);
}
}  // namespace
