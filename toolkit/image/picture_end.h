// Where a PNG, a JPEG or a WebP ends in the bytes of its file, found while
// the file is read from its start: a PNG at the end of its IEND chunk, a
// JPEG at its EOI marker, a WebP at the end of its RIFF chunk. What follows
// (a camera's trailer, junk) is none of the picture, and its file is read no
// further. Other formats, and a PNG or JPEG whose structure breaks before
// its end, are read whole as before.
#pragma once

#include <cstddef>

#include <QByteArray>

namespace zev
{
class picture_end
{
public:
    // Looks at the file's bytes read so far (the same array, grown since the
    // last call). The picture's length once its end was read, else 0.
    std::size_t look(const QByteArray& bytes);

private:
    enum class kind
    {
        unknown,  // too few bytes yet to tell
        png,
        jpeg,
        other,  // no end looked for: the file is read whole
    };
    bool look_png(const unsigned char* data, std::size_t size);
    bool look_jpeg(const unsigned char* data, std::size_t size);

    kind format = kind::unknown;
    std::size_t position = 0;  // what was walked past
    bool in_scan = false;      // within a JPEG's entropy-coded data
    std::size_t end = 0;
};
}  // namespace zev
