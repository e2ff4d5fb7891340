/*
 * Tests how the application object hands file-open events to the window it points at. A visible
 * window receives the event and its result becomes the application's; a hidden or destroyed one is
 * passed over. Events come in through the queue or by a direct call to event, which is the way to
 * see the result.
 */
#include "toolkit/log/application.h"

#include <QFileOpenEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/log/log_test_application.h"

namespace
{
// A window that counts the file-open events it sees and answers with its own result.
class probe_window : public QWidget
{
public:
    int file_open_events = 0;
    QString last_file;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::FileOpen)
        {
            ++file_open_events;
            last_file = static_cast<QFileOpenEvent*>(e)->file();
            return true;
        }
        return QWidget::event(e);
    }
};

void post_file_open(const QString& file)
{
    // The queue takes ownership of a posted event, so it is made with new. Processing the events
    // at once delivers it before the caller checks.
    QCoreApplication::postEvent(log_test::application, new QFileOpenEvent(file));
    QCoreApplication::processEvents();
}

class ApplicationEvents : public testing::Test
{
protected:
    // The application object outlives each test, so no window may stay set for the next one.
    void TearDown() override { log_test::application->window = nullptr; }
};

TEST_F(ApplicationEvents, AVisibleWindowSeesTheEventAndGivesTheResult)
{
    probe_window window;
    log_test::application->window = &window;
    window.show();
    post_file_open("/photos/a.jpg");
    EXPECT_EQ(window.file_open_events, 1);
    EXPECT_EQ(window.last_file, "/photos/a.jpg");

    QFileOpenEvent direct("/photos/b.jpg");
    EXPECT_TRUE(log_test::application->event(&direct));  // the window's result, not the application's
}

TEST_F(ApplicationEvents, AHiddenWindowSeesNothing)
{
    probe_window window;
    log_test::application->window = &window;
    // Tried before the window was ever shown and again after show and hide.
    post_file_open("/photos/a.jpg");
    window.show();
    window.hide();
    post_file_open("/photos/b.jpg");
    EXPECT_EQ(window.file_open_events, 0);

    QFileOpenEvent direct("/photos/c.jpg");
    EXPECT_FALSE(log_test::application->event(&direct));
}

TEST_F(ApplicationEvents, ADestroyedWindowLeavesANullPointer)
{
    auto* window = new probe_window;
    log_test::application->window = window;
    window->show();
    delete window;
    EXPECT_TRUE(log_test::application->window.isNull());
    post_file_open("/photos/a.jpg");  // handled by the application alone, without a crash
}
}  // namespace
