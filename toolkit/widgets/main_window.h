// The toolkit's main window: a QMainWindow with a meta-object of its own, so
// that an application window can be recognised as one ("zev::main_window")
// whatever class the application derives from it.
#pragma once

#include <QMainWindow>

namespace zev
{
class main_window : public QMainWindow
{
    Q_OBJECT

public:
    explicit main_window(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~main_window() override;
};
}  // namespace zev
