// A stand-in for the picture decoder that speaks its wire but decodes
// nothing: the "picture" it is asked for is a line of text that says what to
// answer.
//   reply <width> <height> <bits per pixel> <pixel type> <pitch> <bytes> [<earlier bytes> ...]
//       asks for a memory file of each <earlier bytes> in turn and fills it
//       with 0x11 (as a decoder that asked before decoding), then asks for
//       one of <bytes>, fills it with 0x5a and describes the pixels as given.
//   hold <folder>
//       writes <folder>/arrived-<pid>, waits until <folder>/release exists
//       (at most 30 s), then answers a 1 x 1 photo.
//   silent
//       answers that it could not decode the picture, and says nothing more.
//   ending <line>
//       answers as <line> says, then ends as soon as the next request comes,
//       before it says it took it (as a decoder killed at that moment).
// A request for the memory of the next picture is answered as readied at
// once, or, while the file fake-decoder-hold-<parent's pid> of the temporary
// folder names a folder, as "hold" does with that folder (its memory file
// left as it came).
// It says it took a request, as the decoder does, before it answers.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <FreeImage.h>

#include "toolkit/image/decoder_wire.h"

namespace
{
using zev::decoder::reply;

// Asks for a memory file of bytes and fills it with value.
bool fill_destination(int socket, uint64_t bytes, int value)
{
    reply asking;
    asking.needs_destination = true;
    asking.pixel_bytes = bytes;
    if (!zev::decoder::send_message(socket, zev::decoder::encode(asking)))
        return false;
    int destination = -1;
    if (!zev::decoder::receive_message(socket, destination, 1024) || destination < 0)
        return false;
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, destination, 0);
    if (mapped != MAP_FAILED)
    {
        std::memset(mapped, value, bytes);
        ::munmap(mapped, bytes);
    }
    ::close(destination);
    return true;
}

bool answer_with(int socket, reply final, uint64_t bytes, const QStringList& earlier = {})
{
    for (const QString& earlier_bytes : earlier)
        if (!fill_destination(socket, earlier_bytes.toULongLong(), 0x11))
            return false;
    if (!fill_destination(socket, bytes, 0x5a))
        return false;
    final.decoded = true;
    return zev::decoder::send_message(socket, zev::decoder::encode(final));
}

// Writes folder/arrived-<pid> and waits until folder/release exists (at most 30 s).
void wait_for_release(const QString& folder)
{
    QFile arrived(QStringLiteral("%1/arrived-%2").arg(folder).arg(::getpid()));
    arrived.open(QIODevice::WriteOnly);
    arrived.close();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!QFile::exists(folder + QStringLiteral("/release")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool hold(int socket, const QString& folder)
{
    wait_for_release(folder);
    reply final;
    final.width = final.height = 1;
    final.bits_per_pixel = 32;
    final.pixel_type = FIT_BITMAP;
    final.pitch = 4;
    return answer_with(socket, final, 4);
}
}  // namespace

int main(int argc, char* argv[])
{
    int socket = -1;
    long long parent = 0;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "--socket") == 0)
            socket = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--parent") == 0)
            parent = std::atoll(argv[i + 1]);
    }
    if (socket < 0)
        return 2;
    bool ends_at_next = false;
    for (;;)
    {
        int attached = -1;
        const auto payload = zev::decoder::receive_message(socket, attached, 1 << 20);
        if (attached >= 0)
            ::close(attached);
        if (!payload)
            return 0;
        const auto message = zev::decoder::decode_request(*payload);
        if (!message)
            return 1;
        if (ends_at_next)
            ::raise(SIGKILL);
        if (!zev::decoder::send_message(socket, zev::decoder::encode_taken()))
            return 0;
        if (message->kind == zev::decoder::product::destination)
        {
            QFile named(QDir::temp().filePath(QStringLiteral("fake-decoder-hold-%1").arg(parent)));
            const QString folder =
                named.open(QIODevice::ReadOnly) ? QString::fromUtf8(named.readAll()).trimmed() : QString();
            if (!folder.isEmpty())
                wait_for_release(folder);
            reply readied;
            readied.decoded = true;
            if (!zev::decoder::send_message(socket, zev::decoder::encode(readied)))
                return 0;
            continue;
        }
        QFile file(message->path);
        file.open(QIODevice::ReadOnly);
        QStringList words = QString::fromUtf8(file.readAll()).simplified().split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("ending"))
        {
            ends_at_next = true;
            words.removeFirst();
        }
        bool going = false;
        if (words.value(0) == QLatin1String("reply") && words.size() >= 7)
        {
            reply final;
            final.width = words[1].toInt();
            final.height = words[2].toInt();
            final.bits_per_pixel = words[3].toInt();
            final.pixel_type = words[4].toInt();
            final.pitch = words[5].toInt();
            going = answer_with(socket, final, words[6].toULongLong(), words.mid(7));
        }
        else if (words.value(0) == QLatin1String("hold") && words.size() == 2)
            going = hold(socket, words[1]);
        else if (words.value(0) == QLatin1String("silent"))
            going = zev::decoder::send_message(socket, zev::decoder::encode(reply()));
        else
        {
            reply refused;
            refused.reason = QStringLiteral("The stand-in decoder was not told what to answer.");
            going = zev::decoder::send_message(socket, zev::decoder::encode(refused));
        }
        if (!going)
            return 0;
    }
}
