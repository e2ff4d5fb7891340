// PNG text chunks beyond the size limit never reach the tags: neither on a
// photo's load nor in what is carried into its output.
#include <cstdint>
#include <string>
#include <thread>

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/metadata/exiftool_fixture.h"
#include "tests/support/png_chunks.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/metadata/png_text_guard.h"

namespace zev::test
{
namespace
{
using test_support::png_chunk;
using test_support::png_signature;

// A zlib stream of count bytes 'a', made a block at a time.
QByteArray deflated_letters(uint64_t count)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const QByteArray block(64 * 1024, 'a');
    QByteArray out;
    char buffer[64 * 1024];
    uint64_t left = count;
    do
    {
        const uInt take = uInt(std::min<uint64_t>(left, uint64_t(block.size())));
        left -= take;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
        stream.avail_in = take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    return out;
}

// A 2 x 1 grey PNG with the "Title" text "kept" and the text chunk given.
QString write_png(const QString& path, const char* text_type, const QByteArray& text_data)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png_signature());
    file.write(png_chunk("IHDR", QByteArray("\0\0\0\x02\0\0\0\x01\x08\0\0\0\0", 13)));
    file.write(png_chunk("tEXt", QByteArray("Title\0kept", 10)));
    file.write(png_chunk(text_type, text_data));
    file.write(png_chunk("IDAT", qCompress(QByteArray("\0\x10\x20", 3)).mid(4)));
    file.write(png_chunk("IEND", QByteArray()));
    return path;
}

// Collects the warnings written while it lives.
class guard_warning_capture
{
public:
    guard_warning_capture() { previous = qInstallMessageHandler(&guard_warning_capture::handle); }
    ~guard_warning_capture() { qInstallMessageHandler(previous); }
    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            warnings().append(message);
    }
    QtMessageHandler previous;
};

class png_text_test : public real_exiftool_test
{
protected:
    void SetUp() override
    {
        real_exiftool_test::SetUp();
        max_png_text_bytes = 1024 * 1024;
    }
    void TearDown() override { max_png_text_bytes = default_max_png_text_bytes; }
};

TEST_F(png_text_test, TextChunksBeyondTheLimitAreSkippedWithALogLine)
{
    constexpr uint64_t huge = 30 * 1024 * 1024;  // inflated; some 30 KB in the file
    struct row
    {
        const char* name;
        const char* type;
        QByteArray data;
    };
    const row rows[] = {
        {"ztxt", "zTXt", QByteArray("Comment\0\0", 9) + deflated_letters(huge)},
        {"itxt", "iTXt", QByteArray("Comment\0\x01\0\0\0", 12) + deflated_letters(huge)},
        {"text", "tEXt", QByteArray("Comment\0", 8) + QByteArray(2 * 1024 * 1024, 'a')},
        // A translated keyword too long to find the text behind it.
        {"itxt keyword", "iTXt",
         QByteArray("Comment\0\x01\0en\0", 13) + QByteArray(3000, 'k') + QByteArray(1, '\0') + deflated_letters(100)},
    };
    for (const row& test : rows)
    {
        SCOPED_TRACE(test.name);
        const QString path = write_png(folder.filePath(QString::fromLatin1(test.name) + ".png"), test.type, test.data);
        guard_warning_capture capture;
        guard_warning_capture::warnings().clear();
        const exif_tag_map tags = exiftool::read_tags(path);
        const QStringList warnings = guard_warning_capture::warnings();

        EXPECT_EQ(tags.count(QStringLiteral("Comment")), 0u);
        ASSERT_EQ(tags.count(QStringLiteral("Title")), 1u);
        EXPECT_EQ(tags.at(QStringLiteral("Title")), QStringLiteral("kept"));
        EXPECT_EQ(tags.at(QStringLiteral("FileName")), QFileInfo(path).fileName());
        EXPECT_EQ(tags.at(QStringLiteral("Directory")), QFileInfo(path).absolutePath());
        const QString expected = QStringLiteral("Skipping the %1 text chunk \"Comment\"").arg(test.type);
        EXPECT_EQ(warnings.filter(expected).size(), 1) << warnings.join('\n').toStdString();

        // What is carried into an output file is read the same way.
        const exif_tag_map selected = exiftool::read_selected_tags(path, {QStringLiteral("Comment")});
        EXPECT_EQ(selected.count(QStringLiteral("Comment")), 0u);
    }
}

TEST_F(png_text_test, ManyPlainTextChunksBelowTheLimitAreBoundedTogether)
{
    // Ten tEXt chunks of 1 MiB less a little each: every one below the
    // limit, together beyond what the file's text may hold.
    const QString path = folder.filePath("pieces.png");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png_signature());
        file.write(png_chunk("IHDR", QByteArray("\0\0\0\x02\0\0\0\x01\x08\0\0\0\0", 13)));
        for (int piece = 0; piece < 10; ++piece)
            file.write(png_chunk("tEXt", QByteArray("Note") + QByteArray::number(piece) + QByteArray(1, '\0') +
                                             QByteArray(1024 * 1024 - 100, 'a')));
        file.write(png_chunk("IDAT", qCompress(QByteArray("\0\x10\x20", 3)).mid(4)));
        file.write(png_chunk("IEND", QByteArray()));
    }
    guard_warning_capture capture;
    guard_warning_capture::warnings().clear();
    const exif_tag_map tags = exiftool::read_tags(path);
    int notes = 0;
    for (int piece = 0; piece < 10; ++piece)
        notes += int(tags.count(QStringLiteral("Note%1").arg(piece)));
    EXPECT_GT(notes, 0);
    EXPECT_LT(notes, 10);
    EXPECT_FALSE(guard_warning_capture::warnings().filter(QStringLiteral("Skipping a tEXt chunk")).isEmpty())
        << guard_warning_capture::warnings().join('\n').toStdString();
}

