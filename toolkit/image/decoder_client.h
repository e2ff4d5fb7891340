// Pictures from outside are decoded in a separate process, the decoder
// (the program the application names at start-up), so that a decoder that crashes,
// loops or asks for gigabytes ends that process and not the window with its
// unsaved edits. The program keeps a few decoders running and starts a fresh
// one after a failure. Each runs under an address-space limit that follows
// max_picture_pixels, a processor-time limit per picture and a wall-clock
// limit, in a process group of its own (a terminal's Ctrl+C reaches only
// the program), and ends with the program. Its pixels come back in shared
// memory, which becomes the image's own pixels without a copy.
//
// Safe from any thread: each call takes a decoder of its own. Other threads
// share all decoders but one, which is kept for the GUI thread. Every wait,
// for a free decoder as for its picture, has a deadline; on the GUI thread
// it processes events (user input held) and, after about a second, shows
// the wait display, whose Cancel ends that decoder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "toolkit/image/decoder_wire.h"
#include "toolkit/image/png_planes.h"
#include "toolkit/metadata/exif_tag_map.h"

struct FIBITMAP;

namespace zev
{
class image_freeimage;
}

namespace zev::decoder
{
// True in the decoder process itself (and for whoever decodes in process on
// purpose): the loaders then decode where they are called.
bool decodes_here();
void set_decodes_here(bool here);

// The decoder program, as the application names it at start-up; empty until
// then, and no picture can be decoded out of process. Decoders of an earlier
// program still waiting are replaced.
void set_program(const QString& path);
QString program();

// The processor seconds one picture may take (20 unless the application sets
// another; 0 or less restores that): a looping decoder holds a picture no
// longer. The wall-clock limit is twice that and ten seconds more. More than
// an hour is taken as an hour: no picture needs longer, and the limits must
// stay countable. Returns the seconds now in force.
constexpr int most_cpu_seconds_per_picture = 3600;
int set_cpu_seconds_per_picture(int seconds);
int cpu_seconds_per_picture();

// What the GUI thread shows while it has waited about a second for a
// decoder: made when that second has passed, told every few milliseconds
// how long the wait has lasted, and destroyed when the wait ends.
class wait_display
{
public:
    virtual ~wait_display() = default;
    // False once the user has cancelled.
    virtual bool update(int seconds_waited) = 0;
    // True while a box is on screen that takes the user's input (it blocks
    // the other windows meanwhile); the wait then lets input through, held
    // (zev::input_hold) or not: only the box takes it.
    virtual bool takes_input() const = 0;
};
using wait_display_maker = std::function<std::unique_ptr<wait_display>(const QString& name)>;
// What a wait is for, which its display tells: a read (a picture, a look at
// a file) or a write of the user's file.
enum class wait_purpose
{
    reading,
    writing
};
// The purpose of the GUI thread's wait whose display is being made.
wait_purpose current_wait_purpose();
// Installs the maker (empty: nothing is shown); returns the previous one.
wait_display_maker set_wait_display(wait_display_maker maker);

// Ends every wait the GUI thread has under way as cancelled, as the wait
// display's Cancel does, whether that display shows yet or not: the program
// is closing and waits for nobody. Later waits are not touched.
void cancel_gui_waits();
// How many times cancel_gui_waits was called: a wait that ended cancelled
// while it did not change was cancelled by the user.
unsigned gui_waits_cancelled_count();

// Bounds every wait of this thread (for a picture, or for work beside it)
// while it lives: a load is given up as a whole at the deadline, however
// many reads it waits for. Within it, a wait of the same name that went
// unanswered is not waited for again. Nested bounds: the earlier deadline,
// and what went unanswered within the inner one counts for the outer.
class waits_bound
{
public:
    // why: the sentence a wait ended at the bound tells.
    waits_bound(std::chrono::steady_clock::time_point deadline, QString why);
    ~waits_bound();
    waits_bound(const waits_bound&) = delete;
    waits_bound& operator=(const waits_bound&) = delete;

