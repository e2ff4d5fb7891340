// The tag commands: one ExifTool command each, waited for on the caller's thread.
#include "toolkit/metadata/exiftool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include <mutex>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/core/path_aside.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/metadata/exiftool_arguments.h"
#include "toolkit/metadata/exiftool_output.h"
#include "toolkit/metadata/png_text_guard.h"

namespace zev
{
namespace
{
// Set when a command ran out of time, cleared by the next answer.
std::atomic<bool> stuck{false};

// The flag that ends this thread's waits (exiftool_stop_when).
thread_local const std::atomic<bool>* stop_waiting = nullptr;

// Whether a command writes into a file or only reads it.
enum class command_kind
{
    read,
    write,
};

// The command's answer; nothing when it failed or ran out of time. While
// ExifTool is stuck, reads wait only briefly; a write always waits the whole
// time-out, since ending ExifTool in the middle of one would cut off its copy
// into the file. A write of a new file (new_file) begun once the program
// closes is the exception: its drive is given up as the close gives up a
// write's step (path_aside.h), and what is cut off is a file nobody had.
std::optional<QByteArray> run(const QByteArray& command, command_kind kind = command_kind::read,
                              const QString& new_file = QString(), uint64_t file_bytes = 0,
                              std::optional<exif_error>* failure = nullptr)
{
    const auto started = std::chrono::steady_clock::now();
    const std::shared_ptr<exif_response> response =
        exiftool::start_task(command, {file_bytes, kind == command_kind::write});
    const int timeout = stuck && kind == command_kind::read
                            ? std::min(exiftool::command_timeout(), exiftool::timeout_while_stuck())
                            : exiftool::command_timeout();
    bool closing_gave_up = false;
    std::function<bool()> gives_up;
    if (!new_file.isEmpty())
        gives_up = [path = QFile::encodeName(new_file), started, &closing_gave_up] {
            closing_gave_up = closing_gives_up_write(path, started);
            return closing_gave_up;
        };
    if (!response->wait(timeout, stop_waiting, gives_up))
    {
        // A command that hangs would hold up every later one: ExifTool is replaced.
        if (response->error_code() == exif_error::timeout)
        {
            if (closing_gave_up)
                qWarning("%s: the write of '%s' is given up: the program closes and its drive does not answer.",
                         "std::optional<QByteArray> zev::run(const QByteArray&)", qUtf8Printable(new_file));
            else if (stop_waiting != nullptr && stop_waiting->load())
                qWarning("%s: The answer of ExifTool was given up on by its caller; going on without it.",
                         "std::optional<QByteArray> zev::run(const QByteArray&)");
            else
            {
                qWarning("%s: %s; going on without its answer.",
                         "std::optional<QByteArray> zev::run(const QByteArray&)",
                         qUtf8Printable(zev::did_not_answer_within(QStringLiteral("ExifTool"),
                                                                   std::chrono::milliseconds(timeout))));
                stuck = true;
            }
            exiftool::abandon(response);
        }
        if (failure != nullptr)
            *failure = response->error_code();
        return std::nullopt;
    }
    stuck = false;
    return response->data();
}

exif_tag_map run_read(const QByteArray& command, uint64_t file_bytes, std::optional<exif_error>* failure = nullptr)
{
    const std::optional<QByteArray> answer = run(command, command_kind::read, QString(), file_bytes, failure);
    return answer ? parse_exiftool_tag_lines(*answer) : exif_tag_map();
}

// ExifTool would wait for ever on a FIFO, and holds up every later command meanwhile.
bool refuse_irregular(const char* signature, const QString& file)
{
    if (is_regular_file(file))
        return false;
    qWarning("%s: Refusing '%s': missing or not a regular file.", signature, file.toUtf8().constData());
    return true;
}

// The bytes of the file, which bound what ExifTool may take for it: looked
// at by the child kept for looks (a drive that stalls holds that child, not
// this thread); 0 when it is not there or did not answer.
uint64_t file_bytes(const QString& file)
{
    const path_status status = look_aside(QFile::encodeName(file));
    return status.answered && status.exists ? uint64_t(std::max<int64_t>(status.size, 0)) : 0;
}

void log_refused_file(const char* signature, const QString& file, const exiftool_arguments& arguments)
{
    qWarning("%s: Refusing '%s': %s.", signature, file.toUtf8().constData(),
             arguments.last_refusal().toUtf8().constData());
}
}  // namespace

exiftool_stop_when::exiftool_stop_when(const std::atomic<bool>* stop) : before(stop_waiting)
{
    stop_waiting = stop;
}

exiftool_stop_when::~exiftool_stop_when()
{
    stop_waiting = before;
}

bool exiftool::is_stuck()
{
    return stuck;
}

void exiftool::set_stuck(bool is_stuck)
{
    stuck = is_stuck;
}

exif_tag_map exiftool::read_tags(const QString& file, bool group_names, bool debug_print)
{
    std::optional<exif_error> failure;
    return read_tags(file, group_names, debug_print, failure);
}

exif_tag_map exiftool::read_tags(const QString& file, bool group_names, bool debug_print,
                                 std::optional<exif_error>& failure)
{
    failure.reset();
    if (refuse_irregular("static exif_tag_map zev::exiftool::read_tags(const QString&, bool, bool)", file))
        return {};
    exiftool_worker_init();
    exiftool_arguments arguments;
    if (group_names)
        arguments.add_option("-G1");
    const png_text_guard source(file);
    if (source.tag_source().isEmpty())
        return {};
    if (!arguments.add_file(source.tag_source()))
    {
        log_refused_file("static exif_tag_map zev::exiftool::read_tags(const QString&, bool, bool)", file, arguments);
        return {};
    }
    exif_tag_map tags = run_read(arguments.command(), file_bytes(source.tag_source()), &failure);
    source.restore_file_tags(tags);
    if (debug_print)
        qDebug() << file << tags;
    return tags;
}

exif_tag_map exiftool::read_selected_tags(const QString& file, const std::vector<QString>& tags)
{
    const char* signature =
        "static exif_tag_map zev::exiftool::read_selected_tags(const QString&, const std::vector<QString>&)";
    if (refuse_irregular(signature, file))
        return {};
    exiftool_worker_init();
    exiftool_arguments arguments;
    for (const QString& tag : tags)
    {
        if (!arguments.add_tag_request(tag))
        {
            qWarning("%s: Refusing the request: %s.", signature, arguments.last_refusal().toUtf8().constData());
            return {};
        }
    }
    const png_text_guard source(file);
    if (source.tag_source().isEmpty())
        return {};
    if (!arguments.add_file(source.tag_source()))
    {
        log_refused_file(signature, file, arguments);
        return {};
    }
    exif_tag_map read = run_read(arguments.command(), file_bytes(source.tag_source()));
    source.restore_file_tags(read);
    return read;
}

bool exiftool::write_tags(const QString& file, const exif_tag_map& tags)
{
    const char* signature = "static bool zev::exiftool::write_tags(const QString&, const exif_tag_map&)";
    exiftool_worker_init();
    exiftool_arguments arguments;
    if (!arguments.add_file(file))
    {
        log_refused_file(signature, file, arguments);
        return false;
    }
    arguments.add_option("-overwrite_original_in_place");
    arguments.add_option("-m");
    bool all_passed = true;
    for (const auto& [name, value] : tags)
    {
        if (!arguments.add_assignment(name, value))
        {
            qWarning("%s: Leaving out a tag of '%s': %s.", signature, file.toUtf8().constData(),
                     arguments.last_refusal().toUtf8().constData());
            all_passed = false;
        }
    }

    const std::optional<QByteArray> answer = run(arguments.command(), command_kind::write, QString(), file_bytes(file));
    if (!answer)
        return false;
    const QString output = exiftool_output_text(*answer);
    if (output.contains(QLatin1String("files weren't updated due to errors")))
    {
        qWarning("%s: Failed to execute command on '%s': '%s'.", signature, file.toUtf8().constData(),
                 output.toUtf8().constData());
        return false;
    }
    return all_passed;
}

namespace
{
// A file in memory holding bytes, named for other processes by its path
// under /proc; closed with the object.
class memory_file
{
public:
    explicit memory_file(const QByteArray& bytes) : descriptor(memfd_create("veltrim-tagged", MFD_CLOEXEC))
    {
        qint64 written = 0;
        while (descriptor >= 0 && written < bytes.size())
        {
            const ssize_t count = ::write(descriptor, bytes.constData() + written, std::size_t(bytes.size() - written));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
            {
                ::close(descriptor);
                descriptor = -1;
                break;
            }
            written += count;
        }
    }
    ~memory_file()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;