TEST_F(png_text_test, TextChunksWithinTheLimitAreRead)
{
    const QString path = write_png(folder.filePath("small.png"), "zTXt",
                                   QByteArray("Comment\0\0", 9) + deflated_letters(1000 * 1000));
    const exif_tag_map tags = exiftool::read_tags(path);
    ASSERT_EQ(tags.count(QStringLiteral("Comment")), 1u);
    EXPECT_EQ(tags.at(QStringLiteral("Comment")).size(), 1000 * 1000);
    EXPECT_EQ(tags.at(QStringLiteral("Directory")), QFileInfo(path).absolutePath());
}
// A PNG still being written, 1.5 GB long but mostly not filled yet: its
// last chunk claims more bytes than are there, or zeros follow its header.
// ExifTool is not handed it (it would take the claimed length whole into
// memory, or walk the zeros twelve bytes at a time); a whole PNG is.
TEST_F(png_text_test, APngStillBeingWrittenIsNotHandedToExifTool)
{
    const QByteArray start = png_signature() + png_chunk("IHDR", QByteArray("\0\0\0\x02\0\0\0\x01\x08\0\0\0\0", 13)) +
                             png_chunk("tEXt", QByteArray("Title\0kept", 10));
    struct row
    {
        const char* name;
        QByteArray bytes;
        bool handed;
    };
    const row rows[] = {
        {"zeros", start, false},
        {"long-private-chunk", start + test_support::png_number(1500000000u) + "prVt", false},
        {"long-idat", start + test_support::png_number(1500000000u) + "IDAT", false},
        {"whole", start + png_chunk("IDAT", qCompress(QByteArray("\0\x10\x20", 3)).mid(4)) + png_chunk("IEND", {}),
         true},
    };
    for (const row& test : rows)
    {
        SCOPED_TRACE(test.name);
        const QString path = folder.filePath(QString::fromLatin1(test.name) + ".png");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test.bytes);
        if (!test.handed)
        {
            ASSERT_TRUE(file.resize(qint64(1500) * 1024 * 1024));
        }
        file.close();
        guard_warning_capture capture;
        guard_warning_capture::warnings().clear();
        const png_text_guard guard(path);
        EXPECT_EQ(guard.tag_source(), test.handed ? path : QString());
        const QStringList warnings = guard_warning_capture::warnings();
        EXPECT_EQ(warnings.filter(QStringLiteral("end before its IEND")).size(), test.handed ? 0 : 1)
            << warnings.join('\n').toStdString();
        const exif_tag_map tags = exiftool::read_tags(path);
        EXPECT_EQ(tags.count(QStringLiteral("Title")), test.handed ? 1u : 0u);
    }
}
// A whole PNG followed by 1.5 GB (zeros that take no disk): ExifTool would
// walk the zeros twelve bytes at a time for minutes. Its tags are read from
// a copy that ends at its IEND chunk, whole and at once; a short tail is
// read as it is.
TEST_F(png_text_test, APngFollowedByGigabytesHasItsTagsReadWithoutThem)
{
    const QByteArray png = png_signature() + png_chunk("IHDR", QByteArray("\0\0\0\x02\0\0\0\x01\x08\0\0\0\0", 13)) +
                           png_chunk("tEXt", QByteArray("Title\0kept", 10)) +
                           png_chunk("IDAT", qCompress(QByteArray("\0\x10\x20", 3)).mid(4)) + png_chunk("IEND", {});
    // ExifTool's own time-out, far beyond a read of the copy, far short of
    // one of the zeros.
    exiftool::set_command_timeout(20000);
    const struct
    {
        const char* name;
        qint64 tail;
        bool copied;
    } rows[] = {
        {"long", qint64(1536) << 20, true},
        {"short", 4096, false},
    };
    for (const auto& test : rows)
    {
        SCOPED_TRACE(test.name);
        const QString path = folder.filePath(QString::fromLatin1(test.name) + ".png");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        ASSERT_TRUE(file.resize(png.size() + test.tail));
        file.close();
        const png_text_guard guard(path);
        EXPECT_EQ(guard.tag_source() != path, test.copied);
        if (test.copied)
        {
            EXPECT_EQ(QFileInfo(guard.tag_source()).size(), png.size());
        }
        const exif_tag_map tags = exiftool::read_tags(path);
        ASSERT_EQ(tags.count(QStringLiteral("Title")), 1u) << "ExifTool did not answer";
        EXPECT_EQ(tags.at(QStringLiteral("Title")), QStringLiteral("kept"));
        EXPECT_EQ(tags.at(QStringLiteral("Directory")), QFileInfo(path).absolutePath());
    }
}
// A PNG on a share whose reads stall: its chunks are walked by a child
// process, so no thread of this one waits in the kernel's read (where it
// could not end, nor let the program end, until the share answered).
TEST(PngTextGuardStalled, AStalledReadHoldsAChildProcessNotAThreadOfThisOne)
{
    test_support::stalled_mount disk("stalled.png", 1 << 20);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    std::atomic<bool> walked{false};
    std::thread walker([&disk, &walked] {
        const png_text_guard guard(disk.path());
        walked = true;
    });
    for (int tries = 0; disk.stalled_reads() < 1 && tries < 5000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(disk.stalled_reads(), 1);
    EXPECT_EQ(test_support::threads_waiting_on_a_share(), 0) << "a thread of this process waits in the stalled read";
    disk.release();
    walker.join();
    EXPECT_TRUE(walked);
    EXPECT_FALSE(disk.released_by_safety_net());
}
}  // namespace
}  // namespace zev::test
