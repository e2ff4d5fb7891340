#include "tests/metadata/exiftool_fixture.h"

#include <mutex>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/types.h>

#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
// Arguments pile up until "-execute<n>", which answers them together: "a", "" and "-execute7" give
// "-Arg=a" and "{ready7}", the empty line being dropped. Input is read with sysread into $pending,
// because more_input_waiting() can see just that buffer and the descriptor; a buffered read would
// hide bytes from it. Output collects in $out and goes out with the marker, so a crash directive
// loses what came before it in the same command. Autoflush makes a partial marker reach the driver
// before the script blocks.
const char fake_script[] = R"perl(#!/usr/bin/perl
use strict;
use warnings;
use IO::Select;
use Time::HiRes;
$| = 1;
binmode STDOUT;
my $log;
if (my $path = $ENV{VELTRIM_FAKE_EXIFTOOL_LOG}) {
    open($log, '>>', $path) or die "log: $!";
    binmode $log;
    $log->autoflush(1);
    print $log "start @ARGV\n";
}
if (my $path = $ENV{VELTRIM_FAKE_EXIFTOOL_PID}) {
    open(my $pid, '>>', $path) or die "pid: $!";
    print $pid "$$\n";
    close $pid;
}
if (my $path = $ENV{VELTRIM_FAKE_EXIFTOOL_STARTS}) {
    open(my $starts, '>>', $path) or die "starts: $!";
    printf $starts "%.6f\n", Time::HiRes::time();
    close $starts;
}
print "preamble\n" if $ENV{VELTRIM_FAKE_EXIFTOOL_PREAMBLE};
if (my $chatter = $ENV{VELTRIM_FAKE_EXIFTOOL_CHATTER}) {
    # Stray marker lines before any command, each in a write of its own or
    # all in one.
    my ($count, $done) = split(/:/, $chatter, 2);
    if ($ENV{VELTRIM_FAKE_EXIFTOOL_CHATTER_AT_ONCE}) { print "{ready}\n" x $count; }
    else { for (my $n = 0; $n < $count; ++$n) { print "{ready}\n"; Time::HiRes::sleep(0.002); } }
    if ($done) { open(my $file, '>', $done) or die "done: $!"; close $file; }
}
if ($ENV{VELTRIM_FAKE_EXIFTOOL_FLOOD_AT_START}) {
    my $line = ('x' x 1023) . "\n";
    print $line while 1;
}
my $pending = '';
my @kept;
sub next_line {
    while (index($pending, "\n") < 0) {
        my $count = sysread(STDIN, $pending, 65536, length $pending);
        return undef unless $count;
    }
    my $line = substr($pending, 0, index($pending, "\n") + 1, '');
    print $log $line if $log;
    chomp $line;
    return $line;
}
sub wait_for {
    open(my $fifo, '<', $_[0]) or die "fifo: $!";
    my $ignored = <$fifo>;
    close $fifo;
}
sub more_input_waiting {
    return 1 if length $pending;
    return IO::Select->new(\*STDIN)->can_read(0.2) ? 1 : 0;
}
sub answer {
    my ($id, @args) = @_;
    my ($out, $end, $after) = ('', "\n", '');
    for my $arg (@args) {
        if ($arg =~ /^\@hold:(.*)$/) { wait_for($1); $out .= "-Early=1\n" if more_input_waiting(); }
        elsif ($arg =~ /^\@crash:(.*)$/) { wait_for($1) if length $1; exit 3; }
        elsif ($arg eq '@cr') { $end = "\r\n"; }
        elsif ($arg =~ /^\@trail:(.*)$/) { $after = $1; }
        elsif ($arg =~ /^\@say:(.*)$/) { my $text = $1; $text =~ s/%ID%/$id/g; $text =~ s/\\n/\n/g; $out .= $text; }
        elsif ($arg =~ /hang-forever/) { sleep 1 while 1; }
        elsif ($arg =~ /wait-for-release/) { wait_for($ENV{VELTRIM_FAKE_EXIFTOOL_RELEASE}); $out .= "-Arg=$arg\n"; }
        elsif ($arg =~ /^\@flood:(\d+)$/) {
            # Output without end: lines of 1 KiB, up to the count given in
            # KiB (0: for ever), then nothing more.
            my $line = ('x' x 1023) . "\n";
            for (my $n = 0; $1 == 0 || $n < $1; ++$n) { print $line; }
            sleep 1 while 1;
        }
        elsif ($arg =~ /^\@grab:(\d+)$/) {
            # Takes that many MiB, kept while the process lives.
            my $taken = 'x' x ($1 * 1048576);
            push @kept, \$taken;
        }
        elsif ($arg =~ /^\@split:(.*)$/) {
            print $out, "{rea";
            wait_for($1);
            print "dy$id}$end", $after;
            return;
        }
        elsif (length $arg) { $out .= "-Arg=$arg\n"; }
    }
    print $out, "{ready$id}$end", $after;
}
my @args;
while (defined(my $line = next_line())) {
    if ($line eq '-stay_open') {
        my $flag = next_line();
        exit 0 if !defined $flag || $flag =~ /^(0|false)$/i;
        next;
    }
    if ($line =~ /^-execute(\d*)$/) {
        answer($1, @args);
        @args = ();
        next;
    }
    push @args, $line;
}
# Like ExifTool in stay-open mode, keep waiting past the end of input.
sleep 1 while 1;
)perl";

