// The tag commands: one ExifTool command each, waited for on the caller's thread.
#include "toolkit/metadata/exiftool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/metadata/exiftool_arguments.h"
#include "toolkit/metadata/exiftool_output.h"
#include "toolkit/metadata/png_stand_in.h"
#include "toolkit/metadata/png_text_guard.h"

namespace zev
{
namespace
{
// Set when a command ran out of time, cleared by the next answer.
std::atomic<bool> stuck{false};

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
    if (!response->wait(timeout))
    {
        // A command that hangs would hold up every later one: ExifTool is replaced.
        if (response->error_code() == exif_error::timeout)
        {
            qWarning("%s: ExifTool did not answer within %d ms; going on without its answer.",
                     "std::optional<QByteArray> zev::run(const QByteArray&)", timeout);
            stuck = true;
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

// ExifTool's new file (new_file must not exist) of the bytes with the tags;
// the log names it as the file written for (a stand-in's file names the
// picture's).
bool tag_into_new_file(const char* signature, const QByteArray& png, const QString& new_file, const exif_tag_map& tags,
                       const QString& written_for)
{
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
            qWarning("%s: Refusing a tag of '%s': %s.", signature, qUtf8Printable(written_for),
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
        qWarning("%s: ExifTool did not write '%s': '%s'.", signature, qUtf8Printable(written_for),
                 qUtf8Printable(output.trimmed()));
        return false;
    }
    return true;
}

enum class splice_result
{
    written,
    failed,
    // ExifTool's file of the stand-in cannot take the image data back: the
    // picture goes through ExifTool whole.
    not_spliced,
};

// A new file (which must not exist) of the pieces, one after the other; on
// failure nothing of it is left.
bool write_new_file(const char* signature, const QString& path,
                    std::initializer_list<std::pair<const char*, qint64>> pieces)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        qWarning("%s: cannot create '%s': %s", signature, qUtf8Printable(path), std::strerror(errno));
        return false;
    }
    bool written = true;
    for (const auto& [data, length] : pieces)
        written = written && write_all(descriptor, data, std::size_t(length));
    int error = written ? 0 : errno;
    if (::close(descriptor) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written)
    {
        qWarning("%s: cannot write '%s': %s", signature, qUtf8Printable(path), std::strerror(error));
        ::unlink(name.constData());
    }
    return written;
}

// ExifTool writes the tags into the picture's stand-in, and the picture's
// image data takes the stand-in's place in what it wrote on the way into
// new_file: ExifTool reads and writes a few KiB instead of the whole picture.
splice_result write_spliced(const char* signature, const QByteArray& png, const png_stand_in& stand_in,
                            const QString& new_file, const exif_tag_map& tags)
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return splice_result::not_spliced;
    const QString tagged_path = folder.filePath(QStringLiteral("tagged.png"));
    if (!tag_into_new_file(signature, stand_in.bytes, tagged_path, tags, new_file))
        return splice_result::failed;
    QFile tagged_file(tagged_path);
    const QByteArray tagged = tagged_file.open(QIODevice::ReadOnly) ? tagged_file.readAll() : QByteArray();
    const std::optional<png_data_place> place = find_stand_in_data(tagged);
    if (!place)
    {
        qInfo("%s: ExifTool's file has no place for the image data of '%s'; it tags the whole picture.", signature,
              qUtf8Printable(new_file));
        return splice_result::not_spliced;
    }
    const qint64 after = place->offset + place->length;
    const bool written = write_new_file(signature, new_file,
                                        {{tagged.constData(), place->offset},
                                         {png.constData() + stand_in.data_offset, stand_in.data_length},
                                         {tagged.constData() + after, tagged.size() - after}});
    return written ? splice_result::written : splice_result::failed;
}
}  // namespace

bool exiftool::write_tagged_png(const QByteArray& png, const QString& new_file, const exif_tag_map& tags,
                                tagged_png_road road, tagged_png_road* taken)
{
    const char* signature = "static bool zev::exiftool::write_tagged_png(const QByteArray&, const QString&, const "
                            "exif_tag_map&, tagged_png_road, tagged_png_road*)";
    exiftool_arguments name_check;
    if (!name_check.add_file(new_file))
    {
        log_refused_file(signature, new_file, name_check);
        return false;
    }
    exiftool_worker_init();
    if (taken != nullptr)
        *taken = tagged_png_road::stand_in;
    if (road == tagged_png_road::stand_in)
    {
        if (const std::optional<png_stand_in> stand_in = make_png_stand_in(png))
        {
            const splice_result spliced = write_spliced(signature, png, *stand_in, new_file, tags);
            if (spliced != splice_result::not_spliced)
                return spliced == splice_result::written;
        }
    }
    if (taken != nullptr)
        *taken = tagged_png_road::whole_picture;
    return tag_into_new_file(signature, png, new_file, tags, new_file);
}
}  // namespace zev
