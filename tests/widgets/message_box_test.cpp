#include <chrono>
#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QLabel>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "tests/support/shown_box.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
using box = QMessageBox;

TEST(MessageBox, DefaultButtonIsTheGivenOneOrTheFirstAcceptingButton)
{
    struct default_case
    {
        const char* name;
        std::function<int()> ask;
        int answer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
    };
    const std::vector<default_case> cases = {
        {"Ok alone", [] { return zev::message_box::critical(nullptr, "Error", "Failed", box::Ok, box::NoButton); },
         box::Ok, box::Critical, box::Ok, box::Ok},
        {"Yes and No without default",
         [] { return zev::message_box::question(nullptr, "Sure?", "Really", box::Yes | box::No, box::NoButton); },
         box::No, box::Question, box::Yes | box::No, box::NoButton},
        {"Yes and No with Yes",
         [] { return zev::message_box::question(nullptr, "Sure?", "Really", box::Yes | box::No, box::Yes); },
         box::Yes, box::Question, box::Yes | box::No, box::Yes},
        {"Retry as default",
         [] {
             return zev::message_box::critical(nullptr, "Save", "Retry?", box::Retry | box::Cancel, box::Retry);
         },
         box::Retry, box::Critical, box::Retry | box::Cancel, box::Retry},
        {"a default outside the mask",
         [] { return zev::message_box::information(nullptr, "Note", "Done", box::Ok, box::Cancel); }, box::Ok,
         box::Information, box::Ok, box::NoButton},
        {"warning with Ok", [] { return zev::message_box::warning(nullptr, "Careful", "Hm"); }, box::Ok,
         box::Warning, box::Ok, box::Ok},
        {"three buttons when closing",
         [] {
             return zev::message_box::question(nullptr, "Close", "Save first?", box::Yes | box::No | box::Abort,
                                               box::Yes);
         },
         box::Abort, box::Question, box::Yes | box::No | box::Abort, box::Yes},
    };
    for (const default_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        zev::message_box_recorder recorder({test.answer});
        EXPECT_EQ(test.ask(), test.answer);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        const zev::message_box_record& shown = recorder.boxes.front();
        EXPECT_EQ(shown.icon, test.icon);
        EXPECT_EQ(shown.buttons, test.buttons);
        EXPECT_EQ(shown.default_button, test.default_button);
    }
}

TEST(MessageBox, ClosingWithoutAButtonGivesCancelAndLogsIt)
{
    log_capture log;
    zev::message_box_recorder recorder({-1, box::Ok});
    EXPECT_EQ(zev::message_box::critical(nullptr, "Title", "Text", box::Ok), static_cast<int>(box::Cancel));
    EXPECT_TRUE(log.contains(QStringLiteral("MessageBox \"Title\" \"Text\": Cancel"))) << log.lines.join('\n').toStdString();

    EXPECT_EQ(zev::message_box::critical(nullptr, "Title", "Other", box::Ok), static_cast<int>(box::Ok));
    const QString ok_text = recorder.boxes.at(1).button_texts.at(box::Ok);
    EXPECT_TRUE(log.contains(QStringLiteral("MessageBox \"Title\" \"Other\": ") + ok_text));

    EXPECT_EQ(zev::message_box::information(nullptr, "No answer", "left"), static_cast<int>(box::Cancel))
        << "a recorder without answers closes the box";
}

// A box's title and text may carry outside text of any length (a path the
// partner sent): the log gets excerpts, waited for or not.
TEST(MessageBox, LongTitlesAndTextsReachTheLogAsExcerpts)
{
    const QString long_path = "/" + QString(3 * 1024 * 1024, QLatin1Char('x'));
    log_capture log;
    zev::message_box_recorder recorder({box::Ok, box::Ok});
    zev::message_box::critical(nullptr, "Couldn't open " + long_path, "Couldn't open: " + long_path, box::Ok);
    zev::message_box::critical_without_waiting(nullptr, "Couldn't open " + long_path, "Couldn't open: " + long_path);
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes.front().text, "Couldn't open: " + long_path) << "the box itself says it all";
    int logged = 0;
    for (const QString& line : log.lines)
    {
        EXPECT_LT(line.size(), 2 * 1024) << line.left(200).toStdString();
        logged += line.startsWith("MessageBox \"Couldn't open /xxx") && line.contains(" characters)\"") ? 1 : 0;
    }
    EXPECT_EQ(logged, 2) << log.lines.join('\n').left(2000).toStdString();
}

