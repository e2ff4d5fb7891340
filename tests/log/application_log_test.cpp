/*
 * Tests the path of log text from capture to window to saved file. Text enters a source through
 * add_data, or through the capture sink, which the standard streams fill and refresh empties into
 * the "Veltrim" source. The window gives each source a tab and a view, and its widgets exist only
 * after built_window or open_log_window. Tests of the captured console use the instance made by
 * create, which outlives them, so they drain its sink before comparing. Tests of reports and saved
 * files fix the clock, the interfaces and the desktop folder in a fixture, so that whole texts can
 * be compared.
 */
#include "toolkit/log/application_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/log/log_test_application.h"
#include "tests/support/small_disk.h"
#include "toolkit/core/timer.h"
#include "toolkit/log/message_handler.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
using zev::application_log;

// Puts text straight into the sink, past any stream, so a test decides which bytes the next
// refresh finds. The mutex is the one that guards the buffer against writing threads.
void capture(application_log& log, const std::string& text)
{
    std::lock_guard<std::mutex> guard(log.capture_sink().mutex);
    log.capture_sink().buffer << text;
}

// Builds the window first, because a source's view is null until then. Building it does not show
// it, so this also serves tests of a hidden log.
QPlainTextEdit* view_of(application_log& log, const QString& name)
{
    log.built_window();
    return log.source_tab(name).view;
}

TEST(ApplicationLog, CreateOnceCapturesTheConsole)
{
    application_log::create(log_test::application);
    application_log* first = application_log::instance();
    ASSERT_NE(first, nullptr);
    application_log::create(log_test::application);
    EXPECT_EQ(application_log::instance(), first);
    EXPECT_EQ(first->parent(), log_test::application);

    // The instance may hold output from earlier tests or from the test runner, so the sink is
    // emptied before the exact comparison.
    first->capture_sink().drain();
    std::cout << "to the log" << std::endl;
    // Standard error flushes after each output, so this text arrives without a line end or a
    // flush, while the line above needs its std::endl.
    std::cerr << "error at once";
    EXPECT_EQ(first->capture_sink().drain(), "to the log\nerror at once");

    // A second log captures nothing: the streams stay with the first.
    application_log second(nullptr);
    second.install();
    std::cout << "still first" << std::endl;
    EXPECT_EQ(first->capture_sink().drain(), "still first\n");
    EXPECT_EQ(second.capture_sink().drain(), "");
    first->capture_sink().drain();
}

// Nothing of the window is made before it is first needed; its views then
// show what came before, a paragraph per piece, the program's own tab first.
TEST(ApplicationLog, TheWindowIsBuiltWhenFirstNeededWithWhatCameBefore)
{
    application_log log(nullptr);
    EXPECT_EQ(log.window, nullptr);
    // This piece has no line end, which sets the two forms of the text apart: the view breaks the
    // paragraph after it, while the stored text runs straight on as "remote oneremote two\n".
    log.add_data("Service", "remote one");
    log.add_data("Veltrim", "own\n");
    log.add_data("Service", "remote two\n");
    // A refresh is no reason to build the window; the pointer must still be null after it.
    log.refresh();
    EXPECT_EQ(log.window, nullptr);
    EXPECT_EQ(log.source_tab("Service").view, nullptr);

    log.open_log_window();
    ASSERT_NE(log.window, nullptr);
    ASSERT_EQ(log.tabs->count(), 2);
    EXPECT_EQ(log.tabs->tabText(0), QCoreApplication::applicationName());
    EXPECT_EQ(log.tabs->tabText(1), "Service");
    EXPECT_EQ(log.tabs->currentIndex(), 0);
    EXPECT_EQ(view_of(log, "Veltrim")->toPlainText(), "own");
    EXPECT_EQ(view_of(log, "Service")->toPlainText(), "remote one\nremote two");
    EXPECT_EQ(log.source_tab("Service").text, "remote oneremote two\n");
    // With the window built, add_data reaches the view by itself, with no refresh in between.
    log.add_data("Service", "three\n");
    EXPECT_EQ(view_of(log, "Service")->toPlainText(), "remote one\nremote two\nthree");
    log.window->close();
}

