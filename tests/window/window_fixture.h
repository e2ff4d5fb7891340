// A main window in a clean world: the settings store and the configuration
// folder in a temporary folder, the command line "veltrim", no remote mode,
// and the window's calls into other parts recorded.
#pragma once

#include <memory>

#include <QStringList>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "src/window/main_window.h"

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
    // The store as the program sees it.
    static std::unique_ptr<QSettings> store();

    QStringList calls;

private:
    static QTemporaryDir* folder;
};
