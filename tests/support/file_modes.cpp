#include "tests/support/file_modes.h"

#include <sys/stat.h>

#include <QFile>

namespace test_support
{
mode_t mode_of(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

mode_t new_file_mode()
{
    // The mask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}  // namespace test_support
