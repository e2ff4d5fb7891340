#include "toolkit/core/replace_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <climits>
#include <unistd.h>

#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/write_steps.h"

namespace zev
{
namespace
{
// The file a chain of symbolic links ends at (the path itself when it is no
// link or does not exist); a chain longer than the system's limit is left as
// it is, and the rename then replaces the link. *found is what the last
// look found of the path returned.
std::string final_target(std::string path, path_status* found = nullptr)
{
    path_status ignored;
    path_status& look = found != nullptr ? *found : ignored;
    for (int depth = 0; depth < 40; ++depth)
    {
        // Looked at by the child kept for looks: a folder that stalls (or
        // one where a making is stuck, which holds the folder) holds it.
        look = look_aside(QByteArray::fromStdString(path));
        if (!look.is_link)
            return path;
        const std::string link = link_target_aside(QByteArray::fromStdString(path)).toStdString();
        if (link.empty())
            return path;
        look = path_status();
        if (link.front() == '/')
            path = link;
        else
        {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    return path;
}

std::atomic<unsigned> temporaries_made{0};

// Makes a new file beside path with make (which returns 0 or the errno)
// under a name no other file has; its name in temporary_path. The name,
// ".veltrim-<writer>-<count>.tmp" with the writer as writer_identity::text()
// gives it, tells which process of which machine and PID namespace made it,
// and does not grow with the target's, which may be as long as a name can be;
// so a tool that puts a suffix of its own after it (the tag writer's
// "_exiftool_tmp") stays within the system's limit too. ending replaces ".tmp"
// and lead comes before "veltrim" when given. The file is made by a child
// kept for that (a drive that stalls holds it, not this thread).
template <typename Make>
int make_temporary_beside(const std::string& path, std::string& temporary_path, const std::string& ending,
                          const std::string& lead, Make make)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary_path = folder + "." + lead + "veltrim-" + this_writer().text() + "-" +
                         std::to_string(temporaries_made++) + (ending.empty() ? std::string(".tmp") : ending);
        const int error = make(QByteArray::fromStdString(temporary_path));
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// The same, closed: its path, or empty (errno set) when none could be made.
QString make_closed_temporary_beside(const std::string& path, const std::string& ending = {},
                                     const std::string& lead = {})
{
    std::string temporary_path;
    const int error = make_temporary_beside(path, temporary_path, ending, lead, make_file_aside);
    if (error != 0)
    {
        errno = error;
        return QString();
    }
    return QFile::decodeName(QByteArray::fromStdString(temporary_path));
}
}  // namespace

QString create_temporary_beside(const QString& path)
{
    return make_closed_temporary_beside(QFile::encodeName(path).toStdString());
}

namespace
{
thread_local write_failure last_failure;
}  // namespace

write_failure take_last_write_failure()
{
    return std::exchange(last_failure, {});
}

bool write_file_replacing(const std::string& path, const void* data, std::size_t size, write_failure* failure)
{
    write_failure ignored;
    write_failure& why = failure != nullptr ? *failure : ignored;
    why = {};
    // Kept for the caller when the write fails.
    const zev::scope_exit remember([&why] {
        if (why.error != 0)
            last_failure = why;
    });
    if (path.empty() || (data == nullptr && size > 0))
    {
        why = {true, EINVAL};
        return false;
    }
    path_status replaced;
    const std::string target = final_target(path, &replaced);
    if (!replaced.answered)
    {
        why = {true, ETIMEDOUT};
        return false;
    }
    // From the making of the temporary to its rename, every step is made by
    // one kept child that holds the file: a drive that stalls holds it, and
    // a write not finished is removed when this ends.
    replacing_write_aside write;
    std::string temporary_path;
    const int made = make_temporary_beside(target, temporary_path, {}, {},
                                           [&write](const QByteArray& temporary) { return write.make(temporary); });
    if (made != 0)
    {
        why = {true, made};
        return false;
    }
    const auto step = [&why](int error) {
        if (error != 0 && why.error == 0)
            why.error = error;
        return error == 0;
    };
    // The replaced file's permission bits, set before any byte is written;
    // a new file keeps those it was made with.
    bool ok = true;
    if (replaced.exists && S_ISREG(replaced.mode))
        ok = step(write.set_mode(replaced.mode & 07777));
    ok = ok && step(write.append(data, size));
    return ok && step(write.finish(QByteArray::fromStdString(target)));
}

bool write_file_replacing(const QString& path, const void* data, std::size_t size, write_failure* failure)
{
    return write_file_replacing(QFile::encodeName(path).toStdString(), data, size, failure);
}

bool write_file_replacing(const QString& path, const QByteArray& bytes, write_failure* failure)
{
    return write_file_replacing(path, bytes.constData(), static_cast<std::size_t>(bytes.size()), failure);
}

QString create_temporary_like(const QString& path)
{
    // The extension only, and only a short one made of letters and digits:
    // it never makes the name long, and never holds a separator.
    const QString suffix = QFileInfo(path).suffix();
    std::string ending;
    if (!suffix.isEmpty() && suffix.size() <= 8 &&
        std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
        ending = ".tmp." + suffix.toStdString();
    // The first characters of the name tell whose temporary it is.
    QString lead = QFileInfo(path).completeBaseName().left(24);
    if (!lead.isEmpty() && QChar(lead.back()).isHighSurrogate())
        lead.chop(1);
    return make_closed_temporary_beside(final_target(QFile::encodeName(path).toStdString()), ending,
                                        lead.isEmpty() ? std::string() : (lead + '.').toStdString());
}

bool is_temporary_name(const std::string& name, temporary_name* found)
{
    // As create_temporary_beside and create_temporary_like name them: a
    // dot, the lead (a name's first characters and a dot) when there is
    // one, "veltrim-<writer>-<count>", ".tmp" or ".tmp.<extension>"; and the
    // tag tool's own suffix after that. Earlier versions named the process
    // alone.
    static const std::string ending = R"(-[0-9]+\.tmp(?:\.[A-Za-z0-9]{1,8})?(?:_exiftool_tmp|_original)?$)";
    static const std::regex current(R"(^\.(?:.*\.)?veltrim-([0-9a-f]{8})-([0-9]{1,19})-([0-9]{1,9})-([0-9]{1,19}))" +
                                    ending);
    static const std::regex legacy(R"(^\.(?:.*\.)?veltrim-([0-9]{1,9}))" + ending);
    std::smatch matched;
    temporary_name result;
    if (std::regex_match(name, matched, current))
    {
        result.writer.host = matched[1].str();
        result.writer.pid_namespace = std::stoull(matched[2].str());
        result.writer.process = std::stol(matched[3].str());
        result.writer.started = std::stoull(matched[4].str());
    }
    else if (std::regex_match(name, matched, legacy))
    {
        result.legacy = true;
        result.writer.process = std::stol(matched[1].str());
    }
    else
        return false;
    if (found != nullptr)
        *found = result;
    return true;
}

bool remove_file_aside(const QString& path)
{
    return remove_aside(QFile::encodeName(path)) == 0;
}

void remove_temporary_and_tag_leftovers(const QString& temporary)
{
    remove_file_aside(temporary);
    remove_file_aside(temporary + QStringLiteral("_original"));
    remove_file_aside(temporary + QStringLiteral("_exiftool_tmp"));
}

bool replace_with(const QString& temporary, const QString& path)
{
    path_status replaced;
    const std::string target = final_target(QFile::encodeName(path).toStdString(), &replaced);
    if (!replaced.answered)
        return false;
    // Its mode, flush and rename are made by a kept child: a drive that
    // stalls holds it.
    return replace_aside(QFile::encodeName(temporary), QByteArray::fromStdString(target),
                         replaced.exists && S_ISREG(replaced.mode) ? int(replaced.mode & 07777) : -1) == 0;
}

int replace_with_if_as_seen(const QString& temporary, const QString& path, const replaced_file_seen& seen)
{
    path_status replaced;
    const std::string target = final_target(QFile::encodeName(path).toStdString(), &replaced);
    if (!replaced.answered)
        return ETIMEDOUT;
    const QByteArray expected =
        seen.absent ? QByteArray("-") : QByteArray::number(qint64(seen.size)) + ':' + QByteArray::number(qint64(seen.modified_ms));
    return replace_aside_checked(QFile::encodeName(temporary), QByteArray::fromStdString(target),
                                 replaced.exists && S_ISREG(replaced.mode) ? int(replaced.mode & 07777) : -1,
                                 expected);
}
}  // namespace zev