    // Empty when the file could not be made.
    QString path() const
    {
        return descriptor < 0 ? QString() : QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(descriptor);
    }
    int fd() const { return descriptor; }

private:
    int descriptor;
};

// Whether the name under /proc leads to the descriptor's own file: not where
// /proc is not mounted, nor where this process's id in it is another's (a
// PID namespace without a /proc of its own), and ExifTool could then not
// read the bytes by that name.
bool proc_name_leads_to(const QString& path, int descriptor)
{
    struct stat by_name;
    struct stat held;
    return ::stat(QFile::encodeName(path).constData(), &by_name) == 0 && ::fstat(descriptor, &held) == 0 &&
           by_name.st_dev == held.st_dev && by_name.st_ino == held.st_ino;
}

// Whether the bytes reach ExifTool from memory: decided at the first write
// (by the check, then by the write itself: a write that fails from memory
// and succeeds from a file drops the road for good). Guarded by road_mutex.
enum class road
{
    undecided,
    reaches,
    fails,
};
std::mutex road_mutex;
road memory_road = road::undecided;
exiftool::memory_road_check road_check;

bool memory_road_usable(const memory_file& source)
{
    exiftool::memory_road_check check;
    {
        const std::lock_guard<std::mutex> lock(road_mutex);
        if (memory_road != road::undecided)
            return memory_road == road::reaches;
        check = road_check ? road_check : proc_name_leads_to;
    }
    const bool reaches = !source.path().isEmpty() && check(source.path(), source.fd());
    const std::lock_guard<std::mutex> lock(road_mutex);
    if (memory_road == road::undecided)
    {
        memory_road = reaches ? road::reaches : road::fails;
        if (!reaches)
            qInfo("exiftool: the bytes of a file in memory cannot be named for ExifTool under /proc here (no /proc, "
                  "or another PID namespace's); tagged files are written from a temporary file beside them.");
    }
    return memory_road == road::reaches;
}

void drop_memory_road()
{
    const std::lock_guard<std::mutex> lock(road_mutex);
    if (memory_road != road::fails)
        qWarning("exiftool: a write from a file in memory failed where one from a file beside it did not; tagged "
                 "files are written from a temporary file from now on.");
    memory_road = road::fails;
}

// ExifTool's new file new_file of the PNG in source (a file it reads by
// name, of source_bytes) with the tags; false, logged, when it was not written.
bool write_new_file(const char* signature, const QString& source, uint64_t source_bytes, const QString& new_file,
                    const exif_tag_map& tags)
{
    exiftool_worker_init();
    // The same options as a write into a file in place, into a new file.
    exiftool_arguments arguments;
    arguments.add_option("-o");
    if (!arguments.add_file(new_file))
    {
        log_refused_file(signature, new_file, arguments);
        return false;
    }
    arguments.add_option("-m");
    for (const auto& [name, value] : tags)
    {
        if (!arguments.add_assignment(name, value))
        {
            qWarning("%s: Refusing a tag of '%s': %s.", signature, qUtf8Printable(new_file),
                     arguments.last_refusal().toUtf8().constData());
            return false;
        }
    }
    if (!arguments.add_file(source))
        return false;
    const std::optional<QByteArray> answer = run(arguments.command(), command_kind::write, new_file, source_bytes);
    if (!answer)
        return false;
    const QString output = exiftool_output_text(*answer);
    if (!output.contains(QLatin1String("1 image files created")))
    {
        qWarning("%s: ExifTool did not write '%s': '%s'.", signature, qUtf8Printable(new_file),
                 qUtf8Printable(output.trimmed()));
        return false;
    }
    return true;
}

// Whether an entry of the tags cannot be passed to ExifTool at all: no road
// would write it, and no road is to blame.
bool tags_refused(const exif_tag_map& tags)
{
    exiftool_arguments arguments;
    for (const auto& [name, value] : tags)
        if (!arguments.add_assignment(name, value))
            return true;
    return false;
}

// The same from a temporary file beside new_file, removed afterwards.
bool write_through_file_beside(const char* signature, const QByteArray& png, const QString& new_file,
                               const exif_tag_map& tags)
{
    // Named as a PNG, as ExifTool goes by the name to tell what it writes.
    const QString bytes_file = create_temporary_like(QFileInfo(new_file).dir().filePath(QStringLiteral("bytes.png")));
    if (bytes_file.isEmpty())
    {
        qWarning("%s: cannot make a file beside '%s': %s", signature, qUtf8Printable(new_file), std::strerror(errno));
        return false;
    }
    write_failure failure;
    bool written = write_file_replacing(bytes_file, png, &failure);
    if (!written)
        qWarning("%s: cannot write the bytes beside '%s': %s", signature, qUtf8Printable(new_file),
                 std::strerror(failure.error));
    else
        written = write_new_file(signature, bytes_file, uint64_t(png.size()), new_file, tags);
    remove_temporary_and_tag_leftovers(bytes_file);
    return written;
}
}  // namespace

void exiftool::set_memory_road_check(memory_road_check check)
{
    const std::lock_guard<std::mutex> lock(road_mutex);
    road_check = std::move(check);
    memory_road = road::undecided;
}

bool exiftool::write_tagged_png(const QByteArray& png, const QString& new_file, const exif_tag_map& tags)
{
    const char* signature =
        "static bool zev::exiftool::write_tagged_png(const QByteArray&, const QString&, const exif_tag_map&)";
    const memory_file source(png);
    if (source.path().isEmpty())
        qWarning("%s: cannot hold the file in memory: %s", signature, std::strerror(errno));
    if (source.path().isEmpty() || !memory_road_usable(source))
        return write_through_file_beside(signature, png, new_file, tags);
    // ExifTool goes by the source's name to tell what it writes: a link
    // named as a PNG leads it to the bytes.
    const QTemporaryDir link_folder;
    const QString source_link = link_folder.filePath(QStringLiteral("bytes.png"));
    if (!link_folder.isValid() || !QFile::link(source.path(), source_link))
    {
        qWarning("%s: cannot name the bytes for ExifTool in '%s'.", signature, qUtf8Printable(link_folder.path()));
        return write_through_file_beside(signature, png, new_file, tags);
    }
    if (write_new_file(signature, source_link, uint64_t(png.size()), new_file, tags))
        return true;
    // Bytes ExifTool cannot write, a file already there or an answer that
    // did not come fail the same from a file; anything else may be the road.
    if (exiftool::is_stuck() || tags_refused(tags))
        return false;
    // Looked at by the child kept for looks: a drive that stalls holds that
    // child, not this thread; one that does not answer fails the write too.
    const path_status there = look_aside(QFile::encodeName(new_file));
    if (!there.answered || there.exists)
        return false;
    if (!write_through_file_beside(signature, png, new_file, tags))
        return false;
    drop_memory_road();
    return true;
}
}  // namespace zev
