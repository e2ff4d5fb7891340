// Where the pixels of a decoded photo go: by default a fresh block of the
// block pool. The decoder process writes them into the program's memory
// file instead, a band of rows at a time from a small buffer of its own, so
// that it maps none of the program's memory (a page written through a
// mapping new to a process costs a fault; the kernel's copy costs none) and
// holds no photo-sized memory either.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace zev::decode_destination
{
// The descriptor of a file of at least `bytes` for a photo's pixels, or -1
// when none can be had. The descriptor stays the lender's.
using file_lender = std::function<int(std::size_t bytes)>;

// While it lives, photos decoded on this thread that can be decoded in bands
// are written into the file `lend` gives, top row first and rows of the
// pitch the photo's bitmap has, instead of into memory of this process.
class written_to
{
public:
    explicit written_to(file_lender lend);
    ~written_to();
    written_to(const written_to&) = delete;
    written_to& operator=(const written_to&) = delete;

private:
    file_lender before;
    int file_before;
};

// Whether photos decoded on this thread go to a file.
bool writes_to_file();

// The lender's file for a photo of `bytes`, remembered as the file the
// photo's rows went into (written_file); -1 when there is none.
int lend_file(std::size_t bytes);

// The file the last photo decoded on this thread was written into; -1 when
// none.
int written_file();

// The rows of a band: enough to fill about a megabyte, at least one. A band
// stays in the processor's cache from its decoding to its write, and bands
// of a megabyte hand over between the two threads a quarter as often as
// bands of a quarter of one, which measured slower.
int band_rows(std::size_t row_bytes);

// Writes bands into a file on a thread of its own, so that the next band is
// decoded while the kernel copies the last one: a few band buffers go round
// between the decoding thread, which fills them, and the writing one.
class band_writer
{
public:
    // One piece of a band: its bytes from `at` in the band to `offset` of the file.
    struct piece
    {
        std::size_t at;
        std::size_t bytes;
        std::size_t offset;
    };

    band_writer(int file, std::size_t band_bytes);
    // Waits for the writes handed over.
    ~band_writer();
    band_writer(const band_writer&) = delete;
    band_writer& operator=(const band_writer&) = delete;

    // A band of band_bytes to fill, once one is free; null after a write
    // failed.
    unsigned char* band();
    // Hands a band from band() over to be written, piece by piece.
    void write(unsigned char* band, const piece* pieces, int count);
    // Waits for every write handed over; false when one failed.
    bool finish();

private:
    struct state;
    std::unique_ptr<state> shared;
};

// Runs `step` over the rows written into written_file() a band at a time,
// in a buffer of this process, and writes each band back. False when the
// file cannot be read or written.
bool rewrite_in_bands(std::size_t pitch, int height, const std::function<void(unsigned char* rows, int count)>& step);

// Memory for the pixels of a photo of `bytes` decoded in this process: a
// block of the block pool (block_pool::take, which throws std::bad_alloc).
unsigned char* take(std::size_t bytes);
}  // namespace zev::decode_destination