TEST(MessageBox, ReplacedTextsStillReturnTheStandardButtons)
{
    zev::message_box_recorder recorder({box::Yes, box::No, box::YesToAll, box::Cancel});
    EXPECT_EQ(zev::message_box::question_yes_no(nullptr, "Quit", "Quit?", "Continue working", "Quit now", box::Yes),
              static_cast<int>(box::Yes));
    EXPECT_EQ(zev::message_box::critical_yes_no(nullptr, "Delete", "Delete?", "Delete it", "Keep it"),
              static_cast<int>(box::No));
    EXPECT_EQ(zev::message_box::question_yes_no_all(nullptr, "Replace", "Replace?", "Y", "N", "All", "None"),
              static_cast<int>(box::YesToAll));
    EXPECT_EQ(zev::message_box::question_yes_no_cancel(nullptr, "Save", "Save?", "Save", "Drop", "Stay"),
              static_cast<int>(box::Cancel));

    const zev::message_box_record& first = recorder.boxes.at(0);
    EXPECT_EQ(first.button_texts.at(box::Yes), QStringLiteral("Continue working"));
    EXPECT_EQ(first.button_texts.at(box::No), QStringLiteral("Quit now"));
    EXPECT_EQ(first.default_button, box::Yes);
    EXPECT_EQ(recorder.boxes.at(1).icon, box::Critical);
    EXPECT_EQ(recorder.boxes.at(1).default_button, box::NoButton);
    EXPECT_EQ(recorder.boxes.at(2).buttons, box::Yes | box::YesToAll | box::No | box::NoToAll);
    EXPECT_EQ(recorder.boxes.at(2).button_texts.at(box::NoToAll), QStringLiteral("None"));
    EXPECT_EQ(recorder.boxes.at(3).button_texts.at(box::Cancel), QStringLiteral("Stay"));
}

TEST(MessageBox, TextsAreShownAsPlainTextInTheDarkLook)
{
    zev::message_box_recorder recorder({box::Ok});
    zev::message_box::warning(nullptr, "<b>file.png</b>", "<i>service said</i> <a href='x'>no</a>");
    const zev::message_box_record& shown = recorder.boxes.at(0);
    EXPECT_EQ(shown.text_format, Qt::PlainText);
    EXPECT_EQ(shown.text, QStringLiteral("<i>service said</i> <a href='x'>no</a>"));

    zev::message_box styled(box::Information, "t", "x");
    EXPECT_TRUE(styled.styleSheet().startsWith(QStringLiteral("* {background-color: rgb(47,47,47);")));
    EXPECT_TRUE(styled.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    styled.add_standard_buttons(box::Ok, box::NoButton);
    QLabel* icon = styled.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->styleSheet(),
              QStringLiteral("background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);"));
}

