#include "src/document/folder_listing.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "src/document/background_fit.h"
#include "src/document/file_stamp.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/output_guard.h"
#include "src/document/output_names.h"
#include "src/document/step_target.h"
#include "src/document/wait_beside.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/stalled_mount.h"

namespace
{
using vel::step_direction;

void write_file(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::vector<QString> names_of(const std::set<QString>& paths)
{
    std::vector<QString> names;
    for (const QString& path : paths)
        names.push_back(path.mid(path.lastIndexOf('/') + 1));
    return names;
}

// Sets the modification time of the folder an hour back: a listing made now
// is then one the folder's time can be trusted for.
void age_folder(const QString& folder)
{
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimes(QFile::encodeName(folder).constData(), times), 0);
}

TEST(FolderListing, ListsImageFilesOnlyInCodeUnitOrder)
{
    QTemporaryDir dir;
    for (const char* name : {"a.JPG", "a.brush", "b.png", ".e.png", "B.jpg", "notes.txt", "d.BRUSH"})
        write_file(dir.filePath(name));
    ASSERT_TRUE(QDir(dir.path()).mkdir("c.png"));
    ASSERT_TRUE(QFile::link(dir.filePath("b.png"), dir.filePath("link.png")));

    const std::set<QString> listed = vel::list_photo_files(dir.path());
    // Upper-case B before lower-case a; no side file, folder, link or hidden name.
    const std::vector<QString> expected{"B.jpg", "a.JPG", "b.png"};
    EXPECT_EQ(names_of(listed), expected);
    EXPECT_EQ(*listed.begin(), QDir(dir.path()).absoluteFilePath("B.jpg"));
    EXPECT_TRUE(vel::list_photo_files(QString()).empty());
    EXPECT_TRUE(vel::list_photo_files(dir.filePath("missing")).empty());
}

TEST(FolderListing, DropsSideFilesOfAnyCase)
{
    QFileInfoList entries{QFileInfo("/x/a.jpg"), QFileInfo("/x/a.brush"), QFileInfo("/x/b.Brush"),
                          QFileInfo("/x/brush"), QFileInfo("/x/c.png")};
    vel::drop_brush_files(entries);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0).fileName(), "a.jpg");
    EXPECT_EQ(entries.at(1).fileName(), "brush");
    EXPECT_EQ(entries.at(2).fileName(), "c.png");
    EXPECT_EQ(vel::join_dir("/x/y"), "/x/y/");
}

// The side-file rule ignores case in every listing of a folder's photos.
TEST(FolderListing, SideFileSuffixIgnoresCase)
{
    const struct
    {
        const char* name;
        bool dropped;
    } cases[] = {
        {"a.brush", true},  {"b.BRUSH", true},      {"c.Brush", true},   {"d.png.bRuSh", true},
        {"brush", false},   {"e.brush.png", false}, {"f.brushes", false}, {"g.png", false},
    };
    for (const auto& c : cases)
    {
        QFileInfoList entries{QFileInfo(QString("/x/") + c.name)};
        vel::drop_brush_files(entries);
        EXPECT_EQ(entries.isEmpty(), c.dropped) << c.name;
    }
}

TEST(FolderListing, StepTargetWrapsAtBothEnds)
{
    const std::set<QString> three{"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"};
    const std::set<QString> one{"/f/a.jpg"};
    struct step_case
    {
        const std::set<QString>* files;
        const char* current;
        vel::step_direction direction;
        const char* target;
    };
    const step_case cases[] = {
        {&three, "/f/a.jpg", step_direction::next, "/f/b.jpg"},
        {&three, "/f/c.jpg", step_direction::next, "/f/a.jpg"},
        {&three, "/f/a.jpg", step_direction::previous, "/f/c.jpg"},
        {&three, "/f/b.jpg", step_direction::previous, "/f/a.jpg"},
        {&one, "/f/a.jpg", step_direction::next, "/f/a.jpg"},
        {&one, "/f/a.jpg", step_direction::previous, "/f/a.jpg"},
        // Not listed (a folder path, a photo moved away): first going forwards, last going back.
        {&three, "/f/", step_direction::next, "/f/a.jpg"},
        {&three, "/f/bb.jpg", step_direction::next, "/f/a.jpg"},
        {&three, "/f/", step_direction::previous, "/f/c.jpg"},
    };
    for (const step_case& c : cases)
        EXPECT_EQ(vel::step_target(*c.files, c.current, c.direction), QString(c.target))
            << c.current << " direction " << int(c.direction);
    EXPECT_TRUE(vel::step_target({}, "/f/a.jpg", vel::step_direction::next).isEmpty());
}