TEST(ApplicationLog, RefreshMovesTextOnlyWhileTheWindowIsVisible)
{
    application_log log(nullptr);
    log.built_window();
    EXPECT_EQ(log.tabs->count(), 1);
    EXPECT_EQ(log.tabs->tabText(0), QCoreApplication::applicationName());
    EXPECT_EQ(log.window->windowTitle(), "Application Log");

    capture(log, "first <b>bold</b>\n");
    // The window is built but not shown, so this refresh must leave the text in the sink and the
    // source empty.
    log.refresh();
    EXPECT_EQ(log.source_tab("Veltrim").text, "");
    log.open_log_window();
    // The bytes C3 and A9 form one character in UTF-8. The first refresh can only show "second "
    // and must keep the lone C3 until the next one brings A9; decoding each chunk by itself would
    // give replacement characters instead.
    capture(log, "second \xc3");  // a character cut between two chunks
    log.refresh();
    capture(log, "\xa9\n");
    log.refresh();
    // Markup in logged text is shown as it stands.
    EXPECT_EQ(log.source_tab("Veltrim").text, QString::fromUtf8("first <b>bold</b>\nsecond \xc3\xa9\n"));
    // Each refresh's text is a paragraph of its own.
    EXPECT_EQ(view_of(log, "Veltrim")->toPlainText(), QString::fromUtf8("first <b>bold</b>\nsecond \n\xc3\xa9"));
    // Text is moved, not copied: what a refresh has shown is gone from the sink and cannot appear
    // twice.
    EXPECT_EQ(log.capture_sink().buffer.str(), "");
}

TEST(ApplicationLog, WhileTheWindowIsClosedOnlyTheLastFewMebibytesAreKeptAndTheDropIsTold)
{
    application_log log(nullptr);
    // A stream standing in for standard error, whose console keeps nothing.
    std::ostream stream(nullptr);
    // From here on the stream writes into the capture, which copies each chunk to the sink. The
    // stream had no buffer of its own, so the 40 MiB are not kept a second time.
    zev::copy_streambuf<char> capture_stream(stream, log.capture_sink());
    const std::string filler(4096, 'x');
    const int lines = 10000;  // 40 MiB
    std::vector<std::size_t> line_bytes;
    std::size_t largest = 0;
    for (int i = 0; i < lines; ++i)
    {
        const std::string line = "line " + std::to_string(i) + ' ' + filler + '\n';
        line_bytes.push_back(line.size());
        stream << line << std::flush;
        // The flush has handed over the whole line, so the size is taken after every line. A limit
        // applied only at the refresh would show up here as a larger peak.
        std::lock_guard<std::mutex> guard(log.capture_sink().mutex);
        largest = std::max(largest, static_cast<std::size_t>(log.capture_sink().buffer.tellp()));
    }
    // The window does not exist yet, so this moves nothing; the limit has to be kept by the sink
    // alone.
    log.refresh();
    EXPECT_LE(largest, zev::log_sink::default_max_bytes);

    log.open_log_window();
    log.refresh();
    const QString text = log.source_tab("Veltrim").text;
    // The text is plain ASCII, so its characters count the same as bytes. The note about the drop
    // is part of the text and has to fit within the limit too.
    EXPECT_LE(text.size(), int(zev::log_sink::default_max_bytes));
    // The note must be followed at once by the start of a numbered line. A cut in the middle of a
    // line would leave a run of x there and fail the match.
    const QRegularExpression note(
        "^\\[(\\d+) bytes of earlier log text were dropped while the log was not shown\\]\nline (\\d+) x");
    const QRegularExpressionMatch match = note.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.left(200).toStdString();
    // Whole lines were dropped, and every line after them is kept.
    const int first_kept = match.captured(2).toInt();
    std::size_t dropped = 0;
    for (int i = 0; i < first_kept; ++i)
        dropped += line_bytes[std::size_t(i)];
    EXPECT_EQ(match.captured(1).toULongLong(), dropped);
    EXPECT_TRUE(text.endsWith(QString::fromStdString("line " + std::to_string(lines - 1) + ' ' + filler + "\n")));
    // One line end belongs to the note and one to each kept line. With 9000 as the first kept line
    // that makes 1 + 10000 - 9000 = 1001, so a gap further on would be noticed.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1 + lines - first_kept);
    log.window->close();
}

