#include "src/document/start_files.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QFileInfo>

#include "src/document/document_wait_clock.h"
#include "src/document/file_stamp.h"
#include "src/document/path_look.h"
#include "src/document/photo_path_kind.h"
#include "src/document/side_file.h"
#include "src/document/wait_beside.h"

namespace vel
{
namespace
{
// The look is only nice to have: a file on a drive that does not answer
// within this is waited for as any other, and the window is built meanwhile.
constexpr std::chrono::milliseconds start_look_bound{500};

std::vector<seen_file>& looks_taken()
{
    static std::vector<seen_file> taken;
    return taken;
}

// Whether the look as the process began went unanswered within its bound.
bool& start_look_unanswered_store()
{
    static bool unanswered = false;
    return unanswered;
}

// The photos named alone whose side-file path a look found empty.
QStringList& photos_without_side_file_store()
{
    static QStringList found;
    return found;
}

// The look started as the process began, until its answer is taken.
struct pending_look
{
    job_beside job;
    std::shared_ptr<std::vector<seen_file>> found;
    std::shared_ptr<QStringList> without_side_file;
    std::chrono::steady_clock::time_point started;
};

std::optional<pending_look>& start_look()
{
    static std::optional<pending_look> look;
    return look;
}

// Takes the start's look once: waited for (quietly, no event loop runs yet
// when the first question comes) for what is left of its bound, counted from
// its start. The program's start goes on beside it until then (the
// application object is made meanwhile).
void take_start_look()
{
    std::optional<pending_look>& look = start_look();
    if (!look)
        return;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - look->started);
    if (look->job.wait_quietly(std::max(std::chrono::milliseconds(0), start_look_bound - waited)))
    {
        looks_taken() = *look->found;
        photos_without_side_file_store() = *look->without_side_file;
    }
    else
        start_look_unanswered_store() = true;
    look.reset();
}

std::vector<seen_file>& looks()
{
    take_start_look();
    return looks_taken();
}

bool& start_look_unanswered()
{
    take_start_look();
    return start_look_unanswered_store();
}

QStringList& photos_without_side_file()
{
    take_start_look();
    return photos_without_side_file_store();
}

// True when a look at the photo's side-file path answered and found nothing
// there.
bool side_file_path_empty(const QString& photo)
{
    const path_look seen = look_at_path_here(brush_side_file(photo));
    return seen.answered && !seen.exists && !seen.is_link;
}
}  // namespace

void look_at_command_line_files(int argc, char** argv)
{
    // Made whole here: the working folder is the one the program began in.
    QStringList paths;
    for (int index = 1; index < argc && index < 3; ++index)
        paths << QFileInfo(QString::fromLocal8Bit(argv[index])).absoluteFilePath();
    // A look of an earlier call not taken yet is left to end on its own.
    start_look().reset();
    looks_taken().clear();
    photos_without_side_file_store().clear();
    start_look_unanswered_store() = false;
    // Owned by the job: a look given up still writes here when it ends.
    const auto found = std::make_shared<std::vector<seen_file>>();
    const auto without_side_file = std::make_shared<QStringList>();
    // Through the child kept for looks: a drive that stalls holds that
    // child, never a thread of this process that a stop would wait for.
    job_beside look([found, without_side_file, paths] {
        for (const QString& path : paths)
            if (const std::optional<seen_file> seen = seen_file_if_file(path))
                found->push_back(*seen);
        // A photo named alone: whether it has a side file decides whether
        // its opening needs ExifTool while the window is built.
        if (paths.size() == 1 && found->size() == 1 && side_file_path_empty(paths.first()))
            *without_side_file << paths.first();
    });
    // Its answer is taken by the first question about it (one not answered
    // by its bound tells nothing).
    start_look().emplace(pending_look{std::move(look), found, without_side_file, std::chrono::steady_clock::now()});
}

bool start_look_left_unanswered()
{
    return start_look_unanswered();
}

bool look_finds_no_side_file(const QString& photo)
{
    return side_file_path_empty(photo);
}

void note_side_file_look(const QString& absolute_path, bool nothing_there)
{
    photos_without_side_file().removeAll(absolute_path);
    if (nothing_there)
        photos_without_side_file() << absolute_path;
}

bool named_photo_alone_without_side_file(const QStringList& arguments, const QString& reopened_photo)
{
    // Remote mode's switch names no photo: the partner names them later.
    if (arguments.size() != 2 || arguments.at(1) == QLatin1String("--enable-remote"))
        return false;
    const QString photo = QFileInfo(arguments.at(1)).absoluteFilePath();
    if (!reopened_photo.isEmpty() && QFileInfo(reopened_photo).absoluteFilePath() != photo)
        return false;
    return photos_without_side_file().contains(photo);
}

std::optional<seen_file> seen_file_if_file(const QString& path)
{
    const path_look seen = look_at_path_here(path);
    if (!seen.answered || seen.kind() != photo_path_kind::file)
        return std::nullopt;
    return seen_file{path, seen.stamp, installed_document_wait_clock().now_ms()};
}

std::vector<seen_file> command_line_files_seen()
{
    return looks();
}

std::optional<seen_file> command_line_file_seen(const QString& absolute_path)
{
    for (const seen_file& look : looks())
        if (look.path == absolute_path)
            return look;
    return std::nullopt;
}
}  // namespace vel
