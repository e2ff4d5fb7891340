// A FreeImage stream over a QByteArray, through which the task steps encode
// images into memory and decode the service's masks from memory. The stream
// object itself is the fi_handle handed to FreeImage with the procedures that
// init() fills in.
#pragma once

#include <QByteArray>

#include <FreeImage.h>

struct byte_array_io
{
    QByteArray* array = nullptr;
    int position = 0;

    explicit byte_array_io(QByteArray* bytes) : array(bytes) {}

    // The write procedure only when writable; null otherwise.
    static void init(FreeImageIO& io, bool writable);

    // Up to count items of size bytes from the position; a short last item is
    // copied as far as it goes and leaves the position at the end. Answers the
    // number of whole items read.
    static unsigned DLL_CALLCONV read(void* buffer, unsigned size, unsigned count, fi_handle handle);
    // size x count bytes at the position, growing the array as needed (a gap
    // after a seek past the end reads as zeros); answers count, or 0 when the
    // array cannot hold them.
    static unsigned DLL_CALLCONV write(void* buffer, unsigned size, unsigned count, fi_handle handle);
    // SEEK_SET, SEEK_CUR or SEEK_END; positions past the end are allowed, a
    // negative one is refused with -1 and the position kept.
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin);
    static long DLL_CALLCONV tell(fi_handle handle);
};
