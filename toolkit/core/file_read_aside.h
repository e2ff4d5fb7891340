// A user's file read by a small child process, for readers that walk a file
// in this process (its chunks, its text): a read that stalls in the kernel (a
// share that stopped answering) then holds that child, never a thread of this
// process, whose end such a thread would hold up for as long as the share
// keeps it. The child serves byte ranges on request; one not answered within
// the patience fails the read, and the child is left to end on its own (a
// child stuck in its read is reparented when this process ends). A child
// whose every answer came is kept for the next file reads (a few), so
// that a step between photos, which reads several, starts no program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace zev
{
class file_read_aside : public QIODevice
{
public:
    explicit file_read_aside(const QString& path,
                             std::chrono::milliseconds patience = std::chrono::milliseconds(120000));
    ~file_read_aside() override;

    // Read only; false when the child could not be started or the file not
    // opened (errorString() says why).
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_size; }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 most) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Hands the file to a child (a kept one, else a fresh one) and reads the
    // size it tells (-1: not opened); false when none answered.
    bool attach_child(int64_t& size);
    // Whether the child ended or is stopped: it fails the call, not the file.
    bool child_failed_itself() const;
    void end_child();
    // Keeps the child for the next read when it answered everything; else ends it.
    void release_child();

    QByteArray native_path;
    std::chrono::milliseconds patience;
    pid_t child = -1;
    int channel = -1;  // ranges asked for, and their bytes
    qint64 file_size = 0;
    qint64 offset = 0;
    bool broken = false;
};
}  // namespace zev
