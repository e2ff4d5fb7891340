// The main window's keyboard: keys that click a button of the header or a
// panel, and the shortcuts with handlers of their own.
#include "src/window/main_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QShortcut>

#include "src/views/zev_graphics_view.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/shortcut.h"

namespace
{
template <typename Handler>
void add_shortcut(MainWindow* window, const QKeySequence& key, Handler handler)
{
    auto* shortcut = new QShortcut(key, window);
    QObject::connect(shortcut, &QShortcut::activated, window, handler);
}
}  // namespace

std::vector<MainWindow::key_binding> MainWindow::button_key_table() const
{
    // Each panel lists its own pairs; the order is the order of creation.
    std::vector<key_binding> present;
    for (const std::vector<key_binding>& pairs : {header.view_key_bindings(), mask.key_bindings(),
                                                  header.help_key_bindings(), photo.key_bindings(),
                                                  navigation.key_bindings()})
        for (const key_binding& binding : pairs)
            if (binding.button != nullptr)
                present.push_back(binding);
    return present;
}

void MainWindow::install_button_shortcuts(const std::vector<key_binding>& table)
{
    for (const key_binding& binding : table)
    {
        QAbstractButton* button = binding.button;
        add_shortcut(this, binding.key, [button] { button->click(); });
    }
}

void MainWindow::build_key_table()
{
    install_button_shortcuts(button_key_table());

    for (const QKeySequence& key : {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)})
    {
        auto* shortcut = new zev::shortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] { delete_selected_vertex(); });
    }
    add_shortcut(this, QKeySequence(Qt::Key_Enter), [this] { finish_polygon(); });
    add_shortcut(this, QKeySequence(Qt::Key_Return), [this] { finish_polygon(); });
    // Platforms without a Quit key of their own (offscreen) get the Linux desktops' one.
    QKeySequence quit(QKeySequence::Quit);
    if (quit.isEmpty())
        quit = QKeySequence(Qt::CTRL + Qt::Key_Q);
    add_shortcut(this, quit, [this] { close(); });
    add_shortcut(this, QKeySequence(Qt::CTRL + Qt::Key_S), [this] { outputs.save_single(false); });
    add_shortcut(this, QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S), [this] { outputs.save_single(true); });
    add_shortcut(this, QKeySequence(Qt::Key_Plus), [this] { viewing.zoom_step(true); });
    add_shortcut(this, QKeySequence(Qt::CTRL + Qt::Key_Plus), [this] { viewing.zoom_step(true); });
    add_shortcut(this, QKeySequence(Qt::Key_Minus), [this] { viewing.zoom_step(false); });
    add_shortcut(this, QKeySequence(Qt::CTRL + Qt::Key_Minus), [this] { viewing.zoom_step(false); });
    add_shortcut(this, QKeySequence(Qt::Key_Escape), [this] { leave_tools(); });
    add_shortcut(this, QKeySequence(Qt::Key_R), [this] { manipulations.click_rotation_mode(); });
    add_shortcut(this, QKeySequence(Qt::Key_T), [this] { manipulations.click_alignment_mode(); });
}

void MainWindow::delete_selected_vertex()
{
    // A vertex that went is composed as the document announces it.
    pipeline.document.delete_selected_vertex();
}

void MainWindow::finish_polygon()
{
    pipeline.document.clear_polygon_selection();
    update_images(false);
}

void MainWindow::leave_tools()
{
    // No tool, the manipulations panel's modes among them.
    mask.release_tools();
    pipeline.document.clear_polygon_selection();
    if (viewing.view_main != nullptr)
        viewing.view_main->viewport()->update();
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    screens.leave_external_full_screen();
}
