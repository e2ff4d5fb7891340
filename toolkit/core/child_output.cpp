#include "toolkit/core/child_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include <QByteArray>

#include "toolkit/core/log_excerpt.h"

namespace zev
{
namespace
{
// Straight to the program's standard error, where the child's streams went
// before: std::cerr may be redirected by the thread that owns it meanwhile.
void say(const std::string& text)
{
    const std::string line = text + '\n';
    std::size_t done = 0;
    while (done < line.size())
    {
        const ssize_t wrote = ::write(2, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += std::size_t(wrote);
    }
}

void read_until_end(int read_end, const std::string& name, std::size_t budget)
{
    QByteArray line;  // as much of the line as an excerpt shows
    std::size_t line_length = 0;
    std::size_t logged = 0;
    bool cut = false;
    const auto pass_on = [&] {
        // What the log gets of the line counts, not the line's own length: a
        // long line costs its excerpt.
        const std::string said = name + ": " + log_excerpt(line).toStdString();
        if (logged + said.size() <= budget)
        {
            logged += said.size();
            say(said);
        }
        else
        {
            cut = true;
            say(name + ": its further output is left out of the log.");
        }
        line.clear();
        line_length = 0;
    };
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = ::read(read_end, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Past the budget nothing is looked at: the pipe is only drained.
        if (cut)
            continue;
        for (ssize_t i = 0; i < got && !cut; ++i)
        {
            if (buffer[i] == '\n')
            {
                pass_on();
                continue;
            }
            ++line_length;
            if (line.size() <= log_excerpt_bytes)
                line += buffer[i];
        }
    }
    if (line_length > 0 && !cut)
        pass_on();
    ::close(read_end);
}
}  // namespace

bool open_child_output(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

void log_child_output(int read_end, std::string name, std::size_t budget)
{
    try
    {
        std::thread([read_end, name = std::move(name), budget] { read_until_end(read_end, name, budget); }).detach();
    }
    catch (const std::system_error&)
    {
        // No reader: the child's writes end with a broken pipe instead.
        ::close(read_end);
    }
}
}  // namespace zev
