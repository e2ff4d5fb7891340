// A main window in a clean world: the settings store and the configuration
// folder in a temporary folder, the command line "veltrim", no remote mode,
// and the window's calls into other parts recorded.
#pragma once

#include <memory>

#include <QObject>
#include <QStringList>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "src/window/main_window.h"

// Takes the URLs the window hands to the desktop (the help page), so that
// no browser starts during the tests.
class url_recorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class WindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The command line of the next window, the program first.
    void set_arguments(const QStringList& arguments);
    std::unique_ptr<MainWindow> make_window();
    // A window whose configuration (read while it is made) points its AI
    // front at these ports of the stand-in service; null when the
    // configuration could not be written.
    std::unique_ptr<MainWindow> make_window_on_ports(quint16 mask_port, quint16 shadow_port);
    // The store as the program sees it.
    static std::unique_ptr<QSettings> store();
    // A quit asked earlier in this process (the language box's "Quit now")
    // ends every later event loop at once, the file-size wait of a photo
    // load among them. Tests that load photos clear it first.
    static void clear_pending_quit();

    QStringList calls;
    url_recorder desktop;

private:
    static QTemporaryDir* folder;
};
