// A new file of a PNG's bytes in memory with tags written into them, against
// the installed exiftool: the same file as a write into the file in place.
#include <mutex>
#include <random>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
using tagged_png_test = real_exiftool_test;

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A grey PNG of noise, so that its compressed bytes hold every value.
QByteArray noise_png(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(random());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

TEST_F(tagged_png_test, WritesTheBytesAWriteIntoTheFileGives)
{
    struct row
    {
        const char* name;
        QByteArray png;
        exif_tag_map tags;
    };
    const row rows[] = {
        {"small, a side file's tags",
         file_bytes(make_image("small.png", "PNG")),
         {{"Description", "0A1B2C3D4E5F"},
          {"Orientation#", "1"},
          {"ExifImageWidth", "8"},
          {"ExifImageHeight", "8"},
          {"DerivedFromDocumentID", "sha256:00ff"}}},
        {"awkward values",
         file_bytes(make_image("awkward.png", "PNG")),
         {{"Description", QString::fromUtf8("Zürich – 東京 \"q\"\n{ready0}\nIEND")}, {"Title", "a=b %s"}}},
        // Several reads of ExifTool's output, compressed bytes of every value.
        {"large noise", noise_png(1500, 1200), {{"Description", "noise"}, {"Orientation#", "1"}}},
    };
    for (const row& r : rows)
    {
        ASSERT_FALSE(r.png.isEmpty()) << r.name;
        const QString in_place = folder.filePath(QStringLiteral("in_place.png"));
        write_bytes(in_place, r.png);
        ASSERT_TRUE(exiftool::write_tags(in_place, r.tags)) << r.name;

        const QString written = folder.filePath(QStringLiteral("tagged.png"));
        QFile::remove(written);
        ASSERT_TRUE(exiftool::write_tagged_png(r.png, written, r.tags)) << r.name;
        EXPECT_EQ(file_bytes(written), file_bytes(in_place)) << r.name;

        const QJsonObject json = read_with_separate_exiftool(written);
        for (const auto& [tag, value] : r.tags)
        {
            if (!tag.endsWith('#'))
            {
                EXPECT_EQ(json.value(tag).toVariant().toString(), value) << r.name << " " << tag.toStdString();
            }
        }
        EXPECT_EQ(json.value("Error").toString(), QString()) << r.name;
    }
}

// False for bytes ExifTool cannot write and for a file that is there
// already (which stays as it was), and the commands after it are answered as
// ever.
TEST_F(tagged_png_test, FailsCleanlyAndTheDriverGoesOn)
{
    const QByteArray png = file_bytes(make_image("a.png", "PNG"));
    const QString taken = folder.filePath(QStringLiteral("taken.png"));
    write_bytes(taken, "someone else's");
    struct row
    {
        const char* name;
        QByteArray bytes;
        QString file;
        exif_tag_map tags;
    };
    const row rows[] = {
        {"not a PNG", QByteArray("this is no picture at all\n"), folder.filePath("x1.png"), {{"Description", "x"}}},
        {"cut off", png.left(png.size() / 2), folder.filePath("x2.png"), {{"Description", "x"}}},
        {"a name that is no tag name", png, folder.filePath("x3.png"), {{"-o", "x"}}},
        {"a file already there", png, taken, {{"Description", "x"}}},
    };
    const QString other = make_image("other.png", "PNG");
    for (const row& r : rows)
    {
        EXPECT_FALSE(exiftool::write_tagged_png(r.bytes, r.file, r.tags)) << r.name;
        EXPECT_FALSE(exiftool::is_stuck()) << r.name;
        EXPECT_EQ(exiftool::read_tags(other).count("ImageWidth"), 1u) << r.name;
    }
    EXPECT_EQ(file_bytes(taken), "someone else's");
}

// Every message logged while it lives, from any thread.
class log_capture
{
public:
    log_capture() { previous = qInstallMessageHandler(&log_capture::handle); }
    ~log_capture() { qInstallMessageHandler(previous); }
    static bool contains(const QString& text)
    {
        const std::lock_guard<std::mutex> lock(mutex());
        return lines().join('\n').contains(text);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex guard;
        return guard;
    }
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const std::lock_guard<std::mutex> lock(mutex());
        lines() << message;
    }
    QtMessageHandler previous;
};

// The files of the folder, hidden ones included.
QStringList folder_files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The names of the files made in a folder while it lives, kept by the
// kernel as they come and read when asked.
class files_made
{
public:
    explicit files_made(const QString& folder) : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor >= 0)
            inotify_add_watch(descriptor, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~files_made()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    files_made(const files_made&) = delete;
    files_made& operator=(const files_made&) = delete;
    QStringList names()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t count; descriptor >= 0 && (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < count;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    made << QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return made;
    }

private:
    int descriptor;
    QStringList made;
};

