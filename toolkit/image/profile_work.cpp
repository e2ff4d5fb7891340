#include "toolkit/image/profile_work.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace zev::colour_transforms
{
namespace
{
std::atomic<cmsUInt32Number> most_stages{default_most_stages};

// The tag count follows the 128-byte header; each tag's entry is its
// signature, offset and size.
constexpr qint64 tag_count_offset = 128;
constexpr qint64 tag_entry_bytes = 12;
// A multi-process element table: type, reserved, input and output channels
// (two bytes each), then the number of its elements.
constexpr qint64 element_count_offset = 12;

// A big-endian number at `at`; false when the bytes end before it.
bool read_number(const QByteArray& bytes, qint64 at, cmsUInt32Number* number)
{
    if (at < 0 || at + 4 > bytes.size())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    *number = (cmsUInt32Number(p[0]) << 24) | (cmsUInt32Number(p[1]) << 16) | (cmsUInt32Number(p[2]) << 8) |
              cmsUInt32Number(p[3]);
    return true;
}

QString tag_name(cmsUInt32Number signature)
{
    QString name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += QChar::fromLatin1(char((signature >> shift) & 0xFF));
    return name;
}

// Every table Little CMS builds a transform from. Only a multi-process
// element table has a number of stages of its own choosing: the others
// (lut8, lut16, lutAtoB, lutBtoA) have at most five.
bool is_table(cmsUInt32Number signature)
{
    static constexpr std::array<cmsTagSignature, 18> tables = {
        cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,    cmsSigBToA1Tag,    cmsSigBToA2Tag,
        cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag,    cmsSigBToD0Tag,    cmsSigBToD1Tag,
        cmsSigBToD2Tag, cmsSigBToD3Tag, cmsSigPreview0Tag, cmsSigPreview1Tag, cmsSigPreview2Tag, cmsSigGamutTag};
    return std::find(tables.begin(), tables.end(), cmsTagSignature(signature)) != tables.end();
}
}  // namespace

QString work_refusal(const QByteArray& profile)
{
    cmsUInt32Number tags = 0;
    if (!read_number(profile, tag_count_offset, &tags))
        return {};
    const cmsUInt32Number most = most_stages.load();
    for (qint64 i = 0; i < qint64(tags); ++i)
    {
        const qint64 entry = tag_count_offset + 4 + i * tag_entry_bytes;
        cmsUInt32Number signature = 0, offset = 0, type = 0, elements = 0;
        if (!read_number(profile, entry, &signature) || !read_number(profile, entry + 4, &offset))
            break;  // the table ends with the bytes
        if (!is_table(signature) || !read_number(profile, offset, &type) ||
            type != cmsUInt32Number(cmsSigMultiProcessElementType) ||
            !read_number(profile, qint64(offset) + element_count_offset, &elements))
            continue;
        if (elements > most)
            return QStringLiteral("its table %1 has %2 stages, more than %3")
                .arg(tag_name(signature))
                .arg(elements)
                .arg(most);
    }
    return {};
}

cmsUInt32Number set_most_stages(cmsUInt32Number stages)
{
    return most_stages.exchange(stages);
}
}  // namespace zev::colour_transforms
