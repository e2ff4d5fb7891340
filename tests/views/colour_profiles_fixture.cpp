/*
 * Builds the profiles the view tests give to their screens and turns them into bytes through
 * Little CMS. The functions that return bytes close the profile they made, while
 * wide_gamut_profile hands an open one to its caller. The many-element variant is made in two
 * steps: Little CMS writes a valid profile with one element, then the bytes are edited directly,
 * as big-endian numbers at the offsets the ICC format lays down.
 */
#include "colour_profiles_fixture.h"

#include <QString>

#include "tests/support/wide_gamut_profile.h"

namespace views_test
{
namespace
{
// Big-endian, as ICC files store their numbers; the caller makes sure that four bytes lie at the
// offset.
quint32 number_at(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

void put_number(QByteArray* bytes, int at, quint32 number)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = char((number >> (24 - 8 * i)) & 0xFF);
}

QByteArray number_bytes(quint32 number)
{
    QByteArray bytes(4, '\0');
    put_number(&bytes, 0, number);
    return bytes;
}
}  // namespace

cmsHPROFILE wide_gamut_profile(const char* description)
{
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    return test_support::open_gamma_22_profile(primaries, QString::fromLatin1(description).toStdWString().c_str());
}

QByteArray profile_bytes(cmsHPROFILE profile)
{
    // The first call, without a buffer, asks for the size; the second fills a buffer of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

QByteArray srgb_bytes()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    QByteArray bytes = profile_bytes(srgb);
    cmsCloseProfile(srgb);
    return bytes;
}

QByteArray wide_gamut_bytes(const char* description)
{
    cmsHPROFILE wide = wide_gamut_profile(description);
    QByteArray bytes = profile_bytes(wide);
    cmsCloseProfile(wide);
    return bytes;
}

QByteArray many_element_bytes(quint32 elements, const char* description)
{
    // Little CMS writes the table with one element; the copy here lists that
    // element `elements` times.
    cmsHPROFILE profile = wide_gamut_profile(description);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    // The identity, so the added table changes no colour.
    const cmsFloat64Number matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr));
    cmsWriteTag(profile, cmsSigDToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    // Saving puts the tag's final offset and size into the directory that is edited below.
    QByteArray bytes = profile_bytes(profile);
    cmsCloseProfile(profile);

    const quint32 tags = number_at(bytes, 128);
    for (quint32 i = 0; i < tags; ++i)
    {
        // The tag count is at 128, then come entries of 12 bytes: signature, offset, size.
        const int entry = 132 + int(i) * 12;
        if (number_at(bytes, entry) != quint32(cmsSigDToB0Tag))
            continue;
        const int table = int(number_at(bytes, entry + 4));
        const int table_size = int(number_at(bytes, entry + 8));
        // type, reserved, channels in and out, element count, then each
        // element's offset (from the table's start) and size; the element
        // runs to the table's end (its size as written leaves out the offsets)
        const int first = int(number_at(bytes, table + 16));
        const quint32 first_size = number_at(bytes, table + 20);
        const QByteArray element = bytes.mid(table + first, table_size - first);
        QByteArray copy = bytes.mid(table, 12) + number_bytes(elements);
        // Where the shared element lies in the new table: after 16 bytes of header and 8 for each
        // element's entry. For 3 elements that is 16 + 24 = 40, and all three entries say 40.
        const quint32 element_at = 16 + elements * 8;
        for (quint32 e = 0; e < elements; ++e)
            copy += number_bytes(element_at) + number_bytes(first_size);
        copy += element;
        // Tag data must start at a multiple of 4. The new table goes at the end, so no other tag's
        // offset changes.
        while (bytes.size() % 4 != 0)
            bytes += '\0';
        put_number(&bytes, entry + 4, quint32(bytes.size()));
        put_number(&bytes, entry + 8, quint32(copy.size()));
        bytes += copy;
        // The header's first field is the size of the whole profile, which has grown.
        put_number(&bytes, 0, quint32(bytes.size()));
        break;
    }
    return bytes;
}

uint32_t transformed(cmsHTRANSFORM transform, uint32_t pixel)
{
    uint32_t out = 0;
    cmsDoTransform(transform, &pixel, &out, 1);
    return out;
}
}  // namespace views_test
