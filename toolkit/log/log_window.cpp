// The log window: the filter and command line, the three buttons and the tabs.
#include "toolkit/log/application_log.h"

#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>

#include "toolkit/widgets/message_box.h"

namespace zev
{
void application_log::build_window()
{
    auto* grid = new QGridLayout;
    window = new QWidget;
    window->resize(800, 300);
    window->setWindowTitle(tr("Application Log"));
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setLayout(grid);

    filter_edit = new QLineEdit(window);
    filter_edit->setPlaceholderText(QStringLiteral("Filter..."));
    filter_edit->setClearButtonEnabled(true);
    grid->addWidget(filter_edit, 0, 0);

    save_button = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), tr("Save to disk"), window);
    grid->addWidget(save_button, 0, 2);
    clear_button = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Clear log"), window);
    grid->addWidget(clear_button, 0, 3);
    network_report_button = new QPushButton(tr("Network report"), window);
    grid->addWidget(network_report_button, 0, 4);

    tabs = new QTabWidget(window);
    tabs->setTabBarAutoHide(true);
    grid->addWidget(tabs, 1, 0, 1, 5);

    // Esc closes the log as it closes a box. On an X server without a window
    // manager the window has no title bar and no close button: this key is
    // then the only way to close it (the About box closes on Esc likewise).
    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(close_key, &QShortcut::activated, window, &QWidget::close);

    connect(filter_edit, &QLineEdit::textChanged, this, &application_log::filter_changed);
    connect(filter_edit, &QLineEdit::returnPressed, this, &application_log::run_command);
    connect(save_button, &QPushButton::clicked, this, &application_log::save_to_disk);
    connect(clear_button, &QPushButton::clicked, this, &application_log::clear_log);
    connect(network_report_button, &QPushButton::clicked, this, &application_log::show_network_report);
    connect(tabs, &QTabWidget::currentChanged, this, &application_log::show_source);
}

void application_log::open_log_window()
{
    built_window();
    // Opens the log, or brings an open one to the front with the keyboard;
    // it never closes it (Esc does).
    if (window->isVisible())
    {
        window->raise();
        window->activateWindow();
    }
    else
    {
        window->show();
    }
}

void application_log::filter_changed()
{
    show_source(tabs->currentIndex());
}

void application_log::show_source(int tab_index)
{
    if (tab_index < 0)
        return;
    auto found = sources.find(tabs->tabText(tab_index));
    if (found != sources.end())
        render(found->second);
}

void application_log::clear_log()
{
    if (message_box::question(window, tr("Clear application logs"),
                              tr("Do you really want to clear the application logs?"),
                              message_box::StandardButtons(message_box::Yes | message_box::No)) != message_box::Yes)
        return;
    for (auto& entry : sources)
    {
        entry.second.text.clear();
        entry.second.piece_ends.clear();
        if (entry.second.view != nullptr)
            entry.second.view->clear();
    }
}

void application_log::save_to_disk()
{
    const QString path = save_log();
    if (!path.isEmpty())
        message_box::information(window, tr("Application logs saved"),
                                 tr("The application logs were saved to\n%1").arg(path), message_box::Ok);
}

void application_log::show_network_report()
{
    auto* report = new QTextEdit;
    report->setReadOnly(true);
    report->setWindowTitle(tr("Network report"));
    report->setWindowModality(Qt::ApplicationModal);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->setLineWrapMode(QTextEdit::NoWrap);
    QFont font = report->font();
    font.setFamily(QStringLiteral("monospace"));
    report->setFont(font);
    report->setPlainText(network_report());
    report->setMinimumSize(report->sizeHint());
    report->show();
}
}  // namespace zev
