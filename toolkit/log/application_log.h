// The process-wide application log: standard output and standard error are
// mirrored into it while they still reach the console; its window shows every
// source in a tab of its own, filters the lines and runs console commands.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "toolkit/log/copy_streambuf.h"
#include "toolkit/log/network_report.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextDecoder;
class QTimer;
class QWidget;

namespace zev
{
class application_log : public QObject
{
    Q_OBJECT

public:
    struct source
    {
        QString name;
        QPlainTextEdit* view = nullptr;  // shows the text as plain text, never as markup; null until the window is built
        QString text;                    // everything added since start-up or the last clear
        std::vector<int> piece_ends;     // where the text's pieces end while there is no view
    };

    struct command
    {
        std::function<void(const QString&)> function;
        bool hidden = false;
    };

    // Creates the one log with the given parent and installs the captures;
    // later calls do nothing.
    static void create(QObject* parent);
    // Null before create; valid until the parent is destroyed.
    static application_log* instance();

    // Only create() builds the log of the program; tests build their own,
    // which capture nothing once the program's log has installed its captures.
    explicit application_log(QObject* parent);
    ~application_log() override;

    // Puts the captures of standard output and standard error in place and
    // registers "help". Runs once per process.
    void install();

    // Registers a console command under its lower-cased name; a name already
    // registered keeps its first command.
    void add_command(const QString& name, std::function<void(const QString&)> function, bool hidden);

    // The source of that name, created with its tab on first use.
    source& source_tab(const QString& name);
    // The log window with a tab for each source, built on the first call:
    // nothing of it is made before it is needed.
    QWidget* built_window();
    // The text through the filter line: the lines holding its text, case ignored.
    QString apply_filter(const QString& text) const;
    // Moves the captured text into the application's source while the window is visible.
    void refresh();
    // Runs the command with which the filter line begins.
    void run_command();

    QString compose_log_text() const;
    QString network_report() const;

    // Seams for tests: the interfaces the network report lists and the clock
    // of the saved log's name and date. Empty functions restore the live ones.
    static void set_network_interface_source(std::function<std::vector<network_interface_record>()> source);
    static void set_clock(std::function<QDateTime()> clock);

    // The text captured but not yet moved into a view; the sink the captures write to.
    log_sink& capture_sink() { return sink; }

    // Null until the window is built (built_window()).
    QWidget* window = nullptr;
    QLineEdit* filter_edit = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* network_report_button = nullptr;
    QTabWidget* tabs = nullptr;

public slots:
    void open_log_window();
    // Writes the log to the desktop; returns the file's path, or an empty
    // string after a failure, which it has already reported.
    QString save_log();

public:
    Q_INVOKABLE void add_data(const QString& name, const QString& data);

private:
    void build_window();
    void filter_changed();
    void show_source(int tab_index);
    // Shows the source's text through the filter and scrolls to its end,
    // even in a view with the keyboard focus.
    void render(source& target);
    void clear_log();
    void show_network_report();
    void save_to_disk();

    log_sink sink;
    std::unique_ptr<QTextDecoder> decoder;
    QTimer* timer = nullptr;
    bool installed = false;
    std::unique_ptr<copy_streambuf<char>> cout_capture;
    std::unique_ptr<copy_streambuf<char>> cerr_capture;
    void add_view(source& target);

    std::map<QString, source> sources;
    std::vector<QString> source_order;  // the tabs' order: the order the sources came in
    std::map<QString, command> commands;
};
}  // namespace zev
