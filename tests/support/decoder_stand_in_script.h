#pragma once

#include <QString>

namespace test_support
{
// The text of a stand-in decoder program: it waits until the program sends
// it a request on its socket, runs `then` (shell commands), and becomes the
// real decoder. A decoder started ahead of need waits here doing nothing, so
// what `then` observes is the moment of a real read.
inline QString decoder_stand_in_script(const QString& then, const QString& real)
{
    return QStringLiteral("#!/bin/sh\n"
                          "fd=; previous=\n"
                          "for argument in \"$@\"; do\n"
                          "  [ \"$previous\" = --socket ] && fd=$argument\n"
                          "  previous=$argument\n"
                          "done\n"
                          "perl -e 'open(my $s, \"+<&=\", $ARGV[0]) or exit 1; my $r = \"\"; "
                          "vec($r, fileno($s), 1) = 1; select($r, undef, undef, undef);' \"$fd\"\n"
                          "%1\n"
                          "exec '%2' \"$@\"\n")
        .arg(then, real);
}
}  // namespace test_support
