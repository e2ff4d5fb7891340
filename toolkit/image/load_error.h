// Why a picture was not loaded, said twice: as a kind, which code decides
// on, and as the sentence the user reads after "Can't load <name>. ". The
// sentence is never parsed; a road that depends on the reason asks the kind.
#pragma once

#include <cstdint>

#include <QString>

namespace zev
{
enum class load_error : int32_t
{
    none = 0,
    // The file is missing, not a regular file, empty or cannot be read.
    missing = 1,
    // More bytes, pixels or memory than a picture of the allowed size may take.
    too_large = 2,
    // A file that claims no size and does not start like a picture.
    not_a_picture = 3,
    // No decoder knows the format of its bytes.
    unknown_format = 4,
    // Its decoder knew the format and failed on the bytes.
    undecodable = 5,
    // The decoder process failed it: not named, not started, busy, ended,
    // out of time, or with a reply or pixels that could not be taken.
    decoder_failed = 6,
    // The user cancelled the wait.
    cancelled = 7,
};
constexpr load_error last_load_error = load_error::cancelled;

struct load_refusal
{
    load_error kind = load_error::none;
    // Follows "Can't load <name>. ".
    QString sentence;
};
}  // namespace zev
