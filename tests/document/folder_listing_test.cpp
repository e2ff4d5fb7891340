#include "src/document/folder_listing.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "src/document/background_fit.h"
#include "wait_clock.h"

namespace
{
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

TEST(FolderListing, StepTargetWrapsAtBothEnds)
{
    const std::set<QString> three{"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"};
    const std::set<QString> one{"/f/a.jpg"};
    struct step_case
    {
        const std::set<QString>* files;
        const char* current;
        int direction;
        const char* target;
    };
    const step_case cases[] = {
        {&three, "/f/a.jpg", 0, "/f/b.jpg"},
        {&three, "/f/c.jpg", 0, "/f/a.jpg"},
        {&three, "/f/a.jpg", 1, "/f/c.jpg"},
        {&three, "/f/b.jpg", 1, "/f/a.jpg"},
        {&one, "/f/a.jpg", 0, "/f/a.jpg"},
        {&one, "/f/a.jpg", 1, "/f/a.jpg"},
        // Not listed (a folder path, a photo moved away): first going forwards, last going back.
        {&three, "/f/", 0, "/f/a.jpg"},
        {&three, "/f/bb.jpg", 0, "/f/a.jpg"},
        {&three, "/f/", 1, "/f/c.jpg"},
    };
    for (const step_case& c : cases)
        EXPECT_EQ(vel::step_target(*c.files, c.current, c.direction), QString(c.target))
            << c.current << " direction " << c.direction;
    EXPECT_TRUE(vel::step_target({}, "/f/a.jpg", 0).isEmpty());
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

// Installs a wait clock for the test's scope.
struct clock_in_place
{
    explicit clock_in_place(vel::document_wait_clock clock) : previous(vel::set_document_wait_clock(std::move(clock)))
    {
    }
    ~clock_in_place() { vel::set_document_wait_clock(previous); }
    vel::document_wait_clock previous;
};

void append_to(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

TEST(FileSizeWait, ReadsOnUntilTheFileStopsGrowingWhileTheEventLoopRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.jpg");
    write_file(path, QByteArray(100, 'a'));
    int checks = 0;
    bool event_delivered = false;
    {
        const clock_in_place clock(ticking_wait_clock([&](int check) {
            checks = check;
            if (check <= 3)
                append_to(path, QByteArray(100, 'b'));
        }));
        // The thread is not put to sleep: events posted before the wait are
        // delivered during it.
        QTimer::singleShot(0, [&] { event_delivered = checks < 4; });
        EXPECT_TRUE(vel::wait_until_file_stops_growing(path));
    }
    EXPECT_EQ(checks, 4);  // three rounds of growth, one unchanged
    EXPECT_TRUE(event_delivered);

    // A file that never stops growing: the wait ends after 60 s of growth.
    {
        const clock_in_place clock(ticking_wait_clock([&](int check) {
            checks = check;
            append_to(path, "c");
        }));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(path));
    }
    EXPECT_EQ(checks, 600);
}

TEST(FileSizeWait, NestedRequestIsRefusedAndEndCutsTheWaitShort)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.jpg");
    write_file(path);
    vel::file_size_wait wait;
    int nested_result = -1;
    int checks = 0;
    {
        const clock_in_place clock(ticking_wait_clock([&](int check) {
            checks = check;
            append_to(path, "d");
            if (check == 2)
            {
                EXPECT_TRUE(wait.running());
                nested_result = wait.run(path) ? 1 : 0;
            }
            if (check == 5)
                wait.end();
        }));
        EXPECT_FALSE(wait.run(path));
    }
    EXPECT_EQ(nested_result, 0) << "the nested request is refused at once";
    EXPECT_EQ(checks, 5) << "end() leaves the loop before another check";
    EXPECT_FALSE(wait.running());

    // A later wait of the same object runs normally.
    {
        const clock_in_place clock(ticking_wait_clock());
        EXPECT_TRUE(wait.run(path));
    }
}

TEST(FileSizeWait, OnlyRegularFilesAreWaitedForOrRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    write_file(dir.filePath("a.jpg"));
    int checks = 0;
    {
        const clock_in_place clock(ticking_wait_clock([&](int) { ++checks; }));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(fifo));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(dir.path()));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(dir.filePath("missing.jpg")));
    }
    EXPECT_EQ(checks, 0);

    EXPECT_EQ(vel::kind_of_photo_path(fifo), vel::photo_path_kind::other);
    EXPECT_EQ(vel::kind_of_photo_path(dir.path()), vel::photo_path_kind::folder);
    EXPECT_EQ(vel::kind_of_photo_path(dir.filePath("a.jpg")), vel::photo_path_kind::file);
    EXPECT_EQ(vel::kind_of_photo_path(dir.filePath("missing.jpg")), vel::photo_path_kind::other);
}
}  // namespace