TEST(ApplicationLog, NewTextStartsAParagraph)
{
    // Each row gives the pieces in the order they are added and the text the view shows for them.
    // In "a\n\n" then "b", the first piece loses its last line end and keeps the other, so an
    // empty line stays between a and b.
    const struct
    {
        std::vector<const char*> pieces;
        const char* shown;
    } cases[] = {
        {{"one", "two"}, "one\ntwo"},
        {{"one\n", "two\n"}, "one\ntwo"},  // the closing line end is the paragraph's end
        {{"a\nb\n", "c"}, "a\nb\nc"},
        {{"a\n\n", "b"}, "a\n\nb"},       // only one line end is taken
        {{"x\n"}, "x"},
    };
    for (const auto& row : cases)
    {
        // Every row has a new log, and its pieces are added before view_of builds the window. The
        // rows therefore test how a view is filled from earlier pieces, which the log has to
        // remember one by one.
        application_log log(nullptr);
        QString whole;
        for (const char* piece : row.pieces)
        {
            log.add_data("Veltrim", piece);
            whole += piece;
        }
        EXPECT_EQ(view_of(log, "Veltrim")->toPlainText(), row.shown) << row.pieces.front();
        // Only the view separates pieces; the stored text is their plain concatenation, with every
        // line end as it came.
        EXPECT_EQ(log.source_tab("Veltrim").text, whole);
    }
}

TEST(ApplicationLog, FilterKeepsMatchingLinesIgnoringCase)
{
    application_log log(nullptr);
    log.built_window();
    log.add_data("Veltrim", "Debug: start\n\nWarning: low memory\nwarnings off\nInfo: done\n");
    // The filter is matched anywhere in a line, so ":" finds three lines but not "warnings off". A
    // filter change fills the view anew from the stored text, and here the closing line end stays,
    // unlike in a view that was only added to.
    const struct
    {
        const char* filter;
        const char* shown;
    } cases[] = {
        {"warn", "Warning: low memory\nwarnings off\n"},
        {"WARN", "Warning: low memory\nwarnings off\n"},
        {":", "Debug: start\nWarning: low memory\nInfo: done\n"},  // blank lines never survive a filter
        {"absent", ""},
        {"", "Debug: start\n\nWarning: low memory\nwarnings off\nInfo: done\n"},  // cleared: the whole text
    };
    // The rows share one log and run in order, so each filter must work on the whole text and not
    // on what the last one left: ":" brings back the "Debug" line that "WARN" had hidden.
    for (const auto& row : cases)
    {
        log.filter_edit->setText(row.filter);
        EXPECT_EQ(view_of(log, "Veltrim")->toPlainText(), row.shown) << row.filter;
    }
}

TEST(ApplicationLog, NewTextScrollsAViewWithoutFocusOnly)
{
    application_log log(nullptr);
    log.open_log_window();
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QString("line %1\n").arg(i);
    log.add_data("Veltrim", many);
    QScrollBar* bar = view_of(log, "Veltrim")->verticalScrollBar();
    // Without this check the next one would prove nothing, since a text that fits the view has
    // both value and maximum at 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // A widget has the keyboard focus only while its window is the active one, so the window is
    // activated before setFocus.
    QApplication::setActiveWindow(log.window);
    view_of(log, "Veltrim")->setFocus();
    ASSERT_TRUE(view_of(log, "Veltrim")->hasFocus());
    // Stands for a reader who has scrolled up; the text added next must not pull the view away
    // from there.
    bar->setValue(0);
    log.add_data("Veltrim", many);
    EXPECT_EQ(bar->value(), 0);
}

