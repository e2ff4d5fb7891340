// Window dumps as "xwd" writes them: a header of 32-bit big-endian fields,
// the window's name, the colour table, then the pixels as the server holds
// them (in its byte order).
#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace e2e
{
// The dump's pixels as RGB colours; nothing when the bytes are no dump this
// reader knows (its version, a pixmap that is not in Z format, pixels of
// other than 8, 16, 24 or 32 bits, or data cut short), with the reason in `why`.
std::optional<QImage> decode_xwd(const QByteArray& bytes, QString* why = nullptr);

// The part of a true-colour pixel a channel's mask selects, scaled to 0…255.
int masked_channel(unsigned long pixel, unsigned long mask);
}  // namespace e2e
