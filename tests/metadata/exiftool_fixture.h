// Shared helpers of the metadata tests: a fake ExifTool that answers as a
// command's directive lines say, the real one, and small image files.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zev::test
{
// Long enough never to be reached by a passing test; short waits are set by
// the tests that want a time-out.
constexpr int generous_timeout_ms = 30000;

// Puts the driver's waits, its answer limit, its restart pacing and its stuck state back as they
// were when it was made, however the test ends.
class exiftool_settings_guard
{
public:
    exiftool_settings_guard();
    ~exiftool_settings_guard();
    exiftool_settings_guard(const exiftool_settings_guard&) = delete;
    exiftool_settings_guard& operator=(const exiftool_settings_guard&) = delete;

private:
    int command_timeout;
    int timeout_while_stuck;
    bool stuck;
    qint64 answer_limit;
    int restart_pause;
    int restart_limit;
};

// The fake: one argument per line in, "-Arg=<line>" per line out, then the
// end marker. Directive lines: "@hold:<fifo>" answers once the fifo is
// written (and adds "-Early=1" when the next command was already sent),
// "@crash:<fifo>" exits with 3 once the fifo is written, "@split:<fifo>"
// sends the marker in two pieces around the fifo, "@grab:<MiB>" takes that
// much memory and keeps it while it lives, "@cr" ends the marker with
// CR LF, "@trail:<text>" sends text after the marker, "@say:<text>" sends
// text ("\n" and "%ID%" expanded), "@flood:<KiB>" prints that many KiB
// without an end marker (0: without end); an argument holding "hang-forever"
// (a file name, say) makes it hang; one holding "wait-for-release" answers
// once the fifo named by VELTRIM_FAKE_EXIFTOOL_RELEASE is written. With
// VELTRIM_FAKE_EXIFTOOL_PID it appends its process id to that file as it
// starts, with VELTRIM_FAKE_EXIFTOOL_STARTS the time of its start (seconds).
// VELTRIM_FAKE_EXIFTOOL_CHATTER="<count>:<file>" makes it print that many
// stray marker lines as it starts, one write each, and then create the file;
// VELTRIM_FAKE_EXIFTOOL_FLOOD_AT_START makes it print lines for ever as it
// starts. Every line it reads goes to the log file.
class fake_exiftool_test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString log() const;
    // A named pipe in the test's folder, and its release.
    QString make_fifo(const QString& name) const;
    static void release(const QString& fifo);
    // A file in the test's folder for the fake to be asked about; its path.
    QString write_photo() const;

    QTemporaryDir folder;
    QString log_path;

private:
    exiftool_settings_guard settings;
};

// Runs against the installed exiftool, one process for the whole suite;
// skipped when it is absent.
class real_exiftool_test : public ::testing::Test
{
protected:
    void SetUp() override;

    // An 8x8 image of the format ("JPG", "PNG") written by Qt.
    QString make_image(const QString& name, const char* format) const;
    // The tags of the file as a separate "exiftool -j" run sees them.
    static QJsonObject read_with_separate_exiftool(const QString& file);

    QTemporaryDir folder;

private:
    exiftool_settings_guard settings;
};

// Whether the process is gone (or a zombie waiting for a reaper).
bool process_has_ended(const QByteArray& pid);

// Collects the warnings and critical messages logged from any thread while it lives.
class warning_capture
{
public:
    warning_capture();
    ~warning_capture();
    QStringList messages() const;

private:
    QtMessageHandler previous;
};

// The fake's script, written once per test process.
QString fake_exiftool_program();

// Switches the driver to another program, stopping the running one.
void use_exiftool_program(const QString& program);
}  // namespace zev::test
