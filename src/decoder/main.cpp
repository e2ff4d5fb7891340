// The picture decoder process the program starts (decoder_client.h): it
// decodes the pictures the program sends it, one at a time, until the
// program closes the socket or ends.
#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include <QCoreApplication>
#include <QString>

#include "toolkit/core/cgroup_memory.h"
#include "toolkit/files/camera_raw.h"
#include "toolkit/image/freeimage_library.h"
#include "src/decoder/service.h"

namespace
{
// Qt's warnings from the readers go where the decoding code's own messages
// go: with the reply into the program's log while a picture is decoded.
void to_error_stream(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        return;
    std::cerr << "Picture decoder: " << message.toStdString() << std::endl;
    if (type == QtFatalMsg)
        std::abort();
}
}  // namespace

int main(int argc, char* argv[])
{
    int socket = -1;
    long parent = -1;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--socket") == 0)
            socket = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--parent") == 0)
            parent = std::atol(argv[i + 1]);
    }
    if (socket < 0)
    {
        std::cerr << "veltrim-decoder is started by the program: veltrim-decoder --socket <fd> --parent <pid>"
                  << std::endl;
        return 2;
    }
    // Ends with the program, also when it was started by hand for a test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent > 0 && ::getppid() != pid_t(parent))
        return 0;
    zev::end_first_when_memory_runs_out(0);
    // One heap: the address-space limit counts every reserved arena.
    ::mallopt(M_ARENA_MAX, 1);
    // Pictures come in runs of the same size: the heap keeps the pages of the
    // last one's bitmaps for the next instead of mapping fresh memory (a
    // page fault and a zero fill per page) for every picture. The service
    // gives them back when the machine runs short of memory or no picture
    // has come for long (decoder_idle.h).
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    std::signal(SIGPIPE, SIG_IGN);
    // FreeImage loads while the application object is made and the first
    // picture is on its way, not when that picture is already here.
    zev::freeimage_library::start_loading();

    qInstallMessageHandler(to_error_stream);
    QCoreApplication application(argc, argv);
    zev::camera_raw_format();
    return zev::decoder::serve(socket);
}