// A change of filter or of tab shows the end of the view, focus or not.
TEST(ApplicationLog, FilterAndTabChangesScrollEvenAFocusedView)
{
    application_log log(nullptr);
    log.open_log_window();
    QApplication::setActiveWindow(log.window);
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QString("line %1\n").arg(i);
    log.add_data("Veltrim", many);
    log.add_data("Service", many);
    QPlainTextEdit* own = view_of(log, "Veltrim");
    QPlainTextEdit* service = view_of(log, "Service");

    own->setFocus();
    ASSERT_TRUE(own->hasFocus());
    own->verticalScrollBar()->setValue(0);
    log.filter_edit->setText("line 1");
    EXPECT_GT(own->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(own->verticalScrollBar()->value(), own->verticalScrollBar()->maximum());
    log.filter_edit->clear();
    EXPECT_EQ(own->verticalScrollBar()->value(), own->verticalScrollBar()->maximum());

    // The focus follows into the newly current view before it is shown.
    log.tabs->setCurrentIndex(1);
    ASSERT_TRUE(service->hasFocus());
    // The view is put at its top while current, then left and entered again. Only the tab change
    // can have brought it to the end when it is checked.
    service->verticalScrollBar()->setValue(0);
    log.tabs->setCurrentIndex(0);
    own->setFocus();
    own->verticalScrollBar()->setValue(0);
    log.tabs->setCurrentIndex(1);
    ASSERT_TRUE(service->hasFocus());
    EXPECT_GT(service->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(service->verticalScrollBar()->value(), service->verticalScrollBar()->maximum());
}

TEST(ApplicationLog, AddDataMakesATabPerSourceAndShowsTheTabBar)
{
    application_log log(nullptr);
    log.open_log_window();
    // With a single source there is nothing to switch between, so the bar stays hidden until a
    // second tab is made.
    EXPECT_FALSE(log.tabs->tabBar()->isVisible());
    log.add_data("Service", "remote line\n");
    EXPECT_EQ(log.tabs->count(), 2);
    EXPECT_EQ(log.tabs->tabText(1), "Service");
    EXPECT_TRUE(log.tabs->tabBar()->isVisible());
    EXPECT_EQ(view_of(log, "Service")->toPlainText(), "remote line");

    // With a filter set, switching tabs shows the other source filtered too.
    log.add_data("Veltrim", "alpha\nbeta\n");
    // The filter is set while the first tab is current. The other view must follow once it is
    // shown: "remote line" has no "alp", so it is empty.
    log.filter_edit->setText("alp");
    log.tabs->setCurrentIndex(1);
    EXPECT_EQ(view_of(log, "Service")->toPlainText(), "");
    log.tabs->setCurrentIndex(0);
    EXPECT_EQ(view_of(log, "Veltrim")->toPlainText(), "alpha\n");
}

TEST(ApplicationLog, OneWindowHowEverOftenItIsOpened)
{
    application_log log(nullptr);
    // Goes through all top-level widgets of the application, as a second window would not be
    // reachable through the log's own pointer. Each visible widget with the title adds 1.
    const auto log_windows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->isVisible() && widget->windowTitle() == "Application Log";
        return count;
    };
    log.open_log_window();
    log.open_log_window();
    EXPECT_EQ(log_windows(), 1);
    log.window->close();  // closing only hides
    EXPECT_FALSE(log.window->isVisible());
    log.open_log_window();
    EXPECT_EQ(log_windows(), 1);
    // Qt leaves windows without this attribute out when it decides that the last window was
    // closed, so an open log does not keep the program running.
    EXPECT_FALSE(log.window->testAttribute(Qt::WA_QuitOnClose));
}

// Esc closes the log (without a window manager nothing else can); the key
// that opens it (bound application-wide, as the main window binds
// Ctrl+Shift+L) never closes it: pressed in the open log, the log stays the
// active window.
TEST(ApplicationLog, EscClosesTheLogAndTheOpeningKeyNeverDoes)
{
    application_log log(nullptr);
    QWidget owner;
    const QKeySequence opening_key(Qt::CTRL + Qt::SHIFT + Qt::Key_L);
    auto* shortcut = new QShortcut(opening_key, &owner);
    // The application-wide context makes the key work while the log's window is active, although
    // the shortcut belongs to another window.
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &log, &application_log::open_log_window);
    // A shortcut works only while its widget is shown.
    owner.resize(200, 100);
    owner.show();
    // Activation comes from the window system some time after the window is shown, so the keys
    // must wait for it. The result is false when the wait runs out.
    const auto with_keyboard = [&log] {
        log.open_log_window();
        return QTest::qWaitForWindowActive(log.window);
    };

    ASSERT_TRUE(with_keyboard());
    // The key is sent to the filter line, the tabs and the window itself, since each could treat
    // it in its own way before the shortcut sees it.
    for (QWidget* target : std::initializer_list<QWidget*>{log.filter_edit, log.tabs, log.window})
    {
        QTest::keySequence(target, opening_key);
        QTest::keySequence(target, opening_key);
        EXPECT_TRUE(log.window->isVisible()) << "the opening key in " << target->metaObject()->className();
        EXPECT_TRUE(log.window->isActiveWindow());
    }
    QTest::keyClick(log.filter_edit, Qt::Key_Escape);
    EXPECT_FALSE(log.window->isVisible()) << "Esc in the filter line";
    // Esc has just closed the window, so it is opened and made active again before the second way
    // of closing is tried.
    ASSERT_TRUE(with_keyboard());
    QTest::keyClick(log.tabs, Qt::Key_Escape);
    EXPECT_FALSE(log.window->isVisible()) << "Esc in the tabs";
}

