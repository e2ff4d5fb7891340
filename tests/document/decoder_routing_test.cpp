// Every road that reads a picture from outside goes through the decoder
// process: with the decoder program missing (the decoders kept idle so far
// belong to the program named before, and none is taken again), each road
// fails with the decoder client's own sentence. The file is a plain small
// PNG that any reader in this process would decode, so a road that bypasses
// the decoder shows up as a loaded picture.
#include <iostream>
#include <sstream>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "src/document/side_file_planes.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_crossbreed.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_simple.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/picture_header.h"

namespace
{
// The decoder program as this test names it, put back however the test ends.
class missing_decoder
{
public:
    explicit missing_decoder(const QString& program) : program_before(zev::decoder::program())
    {
        zev::decoder::set_program(program);
    }
    ~missing_decoder() { zev::decoder::set_program(program_before); }

private:
    QString program_before;
};

struct road
{
    const char* name;
    // Loads the file (or its bytes); true when pixels came back.
    bool (*load)(const QString& path, const QByteArray& bytes);
};

const road roads[] = {
    {"photo value", [](const QString& path, const QByteArray&) {
         zev::image_unified<zev::image_freeimage> photo;
         return photo.load(path, true, false, false);
     }},
    {"photo bytes", [](const QString&, const QByteArray& bytes) {
         zev::image_freeimage photo;
         photo.loadFromData(bytes, {});
         return photo.is_valid();
     }},
    {"Qt file", [](const QString& path, const QByteArray&) { return !zev::read_qimage(path).isNull(); }},
    {"Qt bytes", [](const QString& path, const QByteArray& bytes) { return !zev::read_qimage(bytes, path).isNull(); }},
    {"grey plane", [](const QString& path, const QByteArray&) {
         zev::image_unified<zev::image_simple<1>> plane;
         return plane.load(path, true, false, false);
     }},
    {"view image", [](const QString& path, const QByteArray&) {
         zev::image_unified<zev::image_crossbreed> view;
         return view.load(path, true, false, false);
     }},
    {"side-file planes", [](const QString& path, const QByteArray&) {
         QString refusal;
         return vel::read_side_file_planes(path, QSize(8, 6), vel::planes_size::the_photos, refusal).has_value();
     }},
};

TEST(DecoderRoutes, EveryRoutedRoadFailsWithTheDecodersOwnTextWhenTheDecoderIsMissing)
{
    QTemporaryDir folder;
    QImage image(8, 6, QImage::Format_Grayscale8);
    image.fill(90);
    const QString path = folder.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString missing = folder.filePath(QStringLiteral("no-decoder-here"));

    const missing_decoder guard(missing);
    // The client's sentence for a decoder program that could not be started.
    const std::string said = "The picture decoder " + missing.toStdString() + " could not be started.";
    for (const road& tried : roads)
    {
        std::ostringstream text;
        std::streambuf* const before = std::cerr.rdbuf(text.rdbuf());
        const bool loaded = tried.load(path, bytes);
        std::cerr.rdbuf(before);
        EXPECT_FALSE(loaded) << tried.name;
        EXPECT_NE(text.str().find(said), std::string::npos) << tried.name << ": " << text.str();
    }
}
}  // namespace