// Stepping over the files a filter keeps passes over the others as if they
// were not listed; hidden names are the filter of the photo steps.
TEST(FolderListing, StepTargetOverKeptFilesOnly)
{
    const std::set<QString> files{"/f/.h.jpg", "/f/a.jpg", "/f/b.jpg", "/f/c.jpg", "/f/d.jpg"};
    const auto visible = [](const QString& path) { return !path.mid(path.lastIndexOf('/') + 1).startsWith('.'); };
    const auto no_b_c = [](const QString& path) { return !path.endsWith("b.jpg") && !path.endsWith("c.jpg"); };
    const auto only_b = [](const QString& path) { return path.endsWith("/b.jpg"); };
    const auto none = [](const QString&) { return false; };
    struct step_case
    {
        std::function<bool(const QString&)> keep;
        const char* current;
        vel::step_direction direction;
        const char* target;
    };
    const step_case cases[] = {
        {visible, "/f/d.jpg", step_direction::next, "/f/a.jpg"},
        {visible, "/f/a.jpg", step_direction::previous, "/f/d.jpg"},
        {visible, "/f/a.jpg", step_direction::next, "/f/b.jpg"},
        {no_b_c, "/f/a.jpg", step_direction::next, "/f/d.jpg"},
        {no_b_c, "/f/d.jpg", step_direction::previous, "/f/a.jpg"},
        {only_b, "/f/b.jpg", step_direction::next, "/f/b.jpg"},
        {only_b, "/f/b.jpg", step_direction::previous, "/f/b.jpg"},
        // A current file the filter leaves out counts as not listed.
        {visible, "/f/.h.jpg", step_direction::next, "/f/a.jpg"},
        {visible, "/f/.h.jpg", step_direction::previous, "/f/d.jpg"},
        {only_b, "/f/a.jpg", step_direction::next, "/f/b.jpg"},
        {only_b, "/f/x.jpg", step_direction::previous, "/f/b.jpg"},
        {none, "/f/a.jpg", step_direction::next, ""},
        {none, "/f/a.jpg", step_direction::previous, ""},
    };
    for (const step_case& c : cases)
        EXPECT_EQ(vel::step_target(files, c.current, c.direction, c.keep), QString(c.target))
            << c.current << " direction " << int(c.direction);
}

// The photos sharing a photo's stem are found among the names that can
// match it, not by reading the whole folder, and are the same as a whole
// listing gives, wildcard characters and dots in names included.
TEST(FolderListing, SharedStemReadsOnlyTheNamesOfTheStem)
{
    QTemporaryDir dir;
    const char* names[] = {"a.png",     "a.JPG",   "a.brush", "a.txt",    "A.tif",   "ab.png",   "a.b.png",
                           "a.b.jpg",   "a[1].png", "a[1].jpg", "a1.png", "a*.png",  "ax.png",   "a?.png",
                           "a\\.png",   "a.",      ".a.png",  "x.png",    "x.jpeg"};
    for (const char* name : names)
        write_file(dir.filePath(name));
    ASSERT_TRUE(QDir(dir.path()).mkdir("x.tif"));
    ASSERT_TRUE(QFile::link(dir.filePath("x.png"), dir.filePath("x.bmp")));

    const std::set<QString> all = vel::list_photo_files(dir.path());
    for (const QString& photo : all)
    {
        QStringList expected;
        for (const QString& file : all)
            if (file != photo && vel::output_stem(file) == vel::output_stem(photo))
                expected << file;
        const int listings = vel::photo_folder_listings();
        EXPECT_EQ(vel::photos_sharing_stem(photo), expected) << qPrintable(photo);
        EXPECT_EQ(vel::photo_folder_listings(), listings) << qPrintable(photo);
    }
    const QString a = dir.filePath("a.png");
    EXPECT_EQ(vel::photos_sharing_stem(a), QStringList{dir.filePath("a.JPG")});
    EXPECT_EQ(vel::photos_sharing_stem(dir.filePath("a[1].png")), QStringList{dir.filePath("a[1].jpg")});
    EXPECT_EQ(vel::photos_sharing_stem(dir.filePath("x.png")), QStringList{dir.filePath("x.jpeg")});
}

