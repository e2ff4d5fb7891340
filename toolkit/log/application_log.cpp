#include "toolkit/log/application_log.h"

#include <atomic>
#include <iostream>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabWidget>
#include <QTextCodec>
#include <QTimer>

namespace zev
{
namespace
{
application_log*& log_pointer()
{
    static application_log* pointer = nullptr;
    return pointer;
}

// Set by the first install in the process and never cleared, so no later log
// captures the streams a second time.
std::atomic<bool> streams_captured{false};

void scroll_to_end(QPlainTextEdit* view)
{
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

// New text keeps the end of the log in sight unless the user is in the view.
void follow_new_text(QPlainTextEdit* view)
{
    if (!view->hasFocus())
        scroll_to_end(view);
}

// Each piece of new text starts a paragraph of its own; the paragraph break
// stands for the line end that closes the piece, so a piece of whole lines
// leaves no empty line behind it. The text stays plain: markup in logged
// text is shown as it stands.
void append_paragraph(QPlainTextEdit* view, const QString& text)
{
    view->appendPlainText(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
}
}  // namespace

void application_log::create(QObject* parent)
{
    if (log_pointer() != nullptr)
        return;
    log_pointer() = new application_log(parent);
    log_pointer()->install();
}

application_log* application_log::instance()
{
    return log_pointer();
}

application_log::application_log(QObject* parent)
    : QObject(parent), decoder(QTextCodec::codecForName("UTF-8")->makeDecoder())
{
    timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &application_log::refresh);
    timer->start();
    // The window is built when it is first shown: a start need not pay for a
    // window it may never show.
    source_tab(QCoreApplication::applicationName());
}

application_log::~application_log()
{
    // Each stream gets its earlier buffer back; pending text is dropped.
    cout_capture.reset();
    cerr_capture.reset();
    timer->stop();
    if (window != nullptr)
    {
        window->close();
        window->deleteLater();
    }
}

void application_log::install()
{
    if (installed || streams_captured.exchange(true))
        return;
    installed = true;
    cout_capture.reset();
    cout_capture = std::make_unique<copy_streambuf<char>>(std::cout, sink);
    cerr_capture.reset();
    cerr_capture = std::make_unique<copy_streambuf<char>>(std::cerr, sink);

    add_command(
        QStringLiteral("help"),
        [this](const QString&) {
            std::cout << "List of commands:" << std::endl;
            for (const auto& entry : commands)
                if (!entry.second.hidden)
                    std::cout << "    " << entry.first.toStdString() << std::endl;
        },
        false);
}

void application_log::add_command(const QString& name, std::function<void(const QString&)> function, bool hidden)
{
    commands.emplace(name.toLower(), command{std::move(function), hidden});
}

application_log::source& application_log::source_tab(const QString& name)
{
    auto found = sources.find(name);
    if (found != sources.end())
        return found->second;
    source& created = sources[name];
    created.name = name;
    source_order.push_back(name);
    if (window != nullptr)
        add_view(created);
    return created;
}

void application_log::add_view(source& target)
{
    target.view = new QPlainTextEdit(window);
    target.view->setReadOnly(true);
    tabs->addTab(target.view, target.name);
    // What came before the view was made, a paragraph per piece as it came.
    int start = 0;
    for (int end : target.piece_ends)
    {
        append_paragraph(target.view, target.text.mid(start, end - start));
        start = end;
    }
    target.piece_ends.clear();
    scroll_to_end(target.view);
}

QWidget* application_log::built_window()
{
    if (window == nullptr)
    {
        build_window();
        // The views are filled as they would have been had they existed; the
        // first tab's arrival is no change of tab to render.
        const QSignalBlocker quiet(tabs);
        for (const QString& name : source_order)
            add_view(sources[name]);
    }
    return window;
}

QString application_log::apply_filter(const QString& text) const
{
    const QString filter = filter_edit != nullptr ? filter_edit->text() : QString();
    if (filter.isEmpty())
        return text;
    QString filtered;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(filter, Qt::CaseInsensitive))
            filtered += line + QLatin1Char('\n');
    return filtered;
}

void application_log::render(source& target)
{
    target.view->setPlainText(apply_filter(target.text));
    scroll_to_end(target.view);
}

void application_log::refresh()
{
    if (window == nullptr || !window->isVisible())
        return;
    const std::string captured = sink.drain();
    // The decoder keeps a character cut at the end of a chunk for the next refresh.
    const QString text = decoder->toUnicode(captured.data(), static_cast<int>(captured.size()));
    if (text.isEmpty())
        return;
    add_data(QCoreApplication::applicationName(), text);
}

void application_log::add_data(const QString& name, const QString& data)
{
    source& target = source_tab(name);
    target.text += data;
    if (target.view == nullptr)
    {
        target.piece_ends.push_back(target.text.size());
        return;
    }
    if (!filter_edit->text().isEmpty())
        target.view->setPlainText(apply_filter(target.text));
    else
        append_paragraph(target.view, data);
    follow_new_text(target.view);
}

void application_log::run_command()
{
    if (tabs == nullptr || tabs->currentIndex() < 0)
        return;
    const QString line = filter_edit->text();
    const QString lowered = line.toLower();
    const command* winner = nullptr;
    int winner_length = 0;
    for (const auto& entry : commands)
        if (lowered.startsWith(entry.first) && (winner == nullptr || entry.first.size() > winner_length))
        {
            winner = &entry.second;
            winner_length = entry.first.size();
        }
    if (winner == nullptr || winner_length == 0)
        return;
    winner->function(line.mid(winner_length));
    filter_edit->clear();
}
}  // namespace zev
