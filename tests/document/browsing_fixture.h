// One main window per test suite (a window takes about a second to build),
// photos written into a temporary folder, and helpers to answer the boxes.
#pragma once

#include <memory>
#include <ostream>

#include <QColor>
#include <QImage>
#include <QKeySequence>
#include <QString>
#include <QTemporaryDir>

#include "src/document/photo_browser.h"
#include "window_fixture.h"

// Paths in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Clicks the tile of the photo in the window's thumbnail strip; false when
// the strip has none.
bool click_tile(MainWindow& window, const QString& photo_path);

// Fires the window's shortcuts for a key sequence as the key map would; how
// many fired.
int fire_shortcut(MainWindow& window, const QKeySequence& key);

// A step to the neighbour as most tests take it: the photo left keeps its
// edits, the neighbour is read with its side file, and nothing is composed.
constexpr vel::folder_step_parts step_without_composing =
    vel::folder_step::read_photo | vel::folder_step::store_brush | vel::folder_step::with_brush;

class BrowsingTest : public WindowTest
{
protected:
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The suite's window, built on first use; the browsing state is cleared
    // before every test.
    MainWindow& window();

    // A PNG of the given size and colour in the test's folder; its path.
    QString write_photo(const QString& name, QSize size = QSize(40, 30), QColor colour = QColor(200, 50, 50));
    // Sets a file's modification time to the given seconds after an epoch.
    static void set_file_time(const QString& path, int seconds);

    std::unique_ptr<QTemporaryDir> folder;

private:
    static std::unique_ptr<MainWindow> shared_window;
};
