// The listing of the photo folder kept from call to call, told of changes by
// the file system, and the side-file temporaries it knows of.
#pragma once

#include <set>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vel
{
// The listing of one folder kept from call to call: list_photo_files is read
// again only when another folder is asked for, or when the file system told
// of an entry made, removed or renamed in the folder by others that may be
// listed (an image file, no side file). Where the folder cannot be watched,
// its modification time decides: read again when it moved on, or when the
// kept listing was made so soon after the folder changed that a change
// within the file system's time resolution could have gone unseen. An
// unreachable folder is listed on every call. generation changes whenever
// files may have.
struct kept_photo_listing
{
    QString folder;
    QDateTime modified;
    QDateTime listed_at;
    std::set<QString> files;
    quint64 generation = 0;
};
const kept_photo_listing& kept_photo_files(const QString& folder);
// The kept listing of folder when it is at hand without asking the drive:
// folder is the kept one, watched, not being listed, and nothing the watch
// told since would have it read again; else null.
const kept_photo_listing* kept_photo_files_at_hand(const QString& folder);

// A step of a person's (opening a photo): while one lives, a folder that
// did not answer its listing (or its watch) is not listed again; it stays
// taken as empty for the rest of the step, however many parts of it ask.
// Steps nest; the outermost one forgets.
class listing_step
{
public:
    listing_step();
    ~listing_step();
    listing_step(const listing_step&) = delete;
    listing_step& operator=(const listing_step&) = delete;
};

// Tells the kept listing of a file this program wrote (or replaced, or
// removed) at path: when it lies in the kept folder the listing takes it as
// it is now, without reading the folder again.
void note_own_photo_write(const QString& path);

// The hidden side-file temporaries of folder whose names begin with "." +
// base + "." and end in ".brush" (regular files, no symbolic links), as the
// kept listing knows them: those that were there when the kept folder was
// listed and those the file system told of since, without reading the
// folder again. False when folder is not the kept folder or is not watched:
// the caller then looks through the folder itself.
// The same in the steps a write beside the window takes: what the kept
// listing knows (on the window's thread, no drive asked), the look at those
// names (beside it: the folder is read first when its temporaries were not
// read yet), and what that look found, told to the kept listing.
bool kept_side_file_temporaries(const QString& folder, const QString& base, QStringList& paths);
struct kept_temporaries
{
    bool kept = false;   // folder is the kept folder and is watched
    bool swept = false;  // its temporaries were read; else the look reads them
    QStringList candidates;
};
kept_temporaries kept_side_file_temporary_names(const QString& folder, const QString& base);
struct temporaries_look
{
    bool swept = false;  // the folder was read for them
    std::set<QString> names;  // then: what was found
    QStringList files;   // regular files, no links: the temporaries
    QStringList gone;    // names no longer there
};
temporaries_look look_at_side_file_temporaries(const QString& folder, const QString& base,
                                               const kept_temporaries& known);
void note_side_file_temporaries(const QString& folder, const temporaries_look& look);

// How many times a whole folder was read for side-file temporaries in this
// process (by the kept listing or by a caller looking itself).
int side_file_temporary_scans();
void count_side_file_temporary_scan();

// The image files of the kept folder named stem, a dot and any extension,
// from the kept listing, when folder is the kept one and watched (they lie
// side by side in it); false otherwise, and the caller lists the folder.
bool kept_names_of_stem(const QString& folder, const QString& stem, std::set<QString>& files);
}  // namespace vel
