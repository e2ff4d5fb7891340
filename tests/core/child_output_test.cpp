/*
 * Feeds lines through a pipe to the child-output logger and checks how much of them reaches
 * standard error under a byte budget. Standard error points at a temporary file while a row runs;
 * the write end is filled and closed, and the file is then polled for the closing notice, since
 * the log may still be growing. The budget is checked from both sides: cut lines must neither
 * overrun it nor use it up with bytes that were not logged.
 */
#include "toolkit/core/child_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Catches what the program's standard error gets while it lives.
class caught_standard_error
{
public:
    caught_standard_error()
    {
        path = folder.filePath("stderr.txt").toStdString();
        file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The duplicate keeps the real standard error reachable, so it has to be taken before
        // descriptor 2 is replaced.
        saved = ::dup(2);
        ::dup2(file, 2);
    }
    ~caught_standard_error()
    {
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
    }
    QByteArray text() const
    {
        // Opening by path gives the reader its own offset, so reading does not move the position
        // the log writes at.
        QFile caught(QString::fromStdString(path));
        return caught.open(QIODevice::ReadOnly) ? caught.readAll() : QByteArray();
    }
    // Waits, generously, until the text holds marker.
    QByteArray wait_for(const QByteArray& marker) const
    {
        for (int tries = 0; tries < 2000; ++tries)
        {
            const QByteArray now = text();
            if (now.contains(marker))
                return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text();
    }

private:
    QTemporaryDir folder;
    std::string path;
    int file = -1;
    int saved = -1;
};

// A pipe may accept only part of a long line; the rest is sent from where the last write stopped.
void write_all(int end, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size())
    {
        const ssize_t wrote = ::write(end, bytes.constData() + done, size_t(bytes.size() - done));
        ASSERT_GT(wrote, 0);
        done += wrote;
    }
}

// Long lines cost the log their excerpts, not their length: a child whose
// every line is far longer than the budget still has its first lines told.
TEST(ChildOutput, TheBudgetCountsWhatTheLogGets)
{
    struct row
    {
        const char* what;
        int line_bytes;
        int lines;
        std::size_t budget;
    } rows[] = {
        {"short lines", 40, 400, 4096},
        {"lines longer than the budget", 100000, 40, 4096},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        caught_standard_error caught;
        int ends[2];
        ASSERT_TRUE(zev::open_child_output(ends));
        zev::log_child_output(ends[0], "stand-in child", r.budget);
        for (int i = 0; i < r.lines; ++i)
            write_all(ends[1], QByteArray(r.line_bytes, 'a' + i % 26) + '\n');
        ::close(ends[1]);
        const QByteArray text = caught.wait_for("its further output is left out of the log.");
        const QList<QByteArray> lines = text.split('\n');
        int told = 0;
        // The closing notice carries the same prefix, so it is kept out of the count.
        for (const QByteArray& line : lines)
            if (line.startsWith("stand-in child: ") && !line.contains("left out"))
                ++told;
        EXPECT_TRUE(text.contains("stand-in child: its further output is left out of the log."));
        // With a budget of 4096 the log must hold 3072 to 4296 bytes; the extra 200 leave room for
        // the closing notice.
        EXPECT_LE(std::size_t(text.size()), r.budget + 200) << "the log got more than the budget";
        EXPECT_GE(std::size_t(text.size()), r.budget * 3 / 4) << "the budget was spent on what the log never got";
        EXPECT_GE(told, 2);
    }
}
}  // namespace