// The photos sharing a stem in the kept folder come from its listing, with
// what others add to the folder.
TEST(FolderListing, SharedStemOfTheKeptFolderComesFromItsListing)
{
    QTemporaryDir dir;
    for (const char* name : {"a.png", "a.JPG", "a.b.png", "ab.png", "a[1].png", "a[1].jpg", "a.brush", "b.png"})
        write_file(dir.filePath(name));
    vel::kept_photo_files(dir.path());
    const int listings = vel::photo_folder_listings();
    const auto expected_for = [&](const QString& photo) {
        QStringList expected;
        for (const QString& file : vel::list_photo_files(dir.path()))
            if (file != photo && vel::output_stem(file) == vel::output_stem(photo))
                expected << file;
        return expected;
    };
    for (const char* name : {"a.png", "a.b.png", "a[1].png", "b.png"})
    {
        const QString photo = dir.filePath(name);
        const QStringList expected = expected_for(photo);
        const int before = vel::photo_folder_listings();
        EXPECT_EQ(vel::photos_sharing_stem(photo), expected) << name;
        EXPECT_EQ(vel::photo_folder_listings(), before) << name;
    }
    EXPECT_EQ(vel::photos_sharing_stem(dir.filePath("a.png")), QStringList{dir.filePath("a.JPG")});
    EXPECT_GT(vel::photo_folder_listings(), listings);  // the expectations' own listings
    write_file(dir.filePath("b.tif"));
    EXPECT_EQ(vel::photos_sharing_stem(dir.filePath("b.png")), QStringList{dir.filePath("b.tif")});
}

// The kept listing is read again only when an entry of the folder changed
// that it may hold.
TEST(FolderListing, KeptListingFollowsTheFolderChanges)
{
    QTemporaryDir dir;
    write_file(dir.filePath("a.png"));
    write_file(dir.filePath("b.png"));
    age_folder(dir.path());
    const int before = vel::photo_folder_listings();
    const quint64 generation = vel::kept_photo_files(dir.path()).generation;
    EXPECT_EQ(names_of(vel::kept_photo_files(dir.path()).files), (std::vector<QString>{"a.png", "b.png"}));
    EXPECT_EQ(vel::kept_photo_files(dir.path()).generation, generation);
    EXPECT_EQ(vel::photo_folder_listings(), before + 1);

    // A new file: listed again, a new generation.
    write_file(dir.filePath("c.png"));
    EXPECT_EQ(names_of(vel::kept_photo_files(dir.path()).files), (std::vector<QString>{"a.png", "b.png", "c.png"}));
    EXPECT_NE(vel::kept_photo_files(dir.path()).generation, generation);

    // Changed just now, yet later changes are told of: not listed again
    // while nothing more changes.
    const int changed = vel::photo_folder_listings();
    vel::kept_photo_files(dir.path());
    vel::kept_photo_files(dir.path());
    EXPECT_EQ(vel::photo_folder_listings(), changed);

    // Another folder, then the first again.
    QTemporaryDir other;
    EXPECT_TRUE(vel::kept_photo_files(other.path()).files.empty());
    EXPECT_EQ(vel::kept_photo_files(dir.path()).files.size(), 3u);
}

