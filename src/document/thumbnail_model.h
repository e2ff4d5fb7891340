// The photos of the thumbnail strip: one row per photo of the folder, in
// code-unit order of the paths, with what the strip knows of each photo's
// side file. Rows are only paths until their tiles are shown: the side files
// of the tiles on screen are read, not those of the folder.
#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QImage>
#include <QString>

namespace vel
{
struct side_file_summary;

struct thumbnail_row
{
    QString photo_path;
    QString name;             // the file name without its extension
    bool side_read = false;   // the fields below hold the side file's state
    bool ai_mask = false;
    bool ai_shadow = false;
    QImage preview;           // the side file's preview; null when none
};

class thumbnail_model : public QAbstractListModel
{
    Q_OBJECT

public:
    enum role
    {
        photo_path_role = Qt::UserRole + 1,
    };

    explicit thumbnail_model(QObject* parent = nullptr);

    // Replaces the rows when paths (sorted, no duplicates) differ from them;
    // false when nothing changed.
    bool set_photos(std::vector<QString> paths);
    // The row of the photo; -1 when it has none.
    int row_of(const QString& photo_path) const;
    const thumbnail_row& row(int index) const { return rows[std::size_t(index)]; }
    // Stores what the side file of the row says; the row is announced as
    // changed only when that differs from what it held.
    void set_side_state(int index, const side_file_summary& summary);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<thumbnail_row> rows;
};
}  // namespace vel