// Where the bytes in memory cannot reach ExifTool by their name under /proc
// (the check says so), they reach it from a temporary file beside the new
// file, which is gone afterwards; the file written is the same, and the
// road is checked once.
TEST_F(tagged_png_test, WithoutTheRoadFromMemoryTheBytesGoThroughAFileBeside)
{
    int checks = 0;
    exiftool::set_memory_road_check([&checks](const QString& name, int) {
        ++checks;
        EXPECT_TRUE(name.startsWith("/proc/")) << name.toStdString();
        return false;
    });
    struct restore_check
    {
        ~restore_check() { exiftool::set_memory_road_check({}); }
    } restore;
    const QByteArray png = file_bytes(make_image("small.png", "PNG"));
    const exif_tag_map tags{{"Description", "through a file"}, {"Orientation#", "1"}};
    const QString in_place = folder.filePath(QStringLiteral("in_place.png"));
    write_bytes(in_place, png);
    ASSERT_TRUE(exiftool::write_tags(in_place, tags));
    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    files_made made(out);
    for (const QString name : {"first.png", "second.png"})
    {
        const QString written = out + '/' + name;
        ASSERT_TRUE(exiftool::write_tagged_png(png, written, tags)) << name.toStdString();
        EXPECT_EQ(file_bytes(written), file_bytes(in_place)) << name.toStdString();
    }
    // ExifTool read the bytes from a file made beside, once for each.
    EXPECT_EQ(made.names().filter(".bytes.").size(), 2) << made.names().join(", ").toStdString();
    EXPECT_EQ(checks, 1) << "the road is checked once";
    EXPECT_EQ(folder_files(out), (QStringList{"first.png", "second.png"})) << "no temporary is left";
    // Bytes ExifTool cannot write fail as ever, and leave nothing.
    EXPECT_FALSE(exiftool::write_tagged_png("no picture", out + "/third.png", tags));
    EXPECT_EQ(folder_files(out), (QStringList{"first.png", "second.png"}));
}

// Run in a PID namespace of its own without its own /proc (unshare -p -f),
// where this process's id names another process under the /proc mounted.
// Outside it, the test below starts it there.
TEST_F(tagged_png_test, InAPidNamespaceWithoutItsOwnProcTheBytesReachExifTool)
{
    if (qEnvironmentVariableIsEmpty("VELTRIM_TAGGED_PNG_IN_PID_NAMESPACE"))
        GTEST_SKIP() << "run by the test beside it, in a PID namespace";
    log_capture log;
    const QByteArray png = file_bytes(make_image("small.png", "PNG"));
    const exif_tag_map tags{{"Description", "in a namespace"}, {"Orientation#", "1"}};
    const QString in_place = folder.filePath(QStringLiteral("in_place.png"));
    write_bytes(in_place, png);
    ASSERT_TRUE(exiftool::write_tags(in_place, tags));

    // The default check finds the name under /proc is not the bytes'.
    exiftool::set_memory_road_check({});
    ASSERT_TRUE(exiftool::write_tagged_png(png, folder.filePath("checked.png"), tags));
    EXPECT_EQ(file_bytes(folder.filePath("checked.png")), file_bytes(in_place));
    EXPECT_TRUE(log.contains("cannot be named for ExifTool under /proc here"));

    // A check that lets the road pass: the first write's failure settles it.
    exiftool::set_memory_road_check([](const QString&, int) { return true; });
    ASSERT_TRUE(exiftool::write_tagged_png(png, folder.filePath("failed_once.png"), tags));
    EXPECT_EQ(file_bytes(folder.filePath("failed_once.png")), file_bytes(in_place));
    EXPECT_TRUE(log.contains("a write from a file in memory failed where one from a file beside it did not"));
    ASSERT_TRUE(exiftool::write_tagged_png(png, folder.filePath("after.png"), tags));
    EXPECT_EQ(file_bytes(folder.filePath("after.png")), file_bytes(in_place));
    exiftool::set_memory_road_check({});
}

TEST(TaggedPngInPidNamespace, TheBytesReachExifToolWhereTheProcessIdIsAnothersUnderProc)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "unshare or exiftool is not installed";
    for (const QStringList& options : {QStringList{"-p", "-f"}, QStringList{"-U", "-p", "-f", "--map-root-user"}})
    {
        QProcess probe;
        probe.start(unshare, options + QStringList{"true"});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            continue;
        QProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELTRIM_TAGGED_PNG_IN_PID_NAMESPACE", "1");
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(unshare, options + QStringList{QCoreApplication::applicationFilePath(),
                                                   "--gtest_filter=tagged_png_test."
                                                   "InAPidNamespaceWithoutItsOwnProcTheBytesReachExifTool"});
        ASSERT_TRUE(inner.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(inner.readAll());
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
        return;
    }
    GTEST_SKIP() << "no PID namespace can be made here (unshare -p -f needs privileges); the road without /proc "
                    "is tested through the check above";
}
}  // namespace
}  // namespace zev::test
