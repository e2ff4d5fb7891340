// The tag commands: one ExifTool command each, waited for on the caller's thread.
#include "toolkit/metadata/exiftool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <QFile>
#include <QTemporaryDir>
#include <QtDebug>

#include <sys/mman.h>
#include <unistd.h>

#include "toolkit/core/regular_file.h"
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
// into the file.
std::optional<QByteArray> run(const QByteArray& command, command_kind kind = command_kind::read)
{
    const std::shared_ptr<exif_response> response = exiftool::start_task(command);
    const int timeout = stuck && kind == command_kind::read
                            ? std::min(exiftool::command_timeout(), exiftool::timeout_while_stuck())
                            : exiftool::command_timeout();
    if (!response->wait(timeout, stop_waiting))
    {
        // A command that hangs would hold up every later one: ExifTool is replaced.
        if (response->error_code() == exif_error::timeout)
        {
            if (stop_waiting != nullptr && stop_waiting->load())
                qWarning("%s: The answer of ExifTool was given up on by its caller; going on without it.",
                         "std::optional<QByteArray> zev::run(const QByteArray&)");
            else
            {
                qWarning("%s: ExifTool did not answer within %d ms; going on without its answer.",
                         "std::optional<QByteArray> zev::run(const QByteArray&)", timeout);
                stuck = true;
            }
            exiftool::abandon(response);
        }
        return std::nullopt;
    }
    stuck = false;
    return response->data();
}

exif_tag_map run_read(const QByteArray& command)
{
    const std::optional<QByteArray> answer = run(command);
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
    exif_tag_map tags = run_read(arguments.command());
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
    exif_tag_map read = run_read(arguments.command());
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

    const std::optional<QByteArray> answer = run(arguments.command(), command_kind::write);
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

private:
    int descriptor;
};

}  // namespace

bool exiftool::write_tagged_png(const QByteArray& png, const QString& new_file, const exif_tag_map& tags)
{
    const char* signature =
        "static bool zev::exiftool::write_tagged_png(const QByteArray&, const QString&, const exif_tag_map&)";
    const memory_file source(png);
    if (source.path().isEmpty())
    {
        qWarning("%s: cannot hold the file in memory: %s", signature, std::strerror(errno));
        return false;
    }
    // ExifTool goes by the source's name to tell what it writes: a link
    // named as a PNG leads it to the bytes.
    const QTemporaryDir link_folder;
    const QString source_link = link_folder.filePath(QStringLiteral("bytes.png"));
    if (!link_folder.isValid() || !QFile::link(source.path(), source_link))
    {
        qWarning("%s: cannot name the bytes for ExifTool in '%s'.", signature, qUtf8Printable(link_folder.path()));
        return false;
    }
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
    if (!arguments.add_file(source_link))
        return false;
    const std::optional<QByteArray> answer = run(arguments.command(), command_kind::write);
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
}  // namespace zev