// Qt's message handler is a plain function without a context pointer, so the list lives at file
// scope, and the lock is needed because any thread may log. Captures share this list: starting a
// second one empties the first's.
std::mutex captured_mutex;
QStringList captured;

void capture_warning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    std::lock_guard<std::mutex> lock(captured_mutex);
    captured.append(message);
}
}  // namespace

// As a fixture member this is built before SetUp runs, so it records the values from before the
// fixture sets its own time-out.
exiftool_settings_guard::exiftool_settings_guard()
    : command_timeout(exiftool::command_timeout()),
      timeout_while_stuck(exiftool::timeout_while_stuck()),
      stuck(exiftool::is_stuck()),
      answer_limit(exiftool::answer_limit()),
      restart_pause(exiftool::restart_pause()),
      restart_limit(exiftool::restart_limit())
{
}

exiftool_settings_guard::~exiftool_settings_guard()
{
    exiftool::set_command_timeout(command_timeout);
    exiftool::set_timeout_while_stuck(timeout_while_stuck);
    exiftool::set_stuck(stuck);
    exiftool::set_answer_limit(answer_limit);
    exiftool::set_restart_pause(restart_pause);
    exiftool::set_restart_limit(restart_limit);
}

bool process_has_ended(const QByteArray& pid)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold spaces or ")", so the search runs from the
    // end. In "42 (perl) Z 1" the last ")" is at 8 and the state letter at 10.
    const int state = text.lastIndexOf(')') + 2;
    return state < text.size() && (text[state] == 'Z' || text[state] == 'X');
}

warning_capture::warning_capture()
{
    {
        std::lock_guard<std::mutex> lock(captured_mutex);
        captured.clear();
    }
    // Installed after the list is emptied, so that messages from an earlier capture are not
    // reported again.
    previous = qInstallMessageHandler(capture_warning);
}

warning_capture::~warning_capture()
{
    qInstallMessageHandler(previous);
}

QStringList warning_capture::messages() const
{
    std::lock_guard<std::mutex> lock(captured_mutex);
    return captured;
}

QString fake_exiftool_program()
{
    static QTemporaryDir folder;
    // Runs once per process, so a failed write leaves an empty path for good; SetUp checks for
    // that.
    static const QString path = [] {
        const QString file_path = folder.filePath(QStringLiteral("exiftool"));
        QFile file(file_path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(fake_script);
        // Closed before use, since Linux refuses to execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file_path;
    }();
    return path;
}

void use_exiftool_program(const QString& program)
{
    // The old process goes first, or it could answer the next command in place of the new program.
    exiftool::shutdown(false);
    exiftool::set_program(program);
}

void fake_exiftool_test::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(fake_exiftool_program().isEmpty());
    log_path = folder.filePath(QStringLiteral("fake.log"));
    // Must be in place before the next process starts. The script appends to the log, so it covers
    // restarts within a test.
    qputenv("VELTRIM_FAKE_EXIFTOOL_LOG", QFile::encodeName(log_path));
    use_exiftool_program(fake_exiftool_program());
    exiftool::set_command_timeout(generous_timeout_ms);
}

void fake_exiftool_test::TearDown()
{
    // Stops the process while the test's folder still exists; the variables are then cleared so
    // that later processes do not inherit them.
    exiftool::shutdown(false);
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_LOG");
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_PREAMBLE");
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_PID");
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_RELEASE");
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_STARTS");
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_CHATTER");
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_CHATTER_AT_ONCE");
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_FLOOD_AT_START");
}

QString fake_exiftool_test::log() const
{
    QFile file(log_path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QString fake_exiftool_test::write_photo() const
{
    const QString path = folder.filePath("photo.jpg");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a photo");
    return path;
}

QString fake_exiftool_test::make_fifo(const QString& name) const
{
    const QString path = folder.filePath(name);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The name
    // must be new in the folder, as mkfifo fails on an existing path.
    EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

void fake_exiftool_test::release(const QString& fifo)
{
    // Opening blocks until the fake opens its end.
    QFile file(fifo);
    // A command naming this fifo must already be on its way to the fake, or the open never
    // returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("go\n");
}

void real_exiftool_test::SetUp()
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (real.isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    ASSERT_TRUE(folder.isValid());
    // Switching stops the running process, so it is done just when the program differs; otherwise
    // the tests go on sharing one.
    if (exiftool::program() != real)
        use_exiftool_program(real);
    exiftool::set_command_timeout(generous_timeout_ms);
}

QString real_exiftool_test::make_image(const QString& name, const char* format) const
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path, format)) << name.toStdString();
    return path;
}

QJsonObject real_exiftool_test::read_with_separate_exiftool(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {"-j", "-charset", "filename=utf8", file});
    process.waitForFinished(generous_timeout_ms);
    // The -j output is an array with one object per file. If the run fails or prints no valid
    // JSON, the result is an empty object.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
}
}  // namespace zev::test