    // Whether a wait ended at the bound, or was passed over as unanswered.
    bool reached() const { return was_reached; }
    const QString& why() const { return reason; }

    // The bound of this thread; null without one.
    static waits_bound* current();
    // The earlier of deadline and the current bound's.
    static std::chrono::steady_clock::time_point bounded(std::chrono::steady_clock::time_point deadline);
    // Notes a wait that ended at its deadline; true when that was the bound's.
    static bool note_timed_out(const QString& name, std::chrono::steady_clock::time_point deadline);
    // A wait of this name already went unanswered within the bound.
    static bool went_unanswered(const QString& name);

private:
    std::chrono::steady_clock::time_point deadline;
    QString reason;
    waits_bound* outer = nullptr;
    std::vector<QString> unanswered;
    bool was_reached = false;
};

// How a wait for work on another thread ended.
enum class work_wait
{
    done,
    timed_out,
    cancelled
};
// Waits until ready(slice) says the work is done (it may itself wait up to
// slice for it) or the deadline passes. On the GUI thread it waits as for a
// picture: events go on (user input held) and after about a second the wait
// display named name shows, whose Cancel ends the wait.
// How a wait that went unanswered counts within a bound: remembered, so that
// a later wait of the same name is passed over (a drive that did not answer
// is not waited for again), or alone (work that differs each time, such as
// building a colour transform).
enum class unanswered_wait
{
    remembered,
    alone
};
// When the GUI thread's events first run in a wait: after a moment (a
// picture that comes at once runs none of them inside its load), or at once
// (a wait whose caller has been quiet as long as it wished, such as a write
// that goes on beside the window).
enum class wait_events
{
    after_a_moment,
    at_once
};
work_wait wait_for_work(const QString& name, std::chrono::steady_clock::time_point deadline,
                        const std::function<bool(std::chrono::milliseconds slice)>& ready,
                        unanswered_wait counted = unanswered_wait::remembered,
                        wait_purpose purpose = wait_purpose::reading,
                        wait_events events = wait_events::after_a_moment);

// Runs `work` on a thread of its own and waits for it as for a decoder's
// picture: on the GUI thread with its events going on and, after about a
// second, the wait display with Cancel. False when the user cancelled
// (`cancelled` set) or `seconds` passed first; the work then finishes
// unobserved, so it holds what it uses itself. For reads of a user's file
// outside the decoder: a read from a stalled disk holds that thread, not the
// window. Other threads run the work themselves.
bool wait_beside(const QString& name, std::function<void()> work, int seconds, bool* cancelled = nullptr);

// wait_beside in two halves: the work starts on a thread of its own at once
// (on every thread), and the caller does other work before it waits. wait
// waits as wait_beside does, on any thread; false when the user cancelled
// (`cancelled` set) or `seconds` passed first, the work then finishing
// unobserved. A started work never waited for also finishes unobserved.
class started_beside
{
public:
    explicit started_beside(std::function<void()> work);
    bool wait(const QString& name, int seconds, bool* cancelled = nullptr);
    // As wait, until the deadline.
    bool wait_until(const QString& name, std::chrono::steady_clock::time_point deadline,
                    bool* cancelled = nullptr);

private:
    struct state;
    std::shared_ptr<state> shared;
};

// The address-space limit of a decoder for pictures of up to `pixels` pixels.
uint64_t memory_limit(uint64_t pixels);

// A decoded picture whose pixels are a shared block of the block pool
// (block_pool.h), given back when this object ends unless taken.
class picture
{
public:
    picture() = default;
    picture(picture&& other) noexcept;
    picture& operator=(picture&& other) noexcept;
    picture(const picture&) = delete;
    picture& operator=(const picture&) = delete;
    ~picture();

