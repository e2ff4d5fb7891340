// The small process the program starts for a user's file calls
// (toolkit/core/aside_child.h): a call that stalls on a share that stopped
// answering holds this process, never a thread of the program. It is a
// program of its own so that it holds none of the window's memory.
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "toolkit/core/aside_child.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"

int main(int argc, char* argv[])
{
    int service = 0;
    if (!zev::aside_child_arguments(argc, argv, &service))
    {
        std::cerr << "veltrim-aside is started by the program: veltrim-aside --parent <pid> files | read"
                  << std::endl;
        return 2;
    }
    if (std::strcmp(argv[service], zev::aside_files_service) == 0 && service + 1 == argc)
        zev::serve_path_calls(STDIN_FILENO);
    if (std::strcmp(argv[service], zev::aside_read_service) == 0 && service + 1 == argc)
        zev::serve_file_read(STDIN_FILENO);
    std::cerr << "veltrim-aside: no such service: " << argv[service] << std::endl;
    return 2;
}
