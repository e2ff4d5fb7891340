// What the program and its helper process ("veltrim-aside", aside_child.h)
// say to each other, and the helper's side of it. Plain POSIX and the C++
// library, no Qt: the helper program is built of this alone, so that each
// of its starts (several beside the window's own start) links no more than
// the C and C++ runtimes.
#pragma once

#include <cstdint>

namespace zev
{
// The services the helper program offers, its first argument after
// "--parent <id>": the kept file calls (path_aside.h), and the reads of the
// files named on its channel, one after another (file_read_aside.h).
constexpr char aside_files_service[] = "files";
constexpr char aside_read_service[] = "read";
// Becomes the program named after it, with the arguments that follow, once
// it has made itself end with this process (start_aside_exec).
constexpr char aside_exec_service[] = "exec";

// The ping, in each service's own framing: the "files" service's request
// of this kind, the "read" service's name of length 0. Answered with
// aside_ping_answer; the "read" service says aside_closed_word first once
// it closed its last file, which a share may hold.
constexpr uint32_t aside_files_ping = 7;
constexpr char aside_ping_answer = 'p';
constexpr char aside_closed_word = 'c';
// The most bytes one range of the "read" service brings; larger reads are
// several ranges.
constexpr int64_t aside_read_range_bytes = 256 * 1024;

// For tests of the start: when VELTRIM_TEST_HOLD_CHILD is "<point>:<file>"
// and point is this one ("start": before the child made itself end with
// its parent; "exec": right before it becomes the program), the helper adds
// its id to the file and stops itself (SIGSTOP) until it is continued.
void hold_child_for_test(const char* point);

// The helper program's side: takes what start_aside_child passed, makes the
// child end with the process that started it (PR_SET_PDEATHSIG; false when
// that one has ended already) and sets *service to the service's index in
// argv. False when the arguments are not such.
bool aside_child_arguments(int argc, char* argv[], int* service);

// The services, each until the program closes its end of channel; they
// end the process. The kept file calls (path_aside.h): one request at a
// time. The reads (file_read_aside.h): takes a file's name, opens it, tells
// its size (-1: not opened) and serves the ranges asked until one of
// negative length, then waits for the next name.
[[noreturn]] void serve_path_calls(int channel);
[[noreturn]] void serve_file_read(int channel);
}  // namespace zev
