// The timings a zev::timer prints, read back: standard output captured while
// a guard lives, and the checkpoint labels of a named timer's report.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support
{
// Standard output while the guard lives.
class captured_output
{
public:
    captured_output() : previous(std::cout.rdbuf(text.rdbuf())) {}
    ~captured_output() { std::cout.rdbuf(previous); }
    captured_output(const captured_output&) = delete;
    captured_output& operator=(const captured_output&) = delete;
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

// The checkpoint labels of the last report of the named timer: its line
// "<seconds> \t<- <name>" is followed by one "  <seconds> \t<- <n> <label>"
// line per checkpoint and the line "  <seconds> to end".
inline std::vector<std::string> checkpoints_of(const std::string& out, const std::string& timer_name)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<std::string> labels;
    for (std::size_t at = 0; at < lines.size(); ++at)
    {
        const std::string& line = lines[at];
        if (line.empty() || line[0] == ' ')
            continue;
        const std::size_t arrow = line.find(" \t<- ");
        if (arrow == std::string::npos || line.substr(arrow + 5) != timer_name)
            continue;
        labels.clear();
        for (std::size_t next = at + 1; next < lines.size() && lines[next].rfind("  ", 0) == 0; ++next)
        {
            const std::size_t point = lines[next].find(" \t<- ");
            if (point == std::string::npos)
                break;
            const std::string numbered = lines[next].substr(point + 5);
            labels.push_back(numbered.substr(numbered.find(' ') + 1));
        }
    }
    return labels;
}

}  // namespace test_support
