// What the window does between its start and its first paint: the line that
// marks the first paint of the photo when asked for.
#include <cstdio>

#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include "src/document/folder_listing.h"
#include "src/views/first_paint_mark.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/document/wait_clock.h"
#include "tests/window/window_fixture.h"

namespace
{
// Sets an environment variable (or removes it) for the guard's life.
class environment_guard
{
public:
    environment_guard(const char* name, const QByteArray* value) : name(name), had(qEnvironmentVariableIsSet(name))
    {
        if (had)
            before = qgetenv(name);
        if (value != nullptr)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~environment_guard()
    {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray before;
};

// Standard output goes into a file for the guard's life.
class standard_output_capture
{
public:
    standard_output_capture()
    {
        file.open();
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        ::dup2(file.handle(), STDOUT_FILENO);
    }
    ~standard_output_capture() { restore(); }
    QByteArray text()
    {
        restore();
        QFile read_back(file.fileName());
        read_back.open(QIODevice::ReadOnly);
        return read_back.readAll();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

// The first-paint mark is process-wide: each test starts without one and
// leaves none behind.
class first_paint_mark_reset
{
public:
    first_paint_mark_reset() { views::reset_first_paint_mark(); }
    ~first_paint_mark_reset() { views::reset_first_paint_mark(); }
};

class StartUp : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        clear_pending_quit();
        ASSERT_TRUE(photos.isValid());
        vel::set_document_wait_clock(ticking_wait_clock());
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(30, 60, 200));
        photo = photos.filePath(QStringLiteral("first photo.jpg"));
        ASSERT_TRUE(image.save(photo, "JPG"));
    }

    void TearDown() override
    {
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }

    // The window with the photo named on its command line, shown until its
    // main view has painted the photo.
    std::unique_ptr<MainWindow> painted_window()
    {
        set_arguments({QStringLiteral("veltrim"), photo});
        auto window = make_window();
        window->resize(1300, 900);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return views::first_paint_marked(); }, 20000));
        return window;
    }

    QTemporaryDir photos;
    QString photo;
};

TEST_F(StartUp, FirstPaintOfThePhotoWritesOneLineWhenAsked)
{
    const first_paint_mark_reset mark;
    const QByteArray asked("1");
    const environment_guard variable("VELTRIM_MARK_FIRST_PAINT", &asked);
    standard_output_capture output;
    const auto window = painted_window();
    // Later paints write nothing more.
    window->view_main->viewport()->repaint();
    const QByteArray text = output.text();
    EXPECT_TRUE(text.startsWith("first paint: first photo.jpg\n") || text.contains("\nfirst paint: first photo.jpg\n"))
        << text.toStdString();
    EXPECT_EQ(text.count("first paint:"), 1);
}

TEST_F(StartUp, FirstPaintWritesNothingUnlessAsked)
{
    for (const char* value : {static_cast<const char*>(nullptr), "0", ""})
    {
        const first_paint_mark_reset mark;
        const QByteArray given(value == nullptr ? "" : value);
        const environment_guard variable("VELTRIM_MARK_FIRST_PAINT", value == nullptr ? nullptr : &given);
        standard_output_capture output;
        const auto window = painted_window();
        EXPECT_FALSE(output.text().contains("first paint:")) << (value == nullptr ? "unset" : value);
    }
}

TEST_F(StartUp, WindowWithoutPhotoMarksNoFirstPaint)
{
    const first_paint_mark_reset mark;
    const auto window = make_window();
    window->resize(1300, 900);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->view_main->viewport()->repaint();
    EXPECT_FALSE(views::first_paint_marked());
}
}  // namespace
