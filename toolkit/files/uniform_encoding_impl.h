// A plane of one value encodes to the same bytes every time. The last few
// such encodings are kept, so that saving the untouched plane of photo after
// photo of one size compresses it once, not at every save.
#pragma once

#include <cstdint>

#include <QByteArray>

namespace zev
{
namespace detail
{
// What identifies the bytes: the plane's size and value, and the writer's
// format and quality.
struct uniform_encoding_key
{
    int width = 0;
    int height = 0;
    int value = 0;
    QByteArray format;
    int quality = 0;

    bool operator==(const uniform_encoding_key& other) const
    {
        return width == other.width && height == other.height && value == other.value && format == other.format &&
               quality == other.quality;
    }
};

// The value every one of the bytes holds, or -1 when they differ (or there
// are none).
int uniform_value(const uint8_t* bytes, int64_t count);

// The bytes kept for the key; empty when none are. An encoding of the key
// under way beside (begin_uniform_encoding) is waited for first.
QByteArray kept_uniform_encoding(const uniform_encoding_key& key);

// Marks an encoding of the key as under way; false (nothing marked) when one
// is under way already or its bytes are kept. end_uniform_encoding ends the
// mark, once the bytes are kept or the encoding failed.
bool begin_uniform_encoding(const uniform_encoding_key& key);
void end_uniform_encoding(const uniform_encoding_key& key);

// Keeps the bytes for the key, forgetting the oldest kept ones beyond a few.
// Encodings too large to be worth keeping are not kept.
void keep_uniform_encoding(const uniform_encoding_key& key, const QByteArray& encoded);

// An encoding asked ahead (from the call, before a pool thread takes it) and
// its end (its plane let go, whether it encoded or found nothing to do).
void uniform_encoding_asked();
void uniform_encoding_done();
}  // namespace detail
}  // namespace zev
