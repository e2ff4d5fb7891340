/*
 * Packs requests and replies into byte arrays with QDataStream, unpacks them again, and moves each
 * payload over a stream socket behind an eight-byte count. An encoder and its decoder are tied
 * together only by the order and width of the fields, so both must change together, and
 * wire_version with them. A decoder returns nothing unless the mark, the stream's status and the
 * enum numbers all hold, so a caller never sees a half-read message. A descriptor travels with the
 * count, and the memory files that pixels go into are made here too.
 */
#include "toolkit/image/decoder_wire.h"

#include "toolkit/core/descriptor_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDataStream>
#include <QIODevice>

namespace zev::decoder
{
namespace
{
// Each message starts with its mark: two letters and the wire's version, so
// that a decoder of another build refuses a request instead of misreading it
// (and the program its reply). The version changes with the messages' layout.
constexpr quint32 wire_version = 6;
// The letters fill the upper 16 bits and the version the lower 16: version 6 gives 0x56510006. The
// version has to stay below 0x10000, or it would run into the letters.
constexpr quint32 request_mark = 0x56510000 | wire_version;  // "VQ" and the version
constexpr quint32 reply_mark = 0x56500000 | wire_version;    // "VP" and the version
constexpr quint32 taken_mark = 0x56540000 | wire_version;    // "VT" and the version

QDataStream& operator<<(QDataStream& stream, const exif_tag_map& tags)
{
    // The count goes first because the map has no end marker; read_tags relies on it to know where
    // the next field starts.
    stream << quint32(tags.size());
    for (const auto& [key, value] : tags)
        stream << key << value;
    return stream;
}

bool read_tags(QDataStream& stream, exif_tag_map& tags)
{
    quint32 count = 0;
    stream >> count;
    // The count comes from the wire, so the status is tested each round: a count larger than the
    // data stops at the first failed read. That broken entry is still stored, but the false result
    // makes decode_request drop the whole message.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i)
    {
        QString key, value;
        stream >> key >> value;
        tags[key] = value;
    }
    return stream.status() == QDataStream::Ok;
}

bool write_all(int socket, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an ordinary error; without it SIGPIPE
        // would by default end the process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

bool read_all(int socket, char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t got = ::recv(socket, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means the peer closed the stream, which in the middle of a message is a
        // failure like any other.
        if (got <= 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}
}  // namespace

QByteArray encode(const request& message)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The casts fix the width of each number on the wire, whatever size the member has. The order
    // differs from the struct's: cpu_seconds goes before the two work figures.
    stream << request_mark << qint32(message.kind) << message.path << message.name << message.tags
           << message.d50_fallback_profile << quint64(message.max_picture_pixels) << quint64(message.available_memory) << message.cpu_seconds
           << quint64(message.work_bytes_per_pixel) << quint64(message.work_fixed_bytes);
    return payload;
}

std::optional<request> decode_request(const QByteArray& payload)
{
    QDataStream stream(payload);
    request message;
    quint32 mark = 0;
    qint32 kind = 0;
    quint64 pixels = 0;
    quint64 available = 0;
    stream >> mark >> kind >> message.path >> message.name;
    // The mark is tested before the tags are read, so a payload of another version is not walked
    // as a tag list.
    if (mark != request_mark || !read_tags(stream, message.tags))
        return std::nullopt;
    quint64 work_per_pixel = 0;
    quint64 work_fixed = 0;
    stream >> message.d50_fallback_profile >> pixels >> available >> message.cpu_seconds >> work_per_pixel >> work_fixed;
    // The range is checked on the plain number, before it becomes a product. The bound names the
    // last enumerator, so a product added after destination needs it moved.
    if (stream.status() != QDataStream::Ok || kind < 0 || kind > int(product::destination))
        return std::nullopt;
    message.kind = product(kind);
    message.max_picture_pixels = pixels;
    message.available_memory = available;
    message.work_bytes_per_pixel = work_per_pixel;
    message.work_fixed_bytes = work_fixed;
    return message;
}

QByteArray encode_taken()
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << taken_mark;
    return payload;
}

bool is_taken(const QByteArray& payload)
{
    // The whole payload is compared, so a mark of another version or extra bytes after it do not
    // count as taken.
    return payload == encode_taken();
}

QByteArray encode(const reply& message)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << reply_mark << message.needs_destination << quint64(message.pixel_bytes) << message.decoded
           << qint32(message.reason_kind) << message.reason << message.out_text << message.error_text << message.width
           << message.height << message.bits_per_pixel << message.pixel_type << message.pitch << message.icc_profile
           << message.source.file.device << message.source.file.inode << message.source.file.size
           << message.source.file.modified_ns << message.source.file.changed_ns << message.source.fingerprint
           << message.printed_failure;
    return payload;
}

std::optional<reply> decode_reply(const QByteArray& payload)
{
    QDataStream stream(payload);
    reply message;
    quint32 mark = 0;
    quint64 pixel_bytes = 0;
    qint32 reason_kind = 0;
    stream >> mark >> message.needs_destination >> pixel_bytes >> message.decoded >> reason_kind >> message.reason >>
        message.out_text >> message.error_text >> message.width >> message.height >> message.bits_per_pixel >>
        message.pixel_type >> message.pitch >> message.icc_profile >> message.source.file.device >>
        message.source.file.inode >> message.source.file.size >> message.source.file.modified_ns >>
        message.source.file.changed_ns >> message.source.fingerprint >> message.printed_failure;
    // As with a request's kind, the number must lie in 0..last_load_error before it is cast.
    if (mark != reply_mark || stream.status() != QDataStream::Ok || reason_kind < 0 ||
        reason_kind > qint32(last_load_error))
        return std::nullopt;
    message.pixel_bytes = pixel_bytes;
    message.reason_kind = load_error(reason_kind);
    return message;
}

bool send_message(int socket, const QByteArray& payload, int attached)
{
    unsigned char count[8];
    const uint64_t size = uint64_t(payload.size());
    // The lowest byte goes first: a size of 300 (0x12C) is sent as 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        count[i] = static_cast<unsigned char>(size >> (8 * i));
    const long sent = zev::send_with_descriptor(socket, count, sizeof count, attached, MSG_NOSIGNAL);
    if (sent <= 0)
        return false;
    // The socket may accept only part of the count. The descriptor is passed in the first call
    // alone, so the rest follows as plain bytes.
    if (sent < ssize_t(sizeof count) &&
        !write_all(socket, reinterpret_cast<const char*>(count) + sent, sizeof count - std::size_t(sent)))
        return false;
    return write_all(socket, payload.constData(), std::size_t(payload.size()));
}

std::optional<QByteArray> receive_message(int socket, int& attached, std::size_t largest_payload)
{
    unsigned char count[8];
    const long got = zev::receive_with_descriptor(socket, count, sizeof count, attached);
    if (got <= 0)
        return std::nullopt;
    // From here on a descriptor may already be held. Each later failure closes it and resets
    // attached, so the caller owns a descriptor only when a message is returned.
    const auto give_up = [&attached]() -> std::optional<QByteArray> {
        if (attached >= 0)
            ::close(attached);
        attached = -1;
        return std::nullopt;
    };
    if (got < ssize_t(sizeof count) &&
        !read_all(socket, reinterpret_cast<char*>(count) + got, sizeof count - std::size_t(got)))
        return give_up();
    // Starts from the highest byte, undoing the sender's order: 01 then 2C gives 1, then 1 * 256 +
    // 44 = 300.
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i)
        size = size << 8 | count[i];
    // Tested before the allocation, so a wrong count cannot claim memory. largest_payload must
    // itself fit an int, because the size is narrowed to one below.
    if (size > largest_payload)
        return give_up();
    QByteArray payload(int(size), Qt::Uninitialized);
    if (!read_all(socket, payload.data(), std::size_t(size)))
        return give_up();
    return payload;
}

int create_memory_file(const char* name, std::size_t bytes)
{
    // Without MFD_ALLOW_SEALING the seal below would be refused; MFD_CLOEXEC keeps the descriptor
    // from leaking into programs started by exec.
    const int descriptor = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0)
        return -1;
    // The size is set first, then shrinking is sealed off. Cutting the file under a mapping would
    // make access to the lost pages raise SIGBUS; growing it stays possible.
    if (::ftruncate(descriptor, off_t(bytes)) != 0 || ::fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK) != 0)
    {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}
}  // namespace zev::decoder
