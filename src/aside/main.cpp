// The small process the program starts for a user's file calls
// (toolkit/core/aside_child.h): a call that stalls on a share that stopped
// answering holds this process, never a thread of the program. It is a
// program of its own so that it holds none of the window's memory, and
// built without Qt so that its start links only the C and C++ runtimes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "toolkit/core/aside_protocol.h"

int main(int argc, char* argv[])
{
    int service = 0;
    const bool becomes_program = argc > 4 && std::strcmp(argv[3], zev::aside_exec_service) == 0;
    if (becomes_program)
        zev::hold_child_for_test("start");
    if (!zev::aside_child_arguments(argc, argv, &service))
    {
        std::fputs("veltrim-aside is started by the program: veltrim-aside --parent <pid> files | read | exec <program> ...\n",
                   stderr);
        return 2;
    }
    // It ends with the program already (aside_child_arguments), and
    // whatever it becomes keeps that.
    if (becomes_program)
    {
        zev::hold_child_for_test("exec");
        ::execv(argv[service + 1], argv + service + 1);
        std::fprintf(stderr, "veltrim-aside: %s cannot be run: %s\n", argv[service + 1], std::strerror(errno));
        ::_exit(127);
    }
    if (std::strcmp(argv[service], zev::aside_files_service) == 0 && service + 1 == argc)
        zev::serve_path_calls(STDIN_FILENO);
    if (std::strcmp(argv[service], zev::aside_read_service) == 0 && service + 1 == argc)
        zev::serve_file_read(STDIN_FILENO);
    std::fprintf(stderr, "veltrim-aside: no such service: %s\n", argv[service]);
    return 2;
}
