// The side file's bytes reach the drive once: its tags are written into the
// planes' bytes before they go to disk, not by a second copy of the file.
#include <cerrno>
#include <set>

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>

#include "document_fixture.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
// The names of the files in a folder that bytes were written into while it
// watched, by any process.
class written_names
{
public:
    explicit written_names(const QString& folder)
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(descriptor, 0);
        EXPECT_GE(inotify_add_watch(descriptor, QFile::encodeName(folder).constData(), IN_MODIFY), 0);
    }
    ~written_names() { ::close(descriptor); }
    written_names(const written_names&) = delete;
    written_names& operator=(const written_names&) = delete;

    std::set<QString> take()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        while (true)
        {
            const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
            if (count <= 0)
                break;
            for (ssize_t at = 0; at < count;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names.insert(QFile::decodeName(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int descriptor;
    std::set<QString> names;
};

using SideFileSingleWrite = DocumentTest;

TEST_F(SideFileSingleWrite, BytesGoToTheDriveOnceAndHoldWhatATagWriteInPlaceGives)
{
    for (const bool packed : {true, false})
    {
        SCOPED_TRACE(packed ? "packed planes" : "grey brush");
        auto window = make_window();
        place_photo(*window, "b.jpg");
        vel::rooms(*window).pipeline.document.read_polygons({{{{0.25f, 0.5f}, {0.75f, 0.5f}}, true}});
        QFile::remove(path("b.brush"));

        // The same edits through the tag write in place, as a stand-in
        // writer still has them written, elsewhere.
        const zev::tag_writer previous = zev::set_tag_writer(
            [](const QString& file, const exif_tag_map& tags) { return zev::exiftool::write_tags(file, tags); });
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(path("in_place.brush"), packed));
        zev::set_tag_writer(previous);

        test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
        written_names written(folder.path());
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), packed));
        const std::set<QString> names = written.take();

        EXPECT_EQ(names.size(), 1u) << "one file written, renamed into place: " << [&] {
            QStringList list;
            for (const QString& name : names)
                list << name;
            return list.join(", ").toStdString();
        }();
        const QByteArray side_file = file_bytes(path("b.brush"));
        ASSERT_FALSE(side_file.isEmpty());
        EXPECT_EQ(side_file, file_bytes(path("in_place.brush")));
        EXPECT_TRUE(run("exiftool", {"-s3", "-Description", path("b.brush")}).startsWith("0142"));
        EXPECT_EQ(folder_entries(), QStringList({"b.brush", "in_place.brush"})) << "no temporary stays";
        QFile::remove(path("in_place.brush"));
    }
}
}  // namespace