TEST(ApplicationLog, ClearLogAsksAndEmptiesEverySource)
{
    application_log log(nullptr);
    log.open_log_window();
    log.add_data("Veltrim", "one\n");
    log.add_data("Service", "two\n");

    // Gives the answers in order: the first box gets No, which must leave the texts alone, and the
    // second gets Yes.
    zev::message_box_recorder boxes({QMessageBox::No, QMessageBox::Yes});
    log.clear_button->click();
    EXPECT_EQ(log.source_tab("Veltrim").text, "one\n");
    // This text is still in the sink when the log is cleared. Clearing empties the sources but not
    // the sink, so the refresh at the end must still deliver it.
    capture(log, "captured meanwhile\n");
    log.clear_button->click();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].title, "Clear application logs");
    EXPECT_EQ(boxes.boxes[0].text, "Do you really want to clear the application logs?");
    EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(log.source_tab("Veltrim").text, "");
    EXPECT_EQ(view_of(log, "Service")->toPlainText(), "");
    // Clearing empties the texts only; the sources keep their tabs.
    EXPECT_EQ(log.tabs->count(), 2);
    log.refresh();
    EXPECT_EQ(log.source_tab("Veltrim").text, "captured meanwhile\n");
}

TEST(ApplicationLogConsole, ReturnRunsTheLongestCommandTheLineBeginsWith)
{
    application_log log(nullptr);
    log.built_window();
    std::vector<QString> calls;
    // "help" is the beginning of "helpme", so both fit the line "helpme" and the longer must win.
    // "HELP" differs from the first only in case; its "second:" is expected in no row, so the
    // command added first keeps the name.
    log.add_command("help", [&](const QString& argument) { calls.push_back("help:" + argument); }, false);
    log.add_command("helpme", [&](const QString& argument) { calls.push_back("helpme:" + argument); }, false);
    log.add_command("HELP", [&](const QString& argument) { calls.push_back("second:" + argument); }, false);

    // The argument is whatever follows the command, unchanged: "help x" passes " x" with its
    // space, and "helpx" passes "x". The line must begin with the whole command, so " help" and
    // "hel" run nothing.
    const struct
    {
        const char* line;
        const char* call;  // nullptr: nothing runs and the line stays
    } cases[] = {
        {"help", "help:"},        {"HELP", "help:"},          {"helpx", "help:x"}, {"help x", "help: x"},
        {" help", nullptr},       {"", nullptr},              {"helpme", "helpme:"}, {"HelpMe now", "helpme: now"},
        {"hel", nullptr},
    };
    for (const auto& row : cases)
    {
        calls.clear();
        log.filter_edit->setText(row.line);
        QTest::keyClick(log.filter_edit, Qt::Key_Return);
        if (row.call == nullptr)
        {
            EXPECT_TRUE(calls.empty()) << row.line;
            EXPECT_EQ(log.filter_edit->text(), row.line);
        }
        else
        {
            ASSERT_EQ(calls.size(), 1u) << row.line;
            EXPECT_EQ(calls[0], row.call);
            // A line that ran a command is emptied, so the command does not stay behind as a
            // filter.
            EXPECT_EQ(log.filter_edit->text(), "");
        }
    }
}