TEST(MessageBox, ARealModalBoxReturnsTheClickedButton)
{
    QString shown_format;
    QTimer::singleShot(0, [&] {
        auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        shown_format = modal->textFormat() == Qt::PlainText ? "plain" : "other";
        modal->button(box::No)->click();
    });
    // Guards the test against a box nobody closes.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* stuck = qobject_cast<QMessageBox*>(widget))
                stuck->done(-1);
    });
    guard.start(20000);
    EXPECT_EQ(zev::message_box::question(nullptr, "Real", "A real <b>box</b>", box::Yes | box::No, box::Yes),
              static_cast<int>(box::No));
    EXPECT_EQ(shown_format, QStringLiteral("plain"));
}
TEST(MessageBox, AfterAnswerAllAsCancelBoxesShownWithoutWaitingHearCancel)
{
    zev::message_box_recorder recorder({box::Ok});
    zev::message_box::responder before = zev::message_box::answer_all_as_cancel();

    // A box with Cancel reports it through its answer, as a click would.
    zev::message_box waiting(box::Information, "Waiting", "for a job");
    waiting.add_standard_buttons(box::Cancel, box::Cancel);
    std::vector<int> answers;
    waiting.open_logged([&answers](int answer) { answers.push_back(answer); });
    EXPECT_EQ(answers, std::vector<int>{box::Cancel});
    EXPECT_FALSE(waiting.isVisible());

    // The decoder's wait box ends its wait at once.
    zev::decoder_wait_box decoding("slow.tif");
    EXPECT_FALSE(decoding.update(3));

    // A modal run without Cancel still reads the close as Cancel.
    EXPECT_EQ(zev::message_box::information(nullptr, "Note", "Done"), static_cast<int>(box::Cancel));

    // The responder given back is the one the program had.
    zev::message_box::set_responder(std::move(before));
    EXPECT_EQ(zev::message_box::information(nullptr, "Note", "Again"), static_cast<int>(box::Ok));
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

// A write's wait with its box, as a write of the user's file waits beside
// the window; what_then runs on each turn once the box shows and says when
// the write has ended.
zev::decoder::work_wait wait_for_a_write(const std::function<bool(QMessageBox& box)>& what_then)
{
    const zev::decoder::wait_display_maker before = zev::decoder::set_wait_display(zev::decoder_wait_box::make);
    const zev::decoder::work_wait waited = zev::decoder::wait_for_work(
        "Writing \"a.brush\".", std::chrono::steady_clock::now() + std::chrono::seconds(30),
        [&what_then](std::chrono::milliseconds) {
            QMessageBox* box = test_support::shown_saving_box();
            return box != nullptr && what_then(*box);
        },
        zev::decoder::unanswered_wait::alone, zev::decoder::wait_purpose::writing);
    zev::decoder::set_wait_display(before);
    return waited;
}

// A program that ends unattended answers the boxes that ask (Cancel), but
// a write's wait box asks nothing: neither the box open at the stop nor one
// that shows after it is cancelled, and the write is waited for to its end.
TEST(MessageBox, AfterAnswerAllAsCancelAWritesWaitBoxGoesOnUntilItsWriteEnds)
{
    zev::message_box::responder before;
    int turns_after_stop = 0;
    EXPECT_EQ(wait_for_a_write([&](QMessageBox&) {
                  if (turns_after_stop++ == 0)
                      before = zev::message_box::answer_all_as_cancel();
                  // A few turns of the window's events with the box still up.
                  return turns_after_stop > 20;
              }),
              zev::decoder::work_wait::done)
        << "the write's wait was not cut short by the stop";
    EXPECT_EQ(zev::message_box::question(nullptr, "Save?", "Unsaved", box::Yes | box::No | box::Cancel, box::Yes),
              static_cast<int>(box::Cancel))
        << "a question is answered as Cancel";
    int turns = 0;
    EXPECT_EQ(wait_for_a_write([&turns](QMessageBox&) { return ++turns > 5; }), zev::decoder::work_wait::done)
        << "a write's box shown after the stop is left to its write";
    zev::message_box::set_responder(std::move(before));
}

// The quit key pressed while a write's wait box is up (the box is modal and
// takes the keyboard) is not lost: the window's own quit shortcut runs, from
// the event loop, and the write is not cancelled by it.
TEST(MessageBox, TheQuitKeyPressedInAWaitBoxReachesTheWindowsQuitShortcut)
{
    QWidget window;
    window.resize(200, 100);
    int quits = 0;
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q), &window);
    QObject::connect(quit, &QShortcut::activated, [&quits] { ++quits; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bool pressed = false;
    int turns = 0;
    EXPECT_EQ(wait_for_a_write([&](QMessageBox& box) {
                  // The key goes where the user's would: to the box, once active.
                  if (!pressed && QApplication::activeWindow() != &box)
                      box.activateWindow();
                  else if (!pressed)
                  {
                      pressed = true;
                      QTest::keySequence(&box, QKeySequence(Qt::CTRL + Qt::Key_Q));
                  }
                  return quits > 0 || ++turns > 300;
              }),
              zev::decoder::work_wait::done);
    EXPECT_EQ(quits, 1) << "the quit key reached the window";
}

// The wait box of a slow step stands clear of a tool window on screen (a
// folder run's progress, whose Cancel it must not cover), and over a
// write says which file is written, not that a picture is decoded.
TEST(MessageBox, TheWaitBoxStandsClearOfAToolWindowAndTellsAWrite)
{
    QDialog progress(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    progress.resize(420, 160);
    progress.show();
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    progress.move(screen.center() - QPoint(210, 80));
    QApplication::processEvents();
    const auto shown_box = [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMessageBox*>(window); shown != nullptr && shown->isVisible())
                return shown;
        return static_cast<QMessageBox*>(nullptr);
    };
    {
        // A name holding a placeholder is told as it is, not filled in.
        zev::decoder_wait_box reading("/photos/slow %2 %1.tif");
        QMessageBox* box = shown_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QString("Opening"));
        EXPECT_TRUE(box->text().startsWith("Decoding \"slow %2 %1.tif\" has taken 1 s so far."))
            << box->text().toStdString();
        EXPECT_FALSE(box->frameGeometry().intersects(progress.frameGeometry()))
            << "the box covers the tool window";
    }
    // A write's box: made while a write's wait asks for it.
    const zev::decoder::wait_display_maker before = zev::decoder::set_wait_display(zev::decoder_wait_box::make);
    const auto writing = zev::decoder::wait_for_work(
        "Writing \"out.png\".", std::chrono::steady_clock::now() + std::chrono::seconds(5),
        [&shown_box](std::chrono::milliseconds slice) {
            QMessageBox* box = shown_box();
            if (box == nullptr)
                return false;
            EXPECT_EQ(box->windowTitle(), QString("Saving"));
            EXPECT_TRUE(box->text().startsWith("Writing \"out.png\".\nThis has taken ")) << box->text().toStdString();
            EXPECT_FALSE(box->text().contains("Decoding")) << box->text().toStdString();
            return true;
        },
        zev::decoder::unanswered_wait::alone, zev::decoder::wait_purpose::writing);
    zev::decoder::set_wait_display(before);
    EXPECT_EQ(writing, zev::decoder::work_wait::done);
}
}  // namespace
