// When an idle decoder gives back what it keeps for the next picture (its
// heap's free pages, as many as a picture of the last one's size reuses,
// and the program's last pixel block). Kept, the next
// picture of a similar size reuses pages that exist already; given back, it
// maps and zero-fills fresh memory (about a second per 100 MB on a loaded
// machine). So they stay across the pauses of a photographer's rhythm and go
// back when the machine runs short of memory or the decoder has been idle
// for long. The program keeps its side on the same terms: the pixel blocks
// its block pool keeps (the shared memory the decoders decode into among
// them).
#pragma once

#include <chrono>
#include <cstdint>

namespace zev::decoder
{
class idle_memory
{
public:
    using clock = std::chrono::steady_clock;

    // How often an idle decoder looks at the machine's memory.
    static constexpr std::chrono::milliseconds look_interval{1000};
    // After this long without a picture the kept memory goes back in any case.
    static constexpr std::chrono::minutes long_idle{5};
    // Short of memory: less than this share of the physical memory available.
    static constexpr uint64_t short_percent = 10;

    // How much freed heap a decoder may hold right after a picture whose
    // pixels take picture_bytes: what a picture of its size takes to read and
    // decode (its file's rows, the decoded bitmap and the converted one: four
    // times its pixels) and the libraries' own. A run of like pictures frees
    // no more than that and keeps its pages for the next; a heap holding
    // more free (the bytes of a file far larger than its picture, a
    // decoder's outsized buffers, a large picture's pages once a small one
    // followed) is trimmed as soon as the picture is answered, not after the
    // pause. The trim gives back every free page it can, not only the excess
    // (malloc_trim keeps only its pad at the heap's top).
    static constexpr uint64_t kept_beside_pictures = uint64_t(64) << 20;
    static uint64_t kept_after_picture(uint64_t picture_bytes);
    // Whether a heap with free_bytes free gives some back right after such a picture.
    static bool gives_back_after_picture(uint64_t free_bytes, uint64_t picture_bytes)
    {
        return free_bytes > kept_after_picture(picture_bytes);
    }

    // True when the machine runs short: available below short_percent of
    // physical. Unknown figures (0 physical) are never short.
    static bool memory_is_short(uint64_t physical, uint64_t available);

    // A picture was answered at `now`: memory is kept from here on.
    void picture_done(clock::time_point now);
    // Whether the kept memory goes back now, with the machine's figures;
    // true at most once between two pictures.
    bool gives_back(clock::time_point now, uint64_t physical, uint64_t available);

private:
    clock::time_point last_picture{};
    bool keeps = false;
};

// The program's side: a picture came from a decoder now. From then on a
// thread of the program looks at the machine's memory every look_interval
// and gives the block pool's kept blocks back (block_pool::release_cached)
// as an idle decoder gives back its memory; it sleeps once they are given
// back, until the next picture.
void program_picture_done();
}  // namespace zev::decoder
