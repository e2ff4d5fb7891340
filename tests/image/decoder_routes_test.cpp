// Every loader of pictures from outside goes through the decoder process: a
// file that crashes its decoder (a broken PSD, also named .jpg) gives an
// empty result and "Can't load" on each road, and the test process lives on.
#include <iostream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "decoder_fixture.h"
#include "tests/support/decoder_stand_in_script.h"
#include "tools/hostile_pictures/hostile_pictures.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_crossbreed.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_simple.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/picture_header.h"

namespace
{
using decoder_test::captured_error;

struct road
{
    const char* name;
    // Loads the file (or its bytes); true when pixels came back.
    bool (*load)(const QString& path, const QByteArray& bytes);
    bool says_cant_load;
};

const road roads[] = {
    {"photo value", [](const QString& path, const QByteArray&) {
         zev::image_unified<zev::image_freeimage> photo;
         return photo.load(path, true, false, false);
     }, true},
    {"photo bytes", [](const QString&, const QByteArray& bytes) {
         zev::image_freeimage photo;
         photo.loadFromData(bytes, {});
         return photo.is_valid();
     }, true},
    {"Qt file", [](const QString& path, const QByteArray&) { return !zev::read_qimage(path).isNull(); }, false},
    {"Qt bytes", [](const QString& path, const QByteArray& bytes) {
         return !zev::read_qimage(bytes, path).isNull();
     }, false},
    {"grey plane", [](const QString& path, const QByteArray&) {
         zev::image_unified<zev::image_simple<1>> plane;
         return plane.load(path, true, false, false);
     }, false},
    {"view image", [](const QString& path, const QByteArray&) {
         zev::image_unified<zev::image_crossbreed> view;
         return view.load(path, true, false, false);
     }, false},
};

TEST(DecoderRoutes, EveryLoaderSurvivesAFileThatCrashesItsDecoder)
{
    QTemporaryDir folder;
    for (const QString& name : {QStringLiteral("crash.psd"), QStringLiteral("psd-named.jpg")})
    {
        const QByteArray bytes = hostile::named(name).bytes;
        const QString path = folder.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        for (const road& tried : roads)
        {
            captured_error error;
            EXPECT_FALSE(tried.load(path, bytes)) << tried.name << " " << name.toStdString();
            if (tried.says_cant_load)
            {
                EXPECT_NE(error.text.str().find("Can't load "), std::string::npos)
                    << tried.name << " " << name.toStdString() << ": " << error.text.str();
            }
        }
    }
}

QByteArray contents_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_picture(const QString& path, QColor colour)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

// The decoder program while it lives: a stand-in that runs `then` when its
// first request comes, then becomes the real decoder.
class stand_in_decoder
{
public:
    stand_in_decoder(const QString& folder, const QString& then) : real(zev::decoder::program())
    {
        const QString path = folder + QStringLiteral("/decoder-stand-in.sh");
        QFile script(path);
        if (script.open(QIODevice::WriteOnly))
        {
            script.write(test_support::decoder_stand_in_script(then, real).toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        zev::decoder::set_program(path);
    }
    ~stand_in_decoder() { zev::decoder::set_program(real); }

private:
    QString real;
};

// A photo comes with the identity of the file its decoder read and the
// fingerprint of the very bytes decoded, in the decoder process as in this
// one, with its tags or without; when the tags were read from one file and
// the pixels from another (a picture renamed over the path between the two
// reads), it comes without a fingerprint, to be read again.
TEST(DecoderRoutes, APhotoComesWithTheFingerprintOfTheBytesDecoded)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("p.png"));
    const QString other = folder.filePath(QStringLiteral("b.png"));
    const struct
    {
        const char* what;
        bool in_process;
        bool skip_tags;
        bool renamed_before_decoding;
    } rows[] = {
        {"decoder process, with tags", false, false, false},
        {"decoder process, pixels only", false, true, false},
        {"in process, with tags", true, false, false},
        {"renamed over between the tags and the pixels", false, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        write_picture(photo, QColor(200, 40, 40));
        write_picture(other, QColor(40, 40, 200));
        const QString picture_a = zev::fingerprint_of_bytes(contents_of(photo));
        const QString picture_b = zev::fingerprint_of_bytes(contents_of(other));
        ASSERT_NE(picture_a, picture_b);
        const zev::file_identity file_a = zev::file_identity::of(photo);
        const zev::file_identity file_b = zev::file_identity::of(other);
        std::unique_ptr<stand_in_decoder> renaming;
        if (row.renamed_before_decoding)
            renaming = std::make_unique<stand_in_decoder>(
                folder.path(), QStringLiteral("[ -e '%1' ] && mv -f '%1' '%2'").arg(other, photo));
        const bool here_before = zev::decoder::decodes_here();
        zev::decoder::set_decodes_here(row.in_process);
        zev::image_unified<zev::image_freeimage> image;
        zev::picture_identity read;
        const bool loaded = image.load(photo, row.skip_tags, false, true, &read);
        zev::decoder::set_decodes_here(here_before);
        renaming.reset();
        ASSERT_TRUE(loaded);
        const zev::pixel_argb pixel = image.impl.get(2, 2);
        if (row.renamed_before_decoding)
        {
            EXPECT_GT(pixel.blue, 150) << "the picture renamed over it was decoded";
            // The rename is a change of the file's entry: only its inode stays.
            EXPECT_EQ(read.file.inode, file_b.inode);
            EXPECT_TRUE(read.fingerprint.isEmpty()) << "its tags were another file's";
            continue;
        }
        EXPECT_GT(pixel.red, 150);
        EXPECT_EQ(read.file, file_a);
        EXPECT_EQ(read.fingerprint, picture_a);
    }
}
}  // namespace

namespace
{
// The program's standard output and error go to a file while it lives.
class streams_to_file
{
public:
    explicit streams_to_file(const QString& path)
    {
        std::cout.flush();
        std::cerr.flush();
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        saved_out = ::dup(1);
        saved_err = ::dup(2);
        ::dup2(file, 1);
        ::dup2(file, 2);
        ::close(file);
    }
    ~streams_to_file()
    {
        std::cout.flush();
        std::cerr.flush();
        ::dup2(saved_out, 1);
        ::dup2(saved_err, 2);
        ::close(saved_out);
        ::close(saved_err);
    }

private:
    int saved_out = -1;
    int saved_err = -1;
};

// A decoder that floods its standard output (and error) reaches the
// program's log only as an excerpt: what it says is there, the 64 MiB it
// wrote are not, and the picture still comes.
TEST(DecoderRoutes, ADecoderFloodingItsOutputReachesTheLogAsAnExcerpt)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("p.png"));
    write_picture(photo, QColor(200, 40, 40));
    const QString log = folder.filePath(QStringLiteral("log.txt"));
    {
        const stand_in_decoder flooding(
            folder.path(), QStringLiteral("yes 'the decoder has something to say' | head -c 67108864; "
                                          "yes 'and so has its error stream' | head -c 1048576 >&2"));
        const bool here_before = zev::decoder::decodes_here();
        zev::decoder::set_decodes_here(false);
        zev::image_unified<zev::image_freeimage> image;
        bool loaded = false;
        {
            const streams_to_file captured(log);
            loaded = image.load(photo, false, false, true, nullptr);
            // What the reader has not passed on yet comes within moments.
            QThread::msleep(500);
        }
        zev::decoder::set_decodes_here(here_before);
        EXPECT_TRUE(loaded);
    }
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_LT(text.size(), 256 * 1024) << "bytes in the log";
    EXPECT_TRUE(text.contains("the decoder has something to say")) << text.left(2000).constData();
}
}  // namespace
