/*
 * Keeps the strip's rows sorted by path, so that a photo is found by binary search, and tells the
 * views when they change. A new list of paths resets the model and forgets the side-file states;
 * these come back one row at a time through set_side_state.
 */
#include "src/document/thumbnail_model.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QFileInfo>

#include "src/document/side_file_summaries.h"

namespace vel
{
thumbnail_model::thumbnail_model(QObject* parent) : QAbstractListModel(parent) {}

bool thumbnail_model::set_photos(std::vector<QString> paths)
{
    // An unchanged list must not reset the model: that would throw away the previews and flags
    // already read.
    const bool same = paths.size() == rows.size() &&
                      std::equal(paths.begin(), paths.end(), rows.begin(),
                                 [](const QString& path, const thumbnail_row& row) { return path == row.photo_path; });
    if (same)
        return false;
    beginResetModel();
    rows.clear();
    rows.reserve(paths.size());
    for (QString& path : paths)
    {
        thumbnail_row row;
        // Taken before the path is moved from on the next line.
        row.name = QFileInfo(path).baseName();
        row.photo_path = std::move(path);
        rows.push_back(std::move(row));
    }
    endResetModel();
    return true;
}

int thumbnail_model::row_of(const QString& photo_path) const
{
    const auto found = std::lower_bound(rows.begin(), rows.end(), photo_path,
                                        [](const thumbnail_row& row, const QString& path) { return row.photo_path < path; });
    // The search gives the first row not before the path, which may be another photo: looking for
    // b among a and c finds c, so the answer is -1.
    if (found == rows.end() || found->photo_path != photo_path)
        return -1;
    return int(found - rows.begin());
}

void thumbnail_model::set_side_state(int index, const side_file_summary& summary)
{
    // An index of -1 is expected here: row_of gives it for a photo that has left the strip.
    if (index < 0 || index >= int(rows.size()))
        return;
    thumbnail_row& row = rows[std::size_t(index)];
    const QImage preview = summary.has_preview ? summary.preview : QImage();
    // Cache keys compare images without reading pixels: copies sharing their data match, as do two
    // null images. A row's first answer is announced even when all flags are false, since its dots
    // appear only then.
    if (row.side_read && row.ai_mask == summary.ai_mask && row.ai_shadow == summary.ai_shadow &&
        row.preview.cacheKey() == preview.cacheKey())
        return;
    row.side_read = true;
    row.ai_mask = summary.ai_mask;
    row.ai_shadow = summary.ai_shadow;
    row.preview = preview;
    // The parameter hides the model's index() method, hence this->.
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed);
}

int thumbnail_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant thumbnail_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows.size()))
        return QVariant();
    const thumbnail_row& row = rows[std::size_t(index.row())];
    switch (role)
    {
    case Qt::DisplayRole: return row.name;
    case Qt::ToolTipRole: return QCoreApplication::translate("widget_thumbnail", "Load this photo and mask combination.");
    case photo_path_role: return row.photo_path;
    default: return QVariant();
    }
}
}  // namespace vel
