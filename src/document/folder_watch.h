// The folders the new-file watcher watches, told when their entries change
// as the file system reports them. The watch of a folder is added beside the
// window under the waiting routine (adding it looks the folder up, which a
// share or card that stopped answering holds); the changes are read from
// the queue on the window's thread, which asks no drive.
#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace vel
{
class folder_watch : public QObject
{
    Q_OBJECT

public:
    explicit folder_watch(QObject* parent = nullptr);
    ~folder_watch() override;
    folder_watch(const folder_watch&) = delete;
    folder_watch& operator=(const folder_watch&) = delete;

    // Watches the folder from now on; false when it is watched already, is
    // no folder, cannot be watched, or its drive did not answer in time.
    bool addPath(const QString& folder);
    bool removePath(const QString& folder);
    void removePaths(const QStringList& folders);
    // The folders watched, as they were named.
    QStringList directories() const;

signals:
    // An entry of the folder was made, removed, renamed or changed its
    // attributes; or the folder itself is gone (it is then no longer watched).
    void directoryChanged(const QString& folder);

private:
    void read_changes();

    // The queue's descriptor, closed once the last add that may still use
    // it has ended.
    std::shared_ptr<int> queue;
    QSocketNotifier* notifier = nullptr;
    // The watch of each folder, and the folders of each watch (one folder
    // by two names has one watch).
    std::map<QString, int> watches;
};
}  // namespace vel
