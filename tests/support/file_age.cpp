/*
 * Ages a file by setting both its times to the current clock less 172800 seconds, keeping the
 * microseconds.
 */
#include "tests/support/file_age.h"

#include <sys/time.h>

#include <QFile>

namespace test_support
{
bool make_old(const QString& path)
{
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 2 * 24 * 3600;
    times[1] = times[0];
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}
}  // namespace test_support
