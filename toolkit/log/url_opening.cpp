#include "toolkit/log/url_opening.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "toolkit/core/child_descriptors.h"

namespace zev
{
bool open_url_outside(const QUrl& address)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty() || !address.isValid())
        return false;
    const QByteArray path = QFile::encodeName(program);
    const QByteArray argument = address.isLocalFile() ? QFile::encodeName(address.toLocalFile())
                                                      : address.toEncoded();
    char* const arguments[] = {const_cast<char*>(path.constData()), const_cast<char*>(argument.constData()),
                               nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // Only calls that are safe between fork and exec in a threaded
        // program. A session of its own, and a second fork so that the
        // program never has to reap it.
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        keep_only_descriptors_below(3);
        const pid_t opener = ::fork();
        if (opener == 0)
        {
            ::execv(arguments[0], arguments);
            ::_exit(127);
        }
        ::_exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace zev
