// Several ExifTool commands run by one ExifTool process, for tests that tag
// or read many small files: each start of ExifTool costs far more than a
// command does once it runs.
#pragma once

#include <vector>

#include <QByteArray>
#include <QStringList>

namespace test_support
{
// What one command printed.
struct exiftool_answer
{
    QByteArray out;
    QByteArray errors;
};

// Runs each command (the arguments of one exiftool command line) in turn, in
// one ExifTool process, as if each were its own command line. The answers are
// in the commands' order; an empty list when ExifTool could not be run or
// stopped before the last command.
std::vector<exiftool_answer> run_exiftool_commands(const std::vector<QStringList>& commands);
}  // namespace test_support
