// The "files" service's wire between the program and its helper process
// (path_aside.h), and the calls as both sides make them: the helper for the
// program, and the program itself when no helper serves. Plain POSIX: the
// helper program is built of this without Qt, so that each of its starts
// links no more than the C and C++ runtimes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/core/aside_protocol.h"

namespace zev
{
namespace path_wire
{
enum : uint32_t
{
    asked_look = 1,
    asked_listing = 2,
    asked_create = 3,
    asked_free_bytes = 4,
    asked_canonical = 5,
    asked_link_target = 6,
    asked_ping = aside_files_ping
};

// A write's steps are asked by their write_step value.
struct request
{
    uint32_t asked;
    uint32_t length;  // of the path that follows
    uint64_t value;   // what a write's step takes besides the path
};

struct look_reply
{
    int32_t exists;
    int32_t is_link;
    int32_t readable;
    uint32_t mode;
    int64_t size;
    int64_t seconds;
    int64_t nanoseconds;
    uint64_t device;
    uint64_t inode;
    int64_t changed_seconds;
    int64_t changed_nanoseconds;
};

// A listing comes as records: name length (2 bytes), type (1), name; a
// record of length 0 ends it, its type 0 for a whole listing, 1 for a failed one.
constexpr size_t record_head = 3;

// The calls themselves, made on this thread.
void look_here(const char* path, look_reply& reply);
// The path resolved into a buffer of PATH_MAX + 1 bytes; its length, 0 when none.
uint32_t canonical_here(const char* path, char* resolved);
// What the link at path holds, into a buffer of PATH_MAX + 1 bytes; its
// length, 0 when path is no link (or one too long to hold).
uint32_t link_target_here(const char* path, char* target);
int64_t free_bytes_here(const char* path);

using entry_visit = bool (*)(const char* name, size_t length, unsigned char type, void* context);
// The folder's entries through getdents64 (no allocation), each with its
// type; false when the folder cannot be read or visit fails.
bool walk_folder(const char* folder, entry_visit visit, void* context);
}  // namespace path_wire
}  // namespace zev
