#include "toolkit/image/colour_transforms.h"

#include <chrono>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "decoder_fixture.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/profile_work.h"

namespace
{
using namespace decoder_test;
namespace colour = zev::colour_transforms;

QByteArray saved(cmsHPROFILE profile)
{
    QByteArray bytes = colour::profile_bytes(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// sRGB with a copyright text that makes it about `bytes` long: a real
// profile in every other respect, as large as the test needs.
QByteArray padded_srgb(qint64 bytes)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    // Stored as UTF-16: two bytes a character.
    cmsMLUsetASCII(text, "en", "US", std::string(std::size_t(bytes / 2), 'c').c_str());
    cmsWriteTag(profile, cmsSigCopyrightTag, text);
    cmsMLUfree(text);
    return saved(profile);
}

// An RGB profile whose device-to-PCS and PCS-to-device pipelines are long
// chains of float stages (matrices between small colour tables, so that no
// two stages can be joined): every colour a transform samples runs through
// all of them. seed makes profiles of equal length that differ.
QByteArray long_pipeline_profile(int pairs, float seed)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    const cmsFloat64Number matrix[9] = {0.999, 0.0005, 0.0005, 0.0005, 0.999, 0.0005, 0.0005, 0.0005, 0.999};
    const cmsFloat64Number offset[3] = {0.0, 0.0, 0.0};
    cmsFloat32Number table[8 * 3];
    for (int node = 0; node < 8; ++node)
        for (int channel = 0; channel < 3; ++channel)
            table[node * 3 + channel] = float((node >> (2 - channel)) & 1) * (1.0f - seed);
    for (int i = 0; i < pairs; ++i)
    {
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, offset));
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocCLutFloat(nullptr, 2, 3, 3, table));
    }
    for (cmsTagSignature tag : {cmsSigDToB0Tag, cmsSigBToD0Tag})
        cmsWriteTag(profile, tag, pipeline);
    cmsPipelineFree(pipeline);
    return saved(profile);
}

colour::recipe to_srgb(const QByteArray& from)
{
    return {from, colour::srgb_bytes(), TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0};
}

class time_limit
{
public:
    explicit time_limit(std::chrono::milliseconds limit) : before(colour::set_time_limit(limit)) {}
    ~time_limit()
    {
        colour::set_time_limit(before);
        // The builds given up on end before the next test counts on the processor.
        QElapsedTimer waited;
        waited.start();
        while (colour::builds_given_up_running() && waited.elapsed() < 120000)
            QThread::msleep(20);
    }

private:
    std::chrono::milliseconds before;
};

// The time limit's own tests build profiles that the bound on their work
// would refuse before the build starts.
class work_bounds_lifted
{
public:
    work_bounds_lifted() : before(colour::set_most_stages(1u << 30)) {}
    ~work_bounds_lifted() { colour::set_most_stages(before); }

private:
    cmsUInt32Number before;
};

FIICCPROFILE record_of(const QByteArray& bytes)
{
    FIICCPROFILE record{};
    record.data = const_cast<char*>(bytes.constData());
    record.size = DWORD(bytes.size());
    return record;
}

QByteArray embedded(const zev::image_freeimage& image)
{
    const FIICCPROFILE* profile = image.icc_profile_data();
    return profile != nullptr && profile->data != nullptr
               ? QByteArray(static_cast<const char*>(profile->data), int(profile->size))
               : QByteArray();
}

