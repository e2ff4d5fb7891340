// A file's permission bits as the file system keeps them, and the bits a
// new file gets here, for tests of writers that must keep a file's mode.
#pragma once

#include <sys/types.h>

#include <QString>

namespace test_support
{
// The permission bits of the file at path (links followed); 0 when it is not there.
mode_t mode_of(const QString& path);

// The permission bits a file made with 0666 gets under this process's umask.
mode_t new_file_mode();
}  // namespace test_support
