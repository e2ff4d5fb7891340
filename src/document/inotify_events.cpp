/*
 * Drains an inotify queue one buffer at a time, handing the variable-length records in it to the
 * callback in order, until a read brings nothing more.
 */
#include "src/document/inotify_events.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

void vel::read_inotify_events(int queue, const std::function<void(const inotify_event&, const QByteArray& name)>& seen)
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = read(queue, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;)
        {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            // With the 16-byte header, a len of 16 makes a record of 32 bytes.
            const ssize_t length = ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
            if (at + length > got)
                return;
            const char* const name = buffer + at + sizeof(inotify_event);
            // len includes the null padding after the name, which strnlen leaves out.
            seen(event, QByteArray(name, int(strnlen(name, event.len))));
            at += length;
        }
    }
}
