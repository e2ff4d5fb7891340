#include "toolkit/image/profile_work.h"

#include <array>
#include <atomic>

namespace zev::colour_transforms
{
namespace
{
std::atomic<cmsUInt32Number> most_stages{default_most_stages};

QString tag_name(cmsTagSignature signature)
{
    QString name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += QChar::fromLatin1(char((cmsUInt32Number(signature) >> shift) & 0xFF));
    return name;
}
}  // namespace

QString work_refusal(cmsHPROFILE profile)
{
    if (profile == nullptr)
        return {};
    // Every table Little CMS builds a transform from.
    static constexpr std::array<cmsTagSignature, 18> tables = {
        cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,    cmsSigBToA1Tag,    cmsSigBToA2Tag,
        cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag,    cmsSigBToD0Tag,    cmsSigBToD1Tag,
        cmsSigBToD2Tag, cmsSigBToD3Tag, cmsSigPreview0Tag, cmsSigPreview1Tag, cmsSigPreview2Tag, cmsSigGamutTag};
    const cmsUInt32Number most = most_stages.load();
    for (const cmsTagSignature tag : tables)
    {
        if (!cmsIsTag(profile, tag))
            continue;
        const auto* pipeline = static_cast<const cmsPipeline*>(cmsReadTag(profile, tag));
        const cmsUInt32Number stages = pipeline != nullptr ? cmsPipelineStageCount(pipeline) : 0;
        if (stages > most)
            return QStringLiteral("its table %1 has %2 stages, more than %3").arg(tag_name(tag)).arg(stages).arg(most);
    }
    return {};
}

cmsUInt32Number set_most_stages(cmsUInt32Number stages)
{
    return most_stages.exchange(stages);
}
}  // namespace zev::colour_transforms
