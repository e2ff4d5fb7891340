#include "src/document/folder_listing.h"

#include <ctime>
#include <cerrno>
#include <mutex>
#include <utility>

#include <QFileInfo>

#include "src/window/main_window.h"
#include "toolkit/files/image_file_types.h"

namespace vel
{
namespace
{
std::function<void(int)> installed_sleeper;

void sleep_milliseconds(int milliseconds)
{
    timespec request{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}
}  // namespace

void set_image_dir_filter(QDir& dir)
{
    dir.setFilter(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name);
    dir.setNameFilters(zev::image_file_extensions());
}

void drop_brush_files(QFileInfoList& entries)
{
    for (int i = entries.size() - 1; i >= 0; --i)
        if (entries.at(i).suffix().toLower() == QLatin1String("brush"))
            entries.removeAt(i);
}

QString join_dir(const QString& folder)
{
    return folder + QLatin1Char('/');
}

std::set<QString> list_photo_files(const QString& folder)
{
    std::set<QString> files;
    if (folder.isEmpty())
        return files;
    QDir dir(folder);
    set_image_dir_filter(dir);
    QFileInfoList entries = dir.entryInfoList();
    drop_brush_files(entries);
    for (const QFileInfo& entry : entries)
        files.insert(entry.absoluteFilePath());
    return files;
}

QString step_target(const std::set<QString>& files, const QString& current, int direction)
{
    if (files.empty())
        return QString();
    const auto found = files.find(current);
    if (direction == 0)
    {
        if (found == files.end())
            return *files.begin();
        const auto next = std::next(found);
        return next == files.end() ? *files.begin() : *next;
    }
    if (found == files.end() || found == files.begin())
        return *files.rbegin();
    return *std::prev(found);
}

void document_sleep(int milliseconds)
{
    if (installed_sleeper)
        installed_sleeper(milliseconds);
    else
        sleep_milliseconds(milliseconds);
}

std::function<void(int)> set_document_sleeper(std::function<void(int)> sleeper)
{
    std::swap(installed_sleeper, sleeper);
    return sleeper;
}

photo_path_kind kind_of_photo_path(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return photo_path_kind::folder;
    // QFileInfo::isFile is true for regular files only (after following links).
    if (info.isFile())
        return photo_path_kind::file;
    return photo_path_kind::other;
}

void wait_until_file_stops_growing(const QString& path, int max_growth_ms)
{
    if (kind_of_photo_path(path) != photo_path_kind::file)
        return;
    QFileInfo info(path);
    qint64 size = info.size();
    for (int waited = 0;;)
    {
        document_sleep(100);
        waited += 100;
        info.refresh();
        const qint64 now = info.size();
        if (now <= size || waited >= max_growth_ms)
            return;
        size = now;
    }
}
}  // namespace vel

void MainWindow::set_image_dir_filter(QDir& dir)
{
    vel::set_image_dir_filter(dir);
}

void MainWindow::drop_brush_files(QFileInfoList& list)
{
    vel::drop_brush_files(list);
}
