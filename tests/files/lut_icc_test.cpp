#include <algorithm>
#include <cmath>
#include <memory>

#include <QFile>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <lcms2_plugin.h>

#include "tests/files/files_fixture.h"
#include "toolkit/files/lut_rgba_variable.h"
#include "toolkit/image/icc_profile.h"

namespace
{
using zev::lut_rgba_variable;

struct profile_closer
{
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using profile_ptr = std::unique_ptr<void, profile_closer>;

profile_ptr open(const QString& path)
{
    return profile_ptr(cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r"));
}

QString text_tag(cmsHPROFILE profile, cmsTagSignature signature)
{
    const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, signature));
    if (mlu == nullptr)
        return {};
    char text[256] = {};
    cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
    return QString::fromUtf8(text);
}

// XYZ (16-bit encoding) of an sRGB colour, as the profile's table should hold it.
void srgb_to_xyz16(const cmsUInt16Number rgb[3], cmsUInt16Number xyz[3])
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz_profile = cmsCreateXYZProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, xyz_profile, TYPE_XYZ_16, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsDoTransform(transform, rgb, xyz, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyz_profile);
}

TEST(LutIccProfile, ReopensAsAnInputRgbProfileWithTheTableInItsA2B0)
{
    files_test::temporary_folder folder;
    lut_rgba_variable table;
    table.reset(1.0f);
    // Swap red and blue, so the table is visibly not the identity.
    for (zev::lut_node& node : table.nodes)
        std::swap(node.red, node.blue);
    const QString path = folder.file("Warm Look.icc");
    ASSERT_TRUE(table.save_as_icc(path));

    profile_ptr profile = open(path);
    ASSERT_TRUE(profile);
    EXPECT_EQ(cmsGetDeviceClass(profile.get()), cmsSigInputClass);
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile.get()), cmsSigXYZData);
    EXPECT_NEAR(cmsGetProfileVersion(profile.get()), 4.2, 1e-9);
    EXPECT_EQ(cmsGetHeaderManufacturer(profile.get()), 0x4B735472u);
    EXPECT_EQ(zev::icc_profile_description(profile.get()), "Warm Look");
    EXPECT_EQ(text_tag(profile.get(), cmsSigDeviceMfgDescTag), "Kestrune");
    cmsUInt8Number id[16] = {};
    cmsGetHeaderProfileID(profile.get(), id);
    EXPECT_NE(std::count(id, id + 16, 0), 16);

    const auto* pipeline = static_cast<const cmsPipeline*>(cmsReadTag(profile.get(), cmsSigAToB0Tag));
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(cmsPipelineStageCount(pipeline), 3u);
    for (int r : {0, 5, 16})
        for (int g : {0, 9, 16})
            for (int b : {0, 3, 16})
            {
                const cmsUInt16Number in[3] = {cmsUInt16Number(r * 65535 / 16), cmsUInt16Number(g * 65535 / 16),
                                               cmsUInt16Number(b * 65535 / 16)};
                const cmsUInt16Number swapped[3] = {in[2], in[1], in[0]};
                cmsUInt16Number expected[3];
                srgb_to_xyz16(swapped, expected);
                cmsUInt16Number got[3];
                cmsPipelineEval16(in, got, pipeline);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], expected[c], 2) << r << " " << g << " " << b;
            }
}

TEST(LutIccProfile, TitleWinsOverTheFileName)
{
    files_test::temporary_folder folder;
    lut_rgba_variable table;
    table.reset(1.0f);
    table.title = "Evening";
    const QString path = folder.file("Warm Look.icc");
    ASSERT_TRUE(table.save_as_icc(path));
    profile_ptr profile = open(path);
    ASSERT_TRUE(profile);
    EXPECT_EQ(zev::icc_profile_description(profile.get()), "Evening");
}

// Grid points per axis of the profile's colour lookup table stage; 0 when it has none.
unsigned clut_grid_points(const cmsPipeline* pipeline)
{
    for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(pipeline); stage != nullptr; stage = cmsStageNext(stage))
        if (cmsStageType(stage) == cmsSigCLutElemType)
            return static_cast<const _cmsStageCLutData*>(cmsStageData(stage))->Params->nSamples[0];
    return 0;
}

// Every table a file can bring has its own grid in the profile; only the packed
// table of edge 256, which an ICC grid cannot hold, is resampled.
TEST(LutIccProfile, GridHasTheTablesEdgeLength)
{
    files_test::temporary_folder folder;
    const struct
    {
        int edge;
        unsigned grid;
    } cases[] = {{2, 2}, {17, 17}, {66, 66}, {256, 33}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.edge);
        lut_rgba_variable table;
        table.edge_length = c.edge;
        table.reset(1.0f);
        const QString path = folder.file("grid.icc");
        ASSERT_TRUE(table.save_as_icc(path));
        profile_ptr profile = open(path);
        ASSERT_TRUE(profile);
        const auto* pipeline = static_cast<const cmsPipeline*>(cmsReadTag(profile.get(), cmsSigAToB0Tag));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(clut_grid_points(pipeline), c.grid);
    }
}

TEST(LutIccProfile, PackedTableIsResampled)
{
    files_test::temporary_folder folder;
    lut_rgba_variable identity;
    identity.reset(1.0f);
    lut_rgba_variable table;
    table.edge_length = 256;
    table.values_full = identity.expand();
    table.nodes.clear();
    const QString path = folder.file("full.icc");
    ASSERT_TRUE(table.save_as_icc(path));
    profile_ptr profile = open(path);
    ASSERT_TRUE(profile);
    const auto* pipeline = static_cast<const cmsPipeline*>(cmsReadTag(profile.get(), cmsSigAToB0Tag));
    ASSERT_NE(pipeline, nullptr);
    const cmsUInt16Number white[3] = {65535, 65535, 65535};
    cmsUInt16Number expected[3], got[3];
    srgb_to_xyz16(white, expected);
    cmsPipelineEval16(white, got, pipeline);
    EXPECT_NEAR(got[1], expected[1], 2);
}

TEST(LutIccProfile, UnwritableFolderIsReported)
{
    files_test::message_recorder messages;
    lut_rgba_variable table;
    table.reset(1.0f);
    EXPECT_FALSE(table.save_as_icc("/nonexistent/folder/x.icc"));
    EXPECT_TRUE(messages.contains("Failed to open ICC profile file /nonexistent/folder/x.icc"));
}
}  // namespace