TEST(ApplicationLogConsole, HelpListsTheVisibleCommands)
{
    // The answer is printed to standard output, which only the instance captures, so a local log
    // would not do. It is made here if no earlier test did, which lets this test run alone.
    application_log* log = application_log::instance();
    if (log == nullptr)
    {
        application_log::create(log_test::application);
        log = application_log::instance();
    }
    // The last argument hides a command from the list. Both commands stay with the shared instance
    // after this test.
    log->add_command("secret", [](const QString&) {}, true);
    log->add_command("multithreading", [](const QString&) {}, false);
    log->capture_sink().drain();
    log->built_window();
    log->filter_edit->setText("help");
    QTest::keyClick(log->filter_edit, Qt::Key_Return);
    EXPECT_EQ(log->capture_sink().drain(), "List of commands:\n    help\n    multithreading\n");
}

// In a child process of its own, whose standard output is sent to standard
// error so that the parent reads both: what the program prints (messages of
// every level, a timer's lines, a console command's answer) reaches the
// terminal and the log alike, with no logging rules set.
TEST(ApplicationLogConsoleDeathTest, EveryPrintedLineReachesTheTerminalAndTheLog)
{
    // In this style the child starts the test program anew and runs only this test, so it has no
    // instance yet and none of the commands other tests added.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> lines = {
        "Debug: ", "a debug line", "Info: ", "an info line", "Warning: ", "a warning",
        "Critical: ", "a critical line", "<- a timer", "List of commands:", "    help",
    };
    // Cuts the child's output at the marker: what comes before was printed to the terminal, what
    // follows is the sink's content. Each line must be in both halves, and output without the
    // marker counts as a failure.
    const auto reached_both = [lines](const std::string& output) {
        const std::size_t split = output.find("LOGGED[");
        if (split == std::string::npos)
            return false;
        const std::string terminal = output.substr(0, split);
        const std::string logged = output.substr(split);
        for (const std::string& line : lines)
            if (terminal.find(line) == std::string::npos || logged.find(line) == std::string::npos)
                return false;
        return true;
    };
    // The order inside matters. Standard output is redirected before create, because a buffer set
    // afterwards would replace the capture. The streams are flushed before the sink is drained,
    // and std::_Exit then ends the child without running destructors that could print more.
    EXPECT_EXIT(
        {
            qunsetenv("QT_LOGGING_RULES");
            std::cout.rdbuf(std::cerr.rdbuf());
            zev::install_message_handler(true, false);
            application_log::create(log_test::application);
            application_log* log = application_log::instance();
            qDebug("a debug line");
            qInfo("an info line");
            qWarning("a warning");
            qCritical("a critical line");
            {
                zev::timer timer("a timer");
            }
            log->built_window();
            log->filter_edit->setText("help");
            QTest::keyClick(log->filter_edit, Qt::Key_Return);
            std::cout.flush();
            // Past the streams, straight to the descriptor: what the log holds.
            const std::string logged = log->capture_sink().drain();
            std::fprintf(stderr, "LOGGED[%s]", logged.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::Truly(reached_both));
}

// One record has everything and the other next to nothing. The flags 1 | 2 | 8 = 11 are reported
// as IsUp|IsRunning|IsLoopBack.
std::vector<zev::network_interface_record> two_interfaces()
{
    zev::network_interface_record loopback{"lo", "lo", "00:00:00:00:00:00", 1 | 2 | 8, {{"127.0.0.1", 8}, {"::1", 128}}};
    zev::network_interface_record bare{"tun0", "Tunnel", "", 0, {}};
    return {loopback, bare};
}

// Fixes what would differ between machines and runs: the interfaces, the time and the desktop
// folder, which lies in a temporary directory removed after each test.
struct SavedLog : ::testing::Test
{
    void SetUp() override
    {
        application_log::set_network_interface_source(two_interfaces);
        application_log::set_clock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
        // Only names the folder and does not create it, so saving has to make it.
        write_desktop(home.path() + "/Desktop");
    }
    void TearDown() override
    {
        // Both replacements are static and would outlast the test; empty functions take them back.
        application_log::set_network_interface_source({});
        application_log::set_clock({});
    }
    // Qt looks up the desktop folder in this file on Linux, so writing it moves the desktop.
    // XDG_CONFIG_HOME must be set beforehand. A second call truncates the file, so the last folder
    // given holds.
    void write_desktop(const QString& folder)
    {
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"" + folder.toUtf8() + "\"\n");
    }
    QTemporaryDir home;
};

