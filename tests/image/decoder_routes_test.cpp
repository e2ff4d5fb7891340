// Every loader of pictures from outside goes through the decoder process: a
// file that crashes its decoder (a broken PSD, also named .jpg) gives an
// empty result and "Can't load" on each road, and the test process lives on.
#include <iostream>
#include <sstream>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tools/hostile_pictures/hostile_pictures.h"
#include "toolkit/image/image_crossbreed.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_simple.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/picture_header.h"

namespace
{
struct captured_error
{
    captured_error() : before(std::cerr.rdbuf(text.rdbuf())) {}
    ~captured_error() { std::cerr.rdbuf(before); }
    std::ostringstream text;
    std::streambuf* before;
};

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
                EXPECT_NE(error.text.str().find("Can't load "), std::string::npos)
                    << tried.name << " " << name.toStdString() << ": " << error.text.str();
        }
    }
}
}  // namespace