// What others do in the folder: entries that cannot be listed (side files,
// hidden temporaries, other kinds of file, folders) leave the kept listing
// unread; every made, removed or renamed image file is seen at the next call.
TEST(FolderListing, KeptListingIsReadAgainOnlyForEntriesItMayHold)
{
    QTemporaryDir dir;
    write_file(dir.filePath("a.png"));
    write_file(dir.filePath("b.png"));
    const QString folder = dir.path();
    const auto rename = [&](const char* from, const char* to) {
        ASSERT_TRUE(QFile::rename(dir.filePath(from), dir.filePath(to)));
    };
    struct change
    {
        const char* what;
        std::function<void()> make;
        bool listed_again;
        std::vector<QString> names;
    };
    const std::vector<change> changes{
        {"a side file", [&] { write_file(dir.filePath("a.brush")); }, false, {"a.png", "b.png"}},
        {"a side file in capitals", [&] { write_file(dir.filePath("b.BRUSH")); }, false, {"a.png", "b.png"}},
        {"a hidden temporary", [&] { write_file(dir.filePath(".a.brush.x1.png")); }, false, {"a.png", "b.png"}},
        {"a tag tool temporary", [&] { write_file(dir.filePath("a.png_exiftool_tmp")); }, false, {"a.png", "b.png"}},
        {"a text file", [&] { write_file(dir.filePath("notes.txt")); }, false, {"a.png", "b.png"}},
        {"a side file removed", [&] { QFile::remove(dir.filePath("a.brush")); }, false, {"a.png", "b.png"}},
        {"a photo written", [&] { write_file(dir.filePath("c.JPG")); }, true, {"a.png", "b.png", "c.JPG"}},
        {"a photo renamed", [&] { rename("c.JPG", "d.tif"); }, true, {"a.png", "b.png", "d.tif"}},
        {"a photo hidden", [&] { rename("d.tif", ".d.tif"); }, true, {"a.png", "b.png"}},
        {"a folder named as a photo", [&] { QDir(folder).mkdir("e.png"); }, true, {"a.png", "b.png"}},
        {"a photo removed", [&] { QFile::remove(dir.filePath("a.png")); }, true, {"b.png"}},
        {"a text file renamed to a photo", [&] { rename("notes.txt", "f.png"); }, true, {"b.png", "f.png"}},
    };
    vel::kept_photo_files(folder);
    for (const change& c : changes)
    {
        c.make();
        const int before = vel::photo_folder_listings();
        const quint64 generation = vel::kept_photo_files(folder).generation;
        EXPECT_EQ(vel::photo_folder_listings() - before, c.listed_again ? 1 : 0) << c.what;
        EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), c.names) << c.what;
        EXPECT_EQ(vel::kept_photo_files(folder).generation, generation) << c.what;
        EXPECT_EQ(names_of(vel::list_photo_files(folder)), c.names) << c.what;
    }
}

// The program's own writes into the kept folder are taken into the listing
// without reading the folder; a change by others to the same name later is
// seen again.
TEST(FolderListing, OwnWritesUpdateTheKeptListingUnread)
{
    QTemporaryDir dir;
    write_file(dir.filePath("a.png"));
    const QString folder = dir.path();
    vel::kept_photo_files(folder);
    const int before = vel::photo_folder_listings();
    const quint64 generation = vel::kept_photo_files(folder).generation;

    write_file(dir.filePath("a_cut.png"));
    vel::note_own_photo_write(dir.filePath("a_cut.png"));
    write_file(dir.filePath("a.brush"));
    vel::note_own_photo_write(dir.filePath("a.brush"));
    EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), (std::vector<QString>{"a.png", "a_cut.png"}));
    EXPECT_NE(vel::kept_photo_files(folder).generation, generation);
    EXPECT_EQ(vel::photo_folder_listings(), before);

    // Written again over itself: the listing stays as it is.
    const quint64 written = vel::kept_photo_files(folder).generation;
    write_file(dir.filePath("a_cut.png"), "again");
    vel::note_own_photo_write(dir.filePath("a_cut.png"));
    EXPECT_EQ(vel::kept_photo_files(folder).generation, written);
    EXPECT_EQ(vel::photo_folder_listings(), before);

    // Removed by someone else: seen.
    ASSERT_TRUE(QFile::remove(dir.filePath("a_cut.png")));
    EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), std::vector<QString>{"a.png"});
    EXPECT_EQ(vel::photo_folder_listings(), before + 1);

    // A write into another folder leaves the kept listing alone.
    QTemporaryDir other;
    write_file(other.filePath("x.png"));
    vel::note_own_photo_write(other.filePath("x.png"));
    EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), std::vector<QString>{"a.png"});
}

// A folder removed and made again under the same name is read afresh.
TEST(FolderListing, KeptListingOfAFolderMadeAgainIsReadAfresh)
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    write_file(folder + "/a.png");
    EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), std::vector<QString>{"a.png"});
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(vel::kept_photo_files(folder).files.empty());
    ASSERT_TRUE(QDir().mkpath(folder));
    write_file(folder + "/b.png");
    EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), std::vector<QString>{"b.png"});
    // Moved away and another put in its place.
    ASSERT_TRUE(QDir().rename(folder, parent.filePath("gone")));
    ASSERT_TRUE(QDir().mkpath(folder));
    write_file(folder + "/c.png");
    EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), std::vector<QString>{"c.png"});
}

