// One memory budget for a whole picture load: what the decoder holds at its
// peak and what the program's copies take afterwards, weighed against the
// memory available before anything is decoded. Decoders already at work
// share what is available with the next load; each decoder's address space
// is bounded by the machine's physical memory as well as by the allowed
// picture size.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

namespace zev
{
// Bytes per pixel the program's own copies of a loaded photo take after the
// decoder has handed it over (the working photo, its rotated and screen
// copies): 17 to 24 measured.
constexpr uint64_t program_bytes_per_pixel = 24;

// What the program's work on a loaded picture takes: its bytes per pixel of
// the picture (at least the copies above) and bytes that do not follow its
// size. A load weighs these with the picture; a caller that does more with
// the picture than show it (a folder run composes and writes it) says so
// with a work_scope, so that a picture whose work does not fit is refused
// before it is decoded. Per thread: the loads of other threads keep theirs.
struct picture_work
{
    uint64_t bytes_per_pixel = program_bytes_per_pixel;
    uint64_t fixed_bytes = 0;
};
picture_work current_picture_work();
// The bytes of the work on a picture of width x height (saturating).
uint64_t picture_work_bytes(const picture_work& work, uint64_t width, uint64_t height);
class work_scope
{
public:
    explicit work_scope(picture_work work);
    ~work_scope();
    work_scope(const work_scope&) = delete;
    work_scope& operator=(const work_scope&) = delete;

private:
    picture_work previous;
};

// Installed physical memory (MemTotal of /proc/meminfo); tests put their own
// source in its place as with set_available_memory_source (load.h). 0 means
// unknown.
using physical_memory_source = std::function<uint64_t()>;
physical_memory_source set_physical_memory_source(physical_memory_source source);
uint64_t physical_memory();

// Decoders at work now, counted while a load waits for its picture.
int decoders_at_work();
class decoder_at_work
{
public:
    decoder_at_work();
    ~decoder_at_work();
    decoder_at_work(const decoder_at_work&) = delete;
    decoder_at_work& operator=(const decoder_at_work&) = delete;
};

// The memory a load that starts now may plan with: what is available
// (available_memory_for_images), shared evenly with the decoders already at
// work. 0 means unknown.
uint64_t memory_for_next_load();

// Address space a decoder takes for itself (its libraries, stacks and
// heaps) beside what a picture needs.
constexpr uint64_t decoder_own_address_space = uint64_t(1) << 30;

// The address-space limit in force for this process (its soft RLIMIT_AS);
// the largest number when there is none. A limit inherited from a shell
// ("ulimit -v") bounds every child too: none can be given more.
uint64_t address_space_in_force();

// The refusal of a picture whose decode needs more address space than the
// limit in force allows: "Its picture of W x H pixels needs about N MB of
// address space; the limit in force allows M MB."
QString address_space_refusal(uint64_t width, uint64_t height, uint64_t needed, uint64_t limit);

// The refusal of a picture the budget does not hold:
// "Its picture of W x H pixels needs about N MB; M MB are available."
QString memory_refusal(uint64_t width, uint64_t height, uint64_t needed, uint64_t available);
// Whether a load failure's text ends in such a refusal.
bool tells_memory_refusal(const QString& failure);
}  // namespace zev