TEST(ColourTransforms, ATransformIsBuiltOnceAndSharedByEveryCopyOfAPicture)
{
    const QByteArray adobe = saved(zev::image_freeimage::load_adobe_rgb_profile());
    const colour::outcome first = colour::shared(to_srgb(adobe));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(colour::shared(to_srgb(adobe)).get(), first.get());
    // A fresh sRGB profile differs from the remembered one only in its date.
    cmsHPROFILE fresh = cmsCreate_sRGBProfile();
    EXPECT_EQ(colour::shared({adobe, colour::profile_bytes(fresh), TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0}).get(),
              first.get());
    cmsCloseProfile(fresh);

    zev::image_freeimage photo(4, 4, zev::pixel_argb::from_rgba(10, 20, 30));
    const FIICCPROFILE record = record_of(adobe);
    photo.set_icc_profile(&record);
    EXPECT_EQ(photo.icc_profile_transform(), first.get());
    const zev::image_freeimage copy(photo);
    zev::image_freeimage assigned(2, 2);
    assigned = photo;
    for (const zev::image_freeimage* image : {&copy, static_cast<const zev::image_freeimage*>(&assigned)})
    {
        EXPECT_EQ(image->icc_profile_transform(), photo.icc_profile_transform());
        EXPECT_EQ(image->icc_profile_transform_reverse(), photo.icc_profile_transform_reverse());
    }
    // Another depth is another transform, built for its samples.
    zev::image_freeimage deep(photo);
    deep.convert_to_64_bits();
    ASSERT_NE(deep.icc_profile_transform(), nullptr);
    EXPECT_NE(deep.icc_profile_transform(), photo.icc_profile_transform());
}

TEST(ColourTransforms, AProfileLargerThanAnyRealOneIsRefusedAndThePictureTakenAsSrgb)
{
    const QByteArray large = padded_srgb(colour::largest_profile_bytes + 1000);
    ASSERT_GT(large.size(), colour::largest_profile_bytes);

    captured_error error;
    const colour::outcome refused = colour::shared(to_srgb(large));
    EXPECT_EQ(refused.get(), nullptr);
    EXPECT_NE(refused.refusal.indexOf("more than any colour profile (at most 4194304)"), -1)
        << refused.refusal.toStdString();

    zev::image_freeimage photo(4, 4, zev::pixel_argb::from_rgba(10, 20, 30));
    const FIICCPROFILE record = record_of(large);
    photo.set_icc_profile(&record);
    EXPECT_EQ(embedded(photo), colour::srgb_bytes());
    EXPECT_NE(photo.icc_profile_transform(), nullptr);
    EXPECT_NE(error.str().find("The picture's colour profile is not used: it holds " + std::to_string(large.size()) +
                               " bytes, more than any colour profile"),
              std::string::npos)
        << error.str();

    // A photo that embeds one opens as sRGB, through the decoder as in process.
    zev::image_freeimage source(8, 8, zev::pixel_argb::from_rgba(200, 100, 50));
    FreeImage_CreateICCProfile(source.bitmap(), const_cast<char*>(large.constData()), long(large.size()));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large profile.png"));
    ASSERT_TRUE(source.save(path, -1, 1, QStringLiteral("PNG")));
    for (const bool here : {false, true})
    {
        SCOPED_TRACE(here ? "in process" : "decoder");
        const decoding_here* in_process = here ? new decoding_here : nullptr;
        captured_error said;
        const zev::image_freeimage loaded(path, false, {});
        delete in_process;
        ASSERT_TRUE(loaded.is_valid()) << said.str();
        EXPECT_LE(embedded(loaded).size(), colour::largest_profile_bytes);
        EXPECT_NE(loaded.icc_profile_transform(), nullptr);
        EXPECT_NE(said.str().find(path.toStdString() + "'s colour profile is not used: it holds"), std::string::npos)
            << said.str();
    }
}