// The hidden side-file temporaries of the kept folder come from what it knew
// when it was listed and what the file system told since, without reading
// the folder again; another folder is left to its caller.
TEST(FolderListing, SideFileTemporariesOfTheKeptFolderAreKnownUnread)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    write_file(dir.filePath("a.png"));
    write_file(dir.filePath(".a.Ab12Cd.brush"), "");  // there before the listing
    write_file(dir.filePath(".ab.Zz11Yy.brush"), "");  // another photo's
    ASSERT_TRUE(QDir(folder).mkdir(".a.Fo1der.brush"));
    write_file(dir.filePath("target"));
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath(".a.L1nk00.brush")));
    const auto temporaries = [&](const QString& base) {
        QStringList paths;
        EXPECT_TRUE(vel::kept_side_file_temporaries(folder, base, paths));
        std::set<QString> names;
        for (const QString& path : paths)
            names.insert(path);
        return names_of(names);
    };

    QStringList unused;
    EXPECT_FALSE(vel::kept_side_file_temporaries(folder, "a", unused)) << "not the kept folder yet";
    vel::kept_photo_files(folder);
    const int scans = vel::side_file_temporary_scans();
    const int listings = vel::photo_folder_listings();
    EXPECT_EQ(temporaries("a"), std::vector<QString>{".a.Ab12Cd.brush"});
    EXPECT_EQ(temporaries("ab"), std::vector<QString>{".ab.Zz11Yy.brush"});

    // Made and removed by others while the folder is kept.
    write_file(dir.filePath(".a.x9Y8z7.brush"), "");
    write_file(dir.filePath(".a.Qw34Er.brush"), "bytes");
    ASSERT_TRUE(QFile::remove(dir.filePath(".a.Ab12Cd.brush")));
    EXPECT_EQ(temporaries("a"), (std::vector<QString>{".a.Qw34Er.brush", ".a.x9Y8z7.brush"}));
    // Made again under a name once gone.
    write_file(dir.filePath(".a.Ab12Cd.brush"), "");
    EXPECT_EQ(temporaries("a"), (std::vector<QString>{".a.Ab12Cd.brush", ".a.Qw34Er.brush", ".a.x9Y8z7.brush"}));
    EXPECT_EQ(vel::side_file_temporary_scans(), scans);
    EXPECT_EQ(vel::photo_folder_listings(), listings);
    EXPECT_EQ(names_of(vel::kept_photo_files(folder).files), std::vector<QString>{"a.png"});

    QTemporaryDir other;
    EXPECT_FALSE(vel::kept_side_file_temporaries(other.path(), "a", unused));
}

// A folder whose drive stopped answering when it is listed: the listing is
// read beside the window, whose timers go on, and ends at the deadline as an
// empty listing that is read again at the next look.
TEST(FolderListing, AFolderThatDoesNotAnswerItsListingNeverHoldsTheWindow)
{
    test_support::stalled_mount disk("a.jpg", 16, 20, test_support::stalling_call::list);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    const vel::kept_photo_listing& listing = vel::kept_photo_files(disk.folder_path());
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_TRUE(listing.files.empty());
    EXPECT_GT(ticks, 0) << "the window's timers went on while the listing waited";
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_FALSE(disk.released_by_safety_net()) << "the listing waited for the stalled folder";
}

TEST(BackgroundFit, CentresThePhotoAsLargeAsFits)
{
    struct fit_case
    {
        QSize photo;
        QSize background;
        float scale;
        int x;
        int y;
    };
    const fit_case cases[] = {
        // Same aspect ratio: scale 1, no shift.
        {{400, 300}, {800, 600}, 1.0f, 0, 0},
        // Portrait over landscape: shrunk to the height, centred horizontally.
        {{1000, 2000}, {2000, 1000}, 0.25f, 750, 0},
        // Wide photo over a square: full width, centred vertically.
        {{4000, 3000}, {2000, 2000}, 1.0f, 0, 250},
    };
    for (const fit_case& c : cases)
    {
        const vel::photo_placement placement = vel::fit_photo_into(c.photo, c.background);
        EXPECT_FLOAT_EQ(placement.scale, c.scale);
        EXPECT_EQ(placement.shift_x, c.x);
        EXPECT_EQ(placement.shift_y, c.y);
    }
}

}  // namespace
