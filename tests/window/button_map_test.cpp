/*
 * Checks the text map of a window's buttons, one line each with name, tab, global x and y, width
 * and height, and the writer that puts it into a file. Expected lines are built from the live
 * widgets, so no screen position is fixed here. The writer takes its path from an environment
 * variable, and the file must appear after a show and again after a resize.
 */
#include "src/window/button_map.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{
TEST(ButtonMap, VisibleNamedButtonsWithTheirScreenRectangles)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* calculate = new QPushButton("Calculate &Mask");
    // The object name wins over the text: the expected line says b_zoom_fit.
    auto* named = new QToolButton;
    named->setObjectName("b_zoom_fit");
    named->setText("ignored");
    auto* hidden = new QPushButton("Hidden");
    // With no object name, text or tool tip, it gets no line.
    auto* nameless = new QToolButton;
    auto* icon = new QToolButton;
    icon->setToolTip("Save this photo");
    auto* box = new QCheckBox("Auto Save");
    for (QWidget* widget : {static_cast<QWidget*>(calculate), static_cast<QWidget*>(named),
                            static_cast<QWidget*>(hidden), static_cast<QWidget*>(nameless),
                            static_cast<QWidget*>(icon), static_cast<QWidget*>(box)})
        layout->addWidget(widget);
    window.move(40, 30);
    window.show();
    hidden->hide();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto line = [](QWidget* button, const QString& name) {
        const QPoint corner = button->mapToGlobal(QPoint(0, 0));
        return QString("%1\t%2 %3 %4 %5\n")
            .arg(name)
            .arg(corner.x())
            .arg(corner.y())
            .arg(button->width())
            .arg(button->height());
    };
    // Lines follow the order of adding to the layout, and the mnemonic ampersand is dropped.
    EXPECT_EQ(vel::button_map_text(window),
              line(calculate, "Calculate Mask") + line(named, "b_zoom_fit") + line(icon, "Save this photo") +
                  line(box, "Auto Save"));
}

TEST(ButtonMap, WrittenOnlyWhenTheVariableIsSet)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("buttons.txt");
    QWidget quiet;
    new QPushButton("Save this photo", &quiet);
    qunsetenv("VELTRIM_BUTTON_MAP");
    vel::install_button_map_writer(quiet);
    quiet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&quiet));

    qputenv("VELTRIM_BUTTON_MAP", path.toUtf8());
    QWidget window;
    new QPushButton("Save this photo", &window);
    vel::install_button_map_writer(window);
    // Cleared before the show, so the path must have been taken at installation.
    qunsetenv("VELTRIM_BUTTON_MAP");
    window.show();
    // The write follows the show on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&path] { return QFile::exists(path); }, 20000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), vel::button_map_text(window));

    // Otherwise the next wait would succeed at once on the first file.
    QFile::remove(path);
    window.resize(window.width() + 50, window.height());
    ASSERT_TRUE(QTest::qWaitFor([&path] { return QFile::exists(path); }, 20000));
}
}  // namespace