TEST_F(SavedLog, NetworkReportFromInterfaceRecords)
{
    EXPECT_EQ(zev::network_report_text({}), "");
    // Missing parts leave their place empty and drop no line: tun0 has no hardware address, so its
    // line ends after "HW: ", and no flags, so the next holds just the tab.
    EXPECT_EQ(zev::network_report_text(two_interfaces()),
              "Interface: lo (lo) HW: 00:00:00:00:00:00\n"
              "\tIsUp|IsRunning|IsLoopBack\n"
              "\tAddress: 127.0.0.1/8\n"
              "\tAddress: ::1/128\n"
              "Interface: tun0 (Tunnel) HW: \n"
              "\t\n");
}

TEST_F(SavedLog, NetworkReportButtonShowsTheReportAsPlainText)
{
    application_log log(nullptr);
    log.open_log_window();
    // A name with markup stays as written.
    auto interfaces = two_interfaces();
    interfaces[1].human_readable_name = "<b>Tunnel</b>";
    // Set after the window was opened, so the button has to ask for the interfaces when it is
    // clicked.
    application_log::set_network_interface_source([interfaces] { return interfaces; });

    log.network_report_button->click();
    QTextEdit* report = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == "Network report")
            report = qobject_cast<QTextEdit*>(widget);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isReadOnly());
    EXPECT_EQ(report->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(report->toPlainText(), zev::network_report_text(interfaces));
    // Had the name been read as markup, the tags would be missing from the plain text.
    EXPECT_TRUE(report->toPlainText().contains("(<b>Tunnel</b>)"));
    report->close();  // deletes itself
    // The deletion is only posted by the close, and no event loop runs here to carry it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_NE(widget->windowTitle(), "Network report");
}

