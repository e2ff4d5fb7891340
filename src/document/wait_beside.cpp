#include "src/document/wait_beside.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "toolkit/widgets/message_box.h"

namespace vel
{
job_beside::job_beside(std::function<void()> job) : done(std::make_shared<std::atomic<bool>>(false))
{
    std::thread([job = std::move(job), finished = done] {
        job();
        finished->store(true);
    }).detach();
}

bool job_beside::wait(const QString& what)
{
    if (done->load())
        return true;

    const auto started = std::chrono::steady_clock::now();
    bool cancelled = false;
    std::unique_ptr<zev::message_box> box;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done->load())
            loop.quit();
        else if (box == nullptr && std::chrono::steady_clock::now() - started >= std::chrono::seconds(1))
            loop.quit();
    });
    tick.start();
    if (!done->load())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (done->load())
        return true;

    // The box is modal to the application: the user's input reaches only it.
    box = std::make_unique<zev::message_box>(
        QMessageBox::Information, QStringLiteral("Waiting"),
        QStringLiteral("%1\nCancel stops waiting for it.").arg(what), QMessageBox::NoButton,
        QApplication::activeWindow());
    box->add_standard_buttons(QMessageBox::Cancel, QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    box->open_logged([&](int) {
        cancelled = true;
        loop.quit();
    });
    if (!cancelled && !done->load())
        loop.exec();
    box->hide();
    return done->load() && !cancelled;
}

bool wait_beside(const QString& what, std::function<void()> job)
{
    return job_beside(std::move(job)).wait(what);
}
}  // namespace vel