TEST(ColourTransforms, ATransformPastTheTimeLimitIsGivenUpWhileTheWindowGoesOnAndThePhotoOpensAsSrgb)
{
    // Seconds of work for Little CMS; the limit is a tenth of them.
    const work_bounds_lifted lifted;
    const QByteArray hostile = long_pipeline_profile(220, 0.001f);
    ASSERT_LE(hostile.size(), colour::largest_profile_bytes);
    // What a photo taken as sRGB needs is built beforehand, under no pressure.
    ASSERT_NE(colour::shared(to_srgb(colour::srgb_bytes())).get(), nullptr);
    const time_limit limit(std::chrono::milliseconds(250));
    bool timer_fired = false;
    QTimer::singleShot(0, [&timer_fired] { timer_fired = true; });
    captured_error error;
    const colour::outcome given_up = colour::shared(to_srgb(hostile));
    EXPECT_EQ(given_up.get(), nullptr);
    EXPECT_TRUE(timer_fired) << "the GUI thread's events waited for the build";
    EXPECT_NE(given_up.refusal.indexOf("its transform took longer than 250 ms to build"), -1)
        << given_up.refusal.toStdString();
    EXPECT_NE(error.str().find("its transform took longer than 250 ms to build"), std::string::npos);

    // Remembered: the same profile is not built again, and a picture that
    // carries it is taken as sRGB.
    EXPECT_EQ(colour::shared(to_srgb(hostile)).refusal, given_up.refusal);
    // It is slow with any other profile and formats too, and is not tried
    // again; sRGB, built in time before, stays in use.
    EXPECT_EQ(colour::shared({colour::srgb_bytes(), hostile, TYPE_RGBA_16, TYPE_RGBA_16, INTENT_PERCEPTUAL, 0}).refusal,
              given_up.refusal);
    EXPECT_NE(colour::shared({colour::srgb_bytes(), colour::srgb_bytes(), TYPE_RGBA_16, TYPE_RGBA_16,
                              INTENT_PERCEPTUAL, 0})
                  .get(),
              nullptr);
    zev::image_freeimage photo(4, 4, zev::pixel_argb::from_rgba(10, 20, 30));
    const FIICCPROFILE record = record_of(hostile);
    photo.set_icc_profile(&record);
    EXPECT_EQ(embedded(photo), colour::srgb_bytes());
    EXPECT_NE(photo.icc_profile_transform(), nullptr);

    zev::image_freeimage source(8, 8, zev::pixel_argb::from_rgba(200, 100, 50));
    FreeImage_CreateICCProfile(source.bitmap(), const_cast<char*>(hostile.constData()), long(hostile.size()));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("slow profile.tif"));
    ASSERT_TRUE(source.save(path, -1, 1, QStringLiteral("TIFF")));
    const decoding_here in_process;
    const zev::image_freeimage loaded(path, false, {});
    ASSERT_TRUE(loaded.is_valid()) << error.str();
    EXPECT_EQ(embedded(loaded), colour::srgb_bytes());
    EXPECT_NE(loaded.icc_profile_transform(), nullptr);
    EXPECT_NE(error.str().find(path.toStdString() + " is taken as sRGB."), std::string::npos) << error.str();
}

// A profile whose transform would keep a core busy for minutes (thousands of
// stages in a table) is refused before its build starts, so no build goes
// on after the refusal, whichever side of the transform it is on; a real
// profile's tables pass.
TEST(ColourTransforms, AProfileWithMoreWorkThanAnyRealOneIsRefusedBeforeItsBuildStarts)
{
    const QByteArray hostile = long_pipeline_profile(2000, 0.003f);
    ASSERT_LE(hostile.size(), colour::largest_profile_bytes);
    // Far longer than reading the profile takes on a loaded machine, far
    // shorter than building it would: the refusal comes from counting.
    const time_limit limit(std::chrono::seconds(30));
    captured_error error;
    for (const colour::recipe& wanted : {to_srgb(hostile), colour::recipe{colour::srgb_bytes(), hostile}})
    {
        const colour::outcome refused = colour::shared(wanted);
        EXPECT_EQ(refused.get(), nullptr);
        EXPECT_NE(refused.refusal.indexOf("its table D2B0 has 4000 stages, more than 64"), -1)
            << refused.refusal.toStdString();
        EXPECT_FALSE(colour::builds_given_up_running()) << "a build goes on after its refusal";
    }
    EXPECT_NE(error.str().find("stages, more than 64"), std::string::npos) << error.str();
    EXPECT_TRUE(colour::work_refusal(colour::srgb_bytes()).isEmpty());
}