TEST_F(SavedLog, FileHoldsHeaderReportAndEverySource)
{
    application_log log(nullptr);
    // The program's own text comes first, without a heading as the header already names it. The
    // others follow by name, so Alpha precedes Zeta although it was added later.
    log.add_data("Veltrim", "own line\n");
    log.add_data("Zeta", "z\n");
    log.add_data("Alpha", "a\n");
    const QString separator(80, '-');
    const QString expected = "Application: Veltrim (2.6.9)\nInstalled at: " + QCoreApplication::applicationDirPath() +
                             "\nDate: " + QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toString(Qt::TextDate) +
                             "\n" + separator + "\n" + zev::network_report_text(two_interfaces()) + separator +
                             "\n\nown line\n" + "\n\n" + separator + "\nApplication: Alpha\na\n" + "\n\n" +
                             separator + "\nApplication: Zeta\nz\n";
    EXPECT_EQ(log.compose_log_text(), expected);

    zev::message_box_recorder boxes({QMessageBox::Ok});
    log.built_window();
    log.save_button->click();
    const QString path = home.path() + "/Desktop/Veltrim Log " +
                         QString::number(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toSecsSinceEpoch()) + ".log";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();  // the missing desktop was created
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Application logs saved");
    EXPECT_EQ(boxes.boxes[0].text, "The application logs were saved to\n" + path);
    // Exactly one file may be there, so a temporary file left by the saving would fail this.
    EXPECT_EQ(QDir(home.path() + "/Desktop").entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

TEST_F(SavedLog, NameIsTheApplicationAndPlainSeconds)
{
    // Goes back to the real clock, so the name is matched by pattern. Digits alone are accepted,
    // which rules out group separators in the number.
    application_log::set_clock({});
    application_log log(nullptr);
    const QString path = log.save_log();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(home.path()) + "/Desktop/Veltrim Log [0-9]+\\.log$")
                    .match(path)
                    .hasMatch())
        << path.toStdString();
}

// A log the drive takes only in part is told with the file's path as it is,
// placeholders in its folder's name included, and nothing is left behind.
TEST_F(SavedLog, PartlyWrittenLogIsToldWithItsPathAsItIs)
{
    // If the path were put into the message with QString::arg and the byte counts after it, these
    // placeholders would be filled with the counts.
    const QString desktop = home.path() + "/%2 desk %1";
    ASSERT_TRUE(QDir().mkpath(desktop));
    // 512 KiB of text cannot fit on 64 KiB, so the write has to stop partway. Where such a disk
    // cannot be mounted the test is skipped.
    test_support::small_disk disk(desktop, 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    write_desktop(desktop);
    application_log log(nullptr);
    log.add_data("Veltrim", QString(512 * 1024, QLatin1Char('x')));
    log.built_window();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    log.save_button->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Failed to save application logs");
    const QString path = desktop + "/Veltrim Log " +
                         QString::number(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toSecsSinceEpoch()) + ".log";
    const QRegularExpression told("^Failed to write the complete application logs to\n" +
                                  QRegularExpression::escape(path) +
                                  "\n\nCould only write [0-9]+/[0-9]+ bytes\\. The disk might be full\\.$");
    EXPECT_TRUE(told.match(boxes.boxes[0].text).hasMatch()) << boxes.boxes[0].text.toStdString();
    // Hidden files are listed too, so a partial file under a dot name would also be found.
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(SavedLog, UnwritableDesktopGivesTheFailureBoxAndNoPath)
{
    // A plain file stands where the desktop's parent folder should be, so the folder cannot be
    // created, whatever rights the user has.
    QFile blocker(home.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    write_desktop(home.path() + "/file/Desktop");
    application_log log(nullptr);
    log.built_window();
    zev::message_box_recorder boxes({QMessageBox::Ok});
    log.save_button->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Failed to save application logs");
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("Can't save the application logs to\n" + home.path() + "/file/Desktop/"));
    // To its caller, save_log tells a failure by an empty path.
    EXPECT_EQ(log.save_log(), "");
}
}  // namespace
