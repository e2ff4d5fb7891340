/*
 * Lets FreeImage load from and save to a QByteArray in memory through its table of I/O callbacks.
 * init fills the table, and FreeImage then passes the stream back to each callback as an opaque
 * handle. The callbacks share one position in the array: read and write advance it, seek moves it
 * and tell reports it.
 */
#include "ml/byte_array_io.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// The handle must have been made from a byte_array_io pointer, since the cast from void* checks
// nothing.
byte_array_io& stream_of(fi_handle handle)
{
    return *static_cast<byte_array_io*>(handle);
}
}  // namespace

void byte_array_io::init(FreeImageIO& io, bool writable)
{
    io.read_proc = &byte_array_io::read;
    io.write_proc = writable ? &byte_array_io::write : nullptr;
    io.seek_proc = &byte_array_io::seek;
    io.tell_proc = &byte_array_io::tell;
}

unsigned DLL_CALLCONV byte_array_io::read(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    byte_array_io& stream = stream_of(handle);
    const qint64 end = stream.array->size();
    auto* target = static_cast<char*>(buffer);
    unsigned items = 0;
    for (; items < count; ++items)
    {
        const qint64 left = end - stream.position;
        // With 10 bytes left, size 4 and count 3, two items are copied whole, then the last 2
        // bytes; the result is 2, as only whole items count.
        if (left < qint64(size))
        {
            if (left > 0)
                std::memcpy(target, stream.array->constData() + stream.position, size_t(left));
            stream.position = int(end);
            break;
        }
        std::memcpy(target, stream.array->constData() + stream.position, size);
        target += size;
        stream.position += int(size);
    }
    return items;
}

unsigned DLL_CALLCONV byte_array_io::write(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    byte_array_io& stream = stream_of(handle);
    const qint64 bytes = qint64(size) * count;
    const qint64 end = stream.position + bytes;
    // Sizes and positions are kept as int, so a write ending too high is refused before anything
    // changes.
    if (end > qint64(std::numeric_limits<int>::max()) - 1)
        return 0;
    const qint64 old_size = stream.array->size();
    if (old_size < end)
    {
        stream.array->resize(int(end));
        // QByteArray leaves new bytes unset; the gap before the written bytes reads as zeros.
        if (stream.position > old_size)
            std::memset(stream.array->data() + old_size, 0, size_t(stream.position - old_size));
    }
    if (bytes > 0)
        std::memcpy(stream.array->data() + stream.position, buffer, size_t(bytes));
    stream.position = int(end);
    return count;
}

int DLL_CALLCONV byte_array_io::seek(fi_handle handle, long offset, int origin)
{
    byte_array_io& stream = stream_of(handle);
    qint64 base = 0;
    switch (origin)
    {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = stream.position;
            break;
        case SEEK_END:
            base = stream.array->size();
            break;
        default:
            return -1;
    }
    const qint64 target = base + qint64(offset);
    // A target past the end is accepted: a later write fills the gap, while a read of nonzero size
    // gets no items.
    if (target < 0 || target > qint64(std::numeric_limits<int>::max()))
        return -1;
    stream.position = int(target);
    return 0;
}

long DLL_CALLCONV byte_array_io::tell(fi_handle handle)
{
    return stream_of(handle).position;
}