    reply header;
    unsigned char* pixels() const { return mapping; }
    std::size_t mapped_bytes() const { return length; }
    // The caller gives the block back (block_pool::give_back) from now on.
    unsigned char* take_pixels();

private:
    friend std::optional<picture> run(const request&, const QByteArray*, load_refusal&);
    unsigned char* mapping = nullptr;
    std::size_t length = 0;
};

// Starts a decoder for pictures of up to max_picture_pixels and keeps it
// waiting for the next picture, unless enough wait already: the program
// calls it while its window is being built, so that the first picture need
// not wait for a decoder to start. Returns at once; nothing happens without
// a program.
void start_spare();

// Readies the memory of the next picture's pixels, of `bytes` bytes, ahead
// of it, while the program is idle: a memory file the block pool keeps (one
// kept already when it fits, else a new one) is sent to a decoder waiting for
// the next picture, which maps it and writes each of its pages, and this
// process maps and reads each page too; the block then goes back to the pool,
// where the next picture's run takes it, and the decoder back to the pool of
// decoders, where the next picture's run takes it first. So neither process
// touches a page of it first while the picture is decoded and read (on a
// virtual machine a first touch costs even when the page is mapped). Nothing is readied that the
// memory available for images would not hold twice over. False, with nothing changed
// but what was readied, when no decoder could be had within `seconds`, it
// did not answer within ten seconds more, or it refused or failed (a failed one is ended, as after a picture). Once `stop`
// is set (the picture itself is wanted), nothing more is readied: before a
// decoder is asked, or while this process reads the pages in, the block goes
// back to the pool as it is and the call gives false; a decoder already asked
// answers first, and a run that comes meanwhile waits for that answer, then
// takes the decoder and the block readied, when it is a run of the picture
// itself (takes_readied_memory). meanwhile, when given, runs once
// on the calling thread while the decoder writes the pages (or before the
// call returns, when no decoder is asked): other readying that the two
// processes then do at once. For threads other than the GUI thread: it
// waits for a decoder.
bool ready_destination(std::size_t bytes, int seconds = 10, const std::atomic<bool>* stop = nullptr,
                       const std::function<void()>& meanwhile = {});

// While one lives on a thread, that thread's runs read the picture the
// memory ahead was readied for (a step's or a load's photo): a run then first
// waits for a readying told to stop whose decoder has not answered yet, and
// takes the decoder and the block it readied. Every other run (a thumbnail,
// a background, a side file's planes) takes a decoder of its own at once:
// the readied memory is not for it, and the wait would only hold it.
class takes_readied_memory
{
public:
    takes_readied_memory();
    ~takes_readied_memory();
    takes_readied_memory(const takes_readied_memory&) = delete;
    takes_readied_memory& operator=(const takes_readied_memory&) = delete;

private:
    bool before;
};

// Sends the request (with the bytes of the picture, when they are given
// instead of a path) to a decoder and waits for its picture. Nothing, with
// the refusal in failure, when the decoder could not decode it, ended, or
// passed one of its limits; the sentence is empty when the decoder has
// written why itself. Its own messages are written to standard output and
// error as they would have been in process.
std::optional<picture> run(const request& message, const QByteArray* bytes, load_refusal& failure);

// The loaders' ways in. Each returns false when the picture is to be decoded
// in this process after all (decodes_here(), or a resource path ":/...").
// A failure empties the result and writes "Can't load <name>. <why>" to
// standard error.
// load_photo's read, when given, gets the decoder's identity of the file it
// read and the fingerprint of the bytes it decoded (image_freeimage::load).
bool load_photo(image_freeimage& image, const QString& path, const QByteArray* bytes, const exif_tag_map& tags,
                picture_identity* read = nullptr);
bool load_qimage(QImage& image, const QString& path, const QByteArray* bytes, const QString& name);
// A PNG's planes (read_png_planes), copied from the decoder's memory into the
// places given; decoded says whether they were.
bool load_png_planes(const QByteArray& png, const QString& name, const png_plane_places& places, bool& decoded);

// FreeImage's bitmap of the file at 32 bits per pixel, bottom row first,
// with its embedded profile; the caller frees it. Null with the whole error
// text ("Can't load <path>. ..." or "Failed to load image '<path>': '...'.").
FIBITMAP* load_bitmap32(const QString& path, QString& failure);
}  // namespace zev::decoder
