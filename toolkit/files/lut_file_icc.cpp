// A lookup table as an ICC profile: input class, RGB data, XYZ connection
// space, version 4.2, whose A2B0 tag is identity curves, a 16-bit colour
// lookup table sampled from the table (its output taken as sRGB and turned
// into XYZ), and identity curves.
#include "toolkit/files/lut_rgba_variable.h"

#include <algorithm>
#include <vector>

#include <QFileInfo>
#include <QtGlobal>

#include <lcms2.h>

#include "toolkit/core/replace_file.h"
#include "toolkit/files/lut_file_impl.h"

namespace zev
{
namespace
{
// Builds the profile in memory with Little CMS and writes it to disk only when each step has
// succeeded. save_as_icc owns the profile handle, build_and_save fills header and tags in order,
// and build_a2b0 has the library call the sampler once for each grid point. Failures are logged
// and passed up as false rather than thrown. ZEV_CMS_CHECK returns from the function around it, so
// it belongs only where an early return skips no cleanup.
#define ZEV_CMS_CHECK(expression)                                 \
    if (!(expression))                                            \
    {                                                             \
        qWarning("CMS check: '%s' failed.", #expression);         \
        return false;                                             \
    }

// Borrows both members and owns neither; they must outlive the sampling call that receives this as
// its cargo.
struct sampler_context
{
    const lut_rgba_variable* table;
    cmsHTRANSFORM rgb_to_xyz;
};

// One grid point: the table at the point (trilinear over its own lattice),
// as 16-bit sRGB, converted to 16-bit XYZ.
cmsInt32Number sample_zev_lut_rgba_variable(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const auto* ctx = static_cast<const sampler_context*>(cargo);
    const lut_rgba_variable& table = *ctx->table;
    const int e = table.edge_length;
    int cell[3];
    float fraction[3];
    for (int c = 0; c < 3; ++c)
    {
        const float t = static_cast<float>(in[c] / 65535.0) * static_cast<float>(e - 1);
        // The cell stops at e - 2 so that its upper neighbour exists. With edge 33, input 65535
        // gives t = 32, cell 31 and fraction 1, which is exactly the last node. An edge below 2
        // would wrap the unsigned limit.
        cell[c] = static_cast<int>(std::min(static_cast<unsigned>(t), static_cast<unsigned>(e - 2)));
        fraction[c] = t - static_cast<float>(cell[c]);
    }
    // The eight corners of the cell shrink to four along red, two along green and one along blue.
    lut_node along_red[2][2];
    for (int dg = 0; dg < 2; ++dg)
        for (int db = 0; db < 2; ++db)
            along_red[dg][db] = lut_lerp(table.node_at(cell[0], cell[1] + dg, cell[2] + db),
                                         table.node_at(cell[0] + 1, cell[1] + dg, cell[2] + db), fraction[0]);
    const lut_node along_green[2] = {lut_lerp(along_red[0][0], along_red[1][0], fraction[1]),
                                     lut_lerp(along_red[0][1], along_red[1][1], fraction[1])};
    const lut_node result = lut_lerp(along_green[0], along_green[1], fraction[2]);
    // NaN (a table read from a broken file) gives 0, as values below 0 do.
    auto word = [](float x) {
        if (!(x > 0.0f))
            return cmsUInt16Number(0);
        // The fraction is dropped, not rounded: 0.5 gives 32767. The upper clamp keeps the product
        // within 16 bits.
        return static_cast<cmsUInt16Number>(static_cast<int64_t>(std::min(x, 1.0f) * 65535.0f));
    };
    cmsUInt16Number rgb[3] = {word(result.red), word(result.green), word(result.blue)};
    cmsDoTransform(ctx->rgb_to_xyz, rgb, out, 1);
    // A nonzero result tells the library to go on to the next grid point; zero would stop the
    // sampling.
    return TRUE;
}

// Stores the text as a single en-US entry. cmsWriteTag keeps its own copy, so the local object is
// freed whether or not the write succeeded.
bool write_text_tag(cmsHPROFILE profile, cmsTagSignature signature, const QString& text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (mlu == nullptr)
        return false;
    const char lang[3] = "en";
    const char country[3] = "US";
    bool ok = cmsMLUsetASCII(mlu, lang, country, qUtf8Printable(text));
    if (!ok)
        qWarning("CMS check: '%s' failed.", "cmsMLUsetASCII(mlu, lang, country, qUtf8Printable(text))");
    else if (!(ok = cmsWriteTag(profile, signature, mlu)))
        qWarning("CMS check: '%s' failed.", "cmsWriteTag(profile, signature, mlu)");
    cmsMLUfree(mlu);
    return ok;
}

// The packed table of edge 256 is resampled: the grid then has fewer points
// than the table.
bool build_a2b0(cmsHPROFILE profile, const lut_rgba_variable& table, int grid_points)
{
    // All four start as null, so that release can run after a failure at any step and free just
    // what was created.
    cmsHPROFILE srgb_profile = nullptr;
    cmsHPROFILE xyz_profile = nullptr;
    cmsHTRANSFORM rgb_to_xyz = nullptr;
    cmsPipeline* pipeline = nullptr;
    auto release = [&] {
        if (pipeline)
            cmsPipelineFree(pipeline);
        if (rgb_to_xyz)
            cmsDeleteTransform(rgb_to_xyz);
        if (srgb_profile)
            cmsCloseProfile(srgb_profile);
        if (xyz_profile)
            cmsCloseProfile(xyz_profile);
    };
    // The steps sit in a lambda so that the early returns of ZEV_CMS_CHECK leave only the lambda,
    // and release below still runs.
    auto steps = [&]() -> bool {
        srgb_profile = cmsCreate_sRGBProfile();
        ZEV_CMS_CHECK(srgb_profile);
        xyz_profile = cmsCreateXYZProfile();
        ZEV_CMS_CHECK(xyz_profile);
        // The 16-bit formats match the arrays of three words that the sampler passes in and
        // receives.
        rgb_to_xyz = cmsCreateTransform(srgb_profile, TYPE_RGB_16, xyz_profile, TYPE_XYZ_16, INTENT_PERCEPTUAL,
                                        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ZEV_CMS_CHECK(rgb_to_xyz);
        pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        if (pipeline == nullptr)
            return false;
        // A null curve array makes the library create identity curves for the three channels.
        // Curves, grid, curves is a stage sequence that a version 4 A2B0 tag can hold.
        cmsStage* input_identity_stage = cmsStageAllocToneCurves(nullptr, 3, nullptr);
        ZEV_CMS_CHECK(input_identity_stage);
        ZEV_CMS_CHECK(cmsPipelineInsertStage(pipeline, cmsAT_END, input_identity_stage));
        cmsStage* lut_transform_stage = cmsStageAllocCLut16bit(nullptr, grid_points, 3, 3, nullptr);
        ZEV_CMS_CHECK(lut_transform_stage);
        // Lives on this stack frame, which is enough because the sampling finishes inside the call
        // below and keeps no pointer to it.
        sampler_context ctx{&table, rgb_to_xyz};
        if (!cmsStageSampleCLut16bit(lut_transform_stage, sample_zev_lut_rgba_variable, (void*)&ctx, 0))
        {
            qWarning("CMS check: '%s' failed.",
                     "cmsStageSampleCLut16bit(lut_transform_stage, sample_zev_lut_rgba_variable, (void*)&ctx, 0)");
            // The stage is not in the pipeline yet, so freeing the pipeline would not free it.
            cmsStageFree(lut_transform_stage);
            return false;
        }
        ZEV_CMS_CHECK(cmsPipelineInsertStage(pipeline, cmsAT_END, lut_transform_stage));
        cmsStage* output_identity_stage = cmsStageAllocToneCurves(nullptr, 3, nullptr);
        ZEV_CMS_CHECK(output_identity_stage);
        ZEV_CMS_CHECK(cmsPipelineInsertStage(pipeline, cmsAT_END, output_identity_stage));
        const cmsTagSignature signature = cmsSigAToB0Tag;
        // The profile takes a copy of the pipeline, so release may free the original afterwards.
        ZEV_CMS_CHECK(cmsWriteTag(profile, signature, pipeline));
        return true;
    };
    const bool ok = steps();
    release();
    if (!ok)
        qWarning("Failed to add cmsSigAToB0Tag to profile.");
    return ok;
}

bool build_and_save(cmsHPROFILE profile, const lut_rgba_variable& table, const QString& path)
{
    // cmsCreateRGBProfile marks its result as a display profile; this replaces that class.
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    // Must come before the tags are written: the library picks the stored type of text and lookup
    // tags by the profile version.
    cmsSetProfileVersion(profile, 4.2);
    cmsSetHeaderManufacturer(profile, 0x4B735472);  // "KsTr"

    if (!write_text_tag(profile, cmsSigDeviceMfgDescTag, QStringLiteral("Kestrune")))
    {
        qWarning("Failed to set cmsSigDeviceMfgDescTag text.");
        return false;
    }
    const QString description =
        table.title.empty() ? QFileInfo(path).completeBaseName() : QString::fromStdString(table.title);
    if (!write_text_tag(profile, cmsSigProfileDescriptionTag, description))
    {
        qWarning("Failed to set cmsSigProfileDescriptionTag text.");
        return false;
    }
    // The format keeps the grid count in one byte, so 256 points would not fit. For other edges
    // the grid points fall on the table's own nodes, apart from 16-bit rounding.
    const int grid_points = table.edge_length == lut_rgba_variable::packed_edge_length
                                ? lut_rgba_variable::icc_resampled_grid_points
                                : table.edge_length;
    if (!build_a2b0(profile, table, grid_points))
        return false;
    // The id is a digest of the profile's contents, so it has to follow the last tag and header
    // change.
    if (!cmsMD5computeID(profile))
    {
        qWarning("Failed to compute ICC profile id..");
        return false;
    }
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills the buffer
    // allocated from it.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
    {
        qWarning("Failed to save ICC profile to memory buffer.");
        return false;
    }
    QByteArray bytes(static_cast<int>(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
    {
        qWarning("Failed to save ICC profile to memory buffer.");
        return false;
    }
    bytes.resize(static_cast<int>(size));
    write_failure failure;
    if (!write_file_replacing(path, bytes, &failure))
    {
        const QString reason = qt_error_string(failure.error);
        if (failure.while_opening)
            qWarning("Failed to open ICC profile file %s: %s (%d).", qUtf8Printable(path), qUtf8Printable(reason),
                     failure.error);
        else
            qWarning("Failed to write to %s: %s (%d).", qUtf8Printable(path), qUtf8Printable(reason), failure.error);
        return false;
    }
    return true;
}
}  // namespace

bool lut_rgba_variable::save_as_icc(const QString& path) const
{
    // Null primaries and curves give a profile with a white point but no colorant or curve tags,
    // leaving A2B0 to describe the colours.
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), nullptr, nullptr);
    if (profile == nullptr)
    {
        qWarning("Failed to create empty RGB ICC profile.");
        return false;
    }
    const bool ok = build_and_save(profile, *this, path);
    cmsCloseProfile(profile);
    return ok;
}
}  // namespace zev