// Each test runs in a process of its own, so here the slow transform is the
// first one built: sRGB has not been seen in a transform built in time.
TEST(ColourTransforms, ASlowFirstTransformLeavesSrgbInUse)
{
    const work_bounds_lifted lifted;
    const QByteArray hostile = long_pipeline_profile(220, 0.002f);
    {
        const time_limit limit(std::chrono::milliseconds(250));
        captured_error error;
        EXPECT_NE(colour::shared(to_srgb(hostile)).refusal.indexOf("took longer than 250 ms"), -1) << error.str();
    }
    EXPECT_EQ(colour::shared(to_srgb(hostile)).get(), nullptr);
    const colour::outcome srgb = colour::shared({colour::srgb_bytes(), colour::srgb_bytes(), TYPE_RGBA_16,
                                                 TYPE_RGBA_16, INTENT_PERCEPTUAL, 0});
    EXPECT_NE(srgb.get(), nullptr) << srgb.refusal.toStdString();
    zev::image_freeimage photo(4, 4, zev::pixel_argb::from_rgba(10, 20, 30));
    const FIICCPROFILE record = record_of(hostile);
    photo.set_icc_profile(&record);
    EXPECT_EQ(embedded(photo), colour::srgb_bytes());
    EXPECT_NE(photo.icc_profile_transform(), nullptr);
}
}  // namespace

namespace
{
// Within one bound on a command's waits (a partner's command, with its own
// reason about a drive), a transform that takes too long is given up alone:
// the next profile's transform is still built, the bound is not said to be
// reached, and only the slow profile stays refused.
TEST(ColourTransforms, ASlowTransformWithinACommandsBoundIsGivenUpAlone)
{
    const work_bounds_lifted lifted;
    const QByteArray hostile = long_pipeline_profile(220, 0.005f);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Another real profile");
    cmsWriteTag(srgb, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    const QByteArray other = saved(srgb);
    // What a photo taken as sRGB needs is built beforehand, under no pressure.
    ASSERT_NE(colour::shared(to_srgb(colour::srgb_bytes())).get(), nullptr);
    const time_limit limit(std::chrono::milliseconds(250));
    captured_error error;
    const zev::decoder::waits_bound bound(std::chrono::steady_clock::now() + std::chrono::minutes(5),
                                          QStringLiteral("The drive did not answer."));
    const colour::outcome slow = colour::shared(to_srgb(hostile));
    EXPECT_EQ(slow.get(), nullptr);
    EXPECT_NE(slow.refusal.indexOf("its transform took longer than 250 ms to build"), -1)
        << slow.refusal.toStdString();
    const colour::outcome next = colour::shared(to_srgb(other));
    EXPECT_NE(next.get(), nullptr) << next.refusal.toStdString();
    EXPECT_TRUE(next.refusal.isEmpty()) << next.refusal.toStdString();
    EXPECT_FALSE(bound.reached()) << "the command's answer would blame its drive";
    EXPECT_EQ(colour::shared(to_srgb(hostile)).refusal, slow.refusal);
}

// A command's bound that ends before a build's own limit ends the wait with
// the command's reason, and the profile is not taken for a slow one for it.
TEST(ColourTransforms, ACommandsBoundEndingFirstGivesItsOwnReason)
{
    const work_bounds_lifted lifted;
    const QByteArray hostile = long_pipeline_profile(220, 0.006f);
    ASSERT_NE(colour::shared(to_srgb(colour::srgb_bytes())).get(), nullptr);
    const time_limit limit(std::chrono::seconds(20));
    const zev::decoder::waits_bound bound(std::chrono::steady_clock::now() + std::chrono::milliseconds(200),
                                          QStringLiteral("The command ran out of time."));
    const colour::outcome ended = colour::shared(to_srgb(hostile));
    EXPECT_EQ(ended.get(), nullptr);
    EXPECT_EQ(ended.refusal, "The command ran out of time.");
    EXPECT_TRUE(bound.reached());
}
}  // namespace
