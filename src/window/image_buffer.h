// Recently replaced photos, masks and brush planes, kept decoded in memory so that stepping
// back to one of them copies it instead of reading its file again. A record is
// used only while its path leads to the file it was read from, unchanged: the
// same device and inode, size, modification and change time. A file replaced
// under its name, or written over with its modification time set back, is
// read again. The
// buffer holds at most a byte budget, and stores nothing while the machine is
// short of memory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "src/document/picture_fingerprint.h"
#include "src/pipeline/pipeline_types.h"
#include "toolkit/core/misc.h"

namespace vel
{
class image_buffer
{
public:
    // What callers store: photos 0, masks 1, brush planes 2.
    enum kind : int
    {
        photo = 0,
        mask = 1,
        brush = 2,
    };

    // A brush side file's planes as they were when its photo was left.
    struct brush_planes
    {
        plane brush;
        plane ai_mask;
        plane ai_shadow;
    };

    // A record holds an image (photos, masks) or the planes of a side file.
    struct record
    {
        photo_image image;
        brush_planes planes;
        QString path;
        // The file when it was read, and (for photos) its fingerprint.
        picture_identity identity;
        int kind = photo;
    };

    // Keeps a copy under (path, kind), replacing an older record of that key,
    // after evicting the oldest records until it fits the budget. Nothing is
    // stored for an empty path, a budget below 1 byte, an image larger than
    // the budget, or while less than a twentieth of the physical memory is
    // available (then every record goes).
    void store(const photo_image& image, const QString& path, const picture_identity& identity, int kind,
               int64_t budget);
    // The same, taking the image itself instead of a copy: for a photo that
    // is replaced and not changed afterwards.
    void store(photo_image&& image, const QString& path, const picture_identity& identity, int kind, int64_t budget);
    // A copy of the record of (path, kind) when its path still leads to the
    // file as it was stored (the stored identity written to identity); an
    // empty image otherwise. now: the file at path as a look beside the
    // window found it (the buffer looks at no drive itself).
    photo_image find(const QString& path, const file_identity& now, picture_identity& identity, int kind,
                     int64_t budget) const;
    // The same for the planes of a side file; found only with a brush plane.
    // The planes are taken: the caller moves in planes it has done with.
    void store(brush_planes planes, const QString& path, const picture_identity& identity, int kind,
               int64_t budget);
    brush_planes find_planes(const QString& path, const file_identity& now, picture_identity& identity, int kind,
                             int64_t budget) const;
    void clear() { records.clear(); }
    // Whether a record of (path, kind) with pixels is kept, whatever the
    // file at path is now.
    bool holds(const QString& path, int kind) const;

    // The same calls under the buffer's own budget.
    void store(const photo_image& image, const QString& path, const picture_identity& identity, int kind)
    {
        store(image, path, identity, kind, byte_budget);
    }
    photo_image find(const QString& path, const file_identity& now, picture_identity& identity, int kind) const
    {
        return find(path, now, identity, kind, byte_budget);
    }
    void store(brush_planes planes, const QString& path, const picture_identity& identity, int kind)
    {
        store(std::move(planes), path, identity, kind, byte_budget);
    }
    brush_planes find_planes(const QString& path, const file_identity& now, picture_identity& identity,
                             int kind) const
    {
        return find_planes(path, now, identity, kind, byte_budget);
    }
    // Makes incoming the current photo (its image, path and identity), the
    // outgoing one going to the buffer without a copy.
    void replace_current_photo(photo_image& current, QString& current_path, picture_identity& current_identity,
                               photo_image&& incoming, const QString& path, const picture_identity& identity);
    // The budget in bytes; 0 stores nothing.
    int64_t byte_budget = 0;

    // The bytes the records' pixels take.
    int64_t bytes() const;
    const std::vector<record>& entries() const { return records; }

    // The machine's memory figures, read once per store.
    std::function<zev::memory_status()> memory_status = zev::get_memory_status;

private:
    void insert(record entry, int64_t budget);
    const record* lookup(const QString& path, const file_identity& now, picture_identity& identity, int kind,
                         int64_t budget) const;

    std::vector<record> records;  // oldest first
};
}  // namespace vel
