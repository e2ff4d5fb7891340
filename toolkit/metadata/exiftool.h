// The metadata layer's front: tag commands on image files through one
// ExifTool process kept running in stay-open mode on the thread "Exiftol IO
// Worker". Every command blocks its caller (processing the caller's events
// except user input) until ExifTool answers, fails or the time-out passes;
// commands from several threads run one after the other. Nothing here throws:
// failures show as an empty map or false, and in the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "toolkit/metadata/exif_response.h"
#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
// What a command's files can make ExifTool hold: the bytes of the files it
// reads or writes, and whether it writes (its writer and the tables of the
// tags it writes are loaded then).
struct exiftool_load
{
    uint64_t file_bytes = 0;
    bool writes = false;
};

class exiftool : public QObject
{
    Q_OBJECT

public:
    // All tags of the file, names without groups unless group_names ("IFD0:Make").
    static exif_tag_map read_tags(const QString& file, bool group_names = false, bool debug_print = false);
    // The same, and when ExifTool failed to answer, why (else nothing).
    static exif_tag_map read_tags(const QString& file, bool group_names, bool debug_print,
                                  std::optional<exif_error>& failure);
    // Only the named tags.
    static exif_tag_map read_selected_tags(const QString& file, const std::vector<QString>& tags);
    // Writes the tags into the file in place. False when ExifTool did not
    // answer in time, reported that the file was not updated, or when an
    // entry could not be passed safely (that entry is left out and logged;
    // the others are written).
    static bool write_tags(const QString& file, const exif_tag_map& tags);
    // Writes a new file (new_file must not exist) of a PNG's bytes with the
    // tags written into them as write_tags writes them into a file: ExifTool
    // reads the bytes from memory (through a link in a temporary folder to
    // their name under /proc), so they reach the drive once, in new_file,
    // which is not synced. Where that name does not lead ExifTool to them
    // (no /proc, or a PID namespace without its own), ExifTool reads them
    // from a temporary file beside new_file instead, removed afterwards. False
    // when ExifTool failed or did not answer in time, or when an entry could
    // not be passed safely; new_file may then hold a part of the file.
    static bool write_tagged_png(const QByteArray& png, const QString& new_file, const exif_tag_map& tags);
    // Whether bytes held in memory reach ExifTool by their name under /proc
    // is checked at the first write of write_tagged_png: by default the name
    // must lead to the descriptor's own file (same device and inode). A
    // write that fails from memory but not from a file beside settles it as
    // well. Tests put a check of their own; setting one (or none, for the
    // default) has the road checked anew.
    using memory_road_check = std::function<bool(const QString& proc_name, int descriptor)>;
    static void set_memory_road_check(memory_road_check check);

    // A copy of the map without the tags that must not travel into another
    // file: values derived from the source file, thumbnails, and ExifTool's
    // pseudo-tags that rename, move, link or re-permission the file.
    static exif_tag_map strip_tags(const exif_tag_map& tags, bool keep_file_names);
    // Sets "Software" and "CreatorTool" to "<organization> - <application>".
    static void add_software_tags(exif_tag_map& tags);
    static bool write_software_tags(const QString& file);

    // Hands a command (argument lines built with zev::exiftool_arguments) to
    // the worker; the worker must exist (zev::exiftool_worker_init). The
    // response is shared with the worker, so it may be dropped at any time.
    static std::shared_ptr<exif_response> start_task(const QByteArray& command, exiftool_load load = {});

    // ExifTool runs under a bound of its address space (RLIMIT_AS), set
    // before each command: what it holds already and some headroom, or what
    // its interpreter, its modules and ordinary files need (more for a
    // write), whichever is more, plus a few bytes for each byte of the
    // command and its files. A file whose few bytes inflate to gigabytes (a
    // colour profile, a text) is stopped there: perl says "Out of memory!"
    // and ends, the command fails with exif_error::memory_bound, and a fresh
    // ExifTool serves the commands behind it at once. The bound never
    // exceeds the one in force for this process. Measured (ExifTool 12.57,
    // perl 5.36): it maps 22 MB once started, 25-31 MB reading a photo, a
    // camera's maker notes 9 MB more, 44 MB writing the usual tags into
    // outputs of 300 MB (it copies their pixels in pieces) and 63 MB writing
    // a camera photo's copied tags (it loads the tables of every name).
    static constexpr uint64_t memory_reading_base = uint64_t(48) << 20;
    static constexpr uint64_t memory_writing_base = uint64_t(128) << 20;
    static constexpr uint64_t memory_headroom = uint64_t(16) << 20;
    static constexpr uint64_t memory_per_file_byte = 3;
    // A read holds a file's metadata, never its pixels or what follows
    // them: only so many of its file's bytes count (a read of a photo of
    // gigabytes maps what a read of a small one does). A file whose tags
    // take more (tens of megabytes of text) is read with the tags it tells
    // itself.
    static constexpr uint64_t memory_read_file_bytes = uint64_t(4) << 20;
    // The bound of a command of command_bytes whose ExifTool holds held
    // bytes of address space now.
    static uint64_t memory_bound(uint64_t held, uint64_t command_bytes, const exiftool_load& load);

    // Gives up on a command that ran out of time: one still waiting is
    // dropped; the one in flight ends ExifTool, and a fresh ExifTool serves
    // the commands behind it. Returns at once.
    static void abandon(const std::shared_ptr<exif_response>& response);

    // Stops ExifTool and removes the worker and its thread; the next command
    // starts them again.
    static void shutdown(bool later);
    static void verbose(bool on);

    // How long a tag command waits for its answer (60000 ms). Tests shorten it.
    static void set_command_timeout(int ms);
    static int command_timeout();
    // After a command ran out of time, and until an ExifTool answers again,
    // reads wait at most this long (5000 ms): an ExifTool that hangs on
    // every command must not hold every photo for the whole time-out. Writes
    // keep the whole time-out: ending ExifTool during one could leave the
    // file half copied.
    static constexpr int default_timeout_while_stuck = 5000;
    static void set_timeout_while_stuck(int ms);
    static int timeout_while_stuck();
    // ExifTool loads the code of its writer only when it first writes, which
    // takes several times a later write: once ExifTool has answered a first
    // command and none waits, the worker makes one write of the usual tags
    // (EXIF and XMP) into a scratch PNG of its own, so that the program's
    // first write costs what a later one does. Returns at once; the scratch
    // file is removed once written.
    static void warm_writer();

    // Whether the worker's ExifTool was started and has answered nothing yet:
    // its interpreter is still loading, which takes a good part of a second
    // on a slow machine. False when no worker exists, once the first answer
    // came, and when ExifTool could not be started. True as well while its
    // start is held back and no command has started it (hold_start).
    static bool warming_up();

    // Holds ExifTool's start back (held) or lets it go: a program whose
    // first screen needs no tags starts it once that screen is shown, so
    // that its interpreter's loading does not compete with the window for
    // the processor. A command that comes meanwhile starts it all the same;
    // until then a load takes the tags a picture tells itself, as while
    // ExifTool loads (warming_up). Letting it go starts nothing.
    static void hold_start(bool held);

    // Whether a command ran out of time and no answer came since; tests put
    // it back as it was.
    static bool is_stuck();
    static void set_stuck(bool stuck);

    // The most output one command may produce (32 MiB); more ends ExifTool
    // and fails the command. Tests lower it.
    static constexpr qint64 default_answer_limit = 32 * 1024 * 1024;
    static void set_answer_limit(qint64 bytes);
    static qint64 answer_limit();

    // Starting ExifTool again after it failed (ended, hung, or flooded its
    // output): the first restart since its last answer comes at once, the
    // next after this pause (1000 ms), each later one after twice the pause
    // before (at most a minute). After the limit (7) of restarts in a row
    // without an answer the driver gives up: every command fails at once
    // with exif_error::restarts_exhausted until the driver is made anew.
    // A command that failed for its own file (its caller gave up waiting, a
    // file that stalls; an answer past the limit) is that file's failure,
    // not ExifTool's: a fresh ExifTool starts at once, uncounted, and first
    // answers a command of no file, which only counts when it fails. The
    // commands that come meanwhile wait for it. Tests shorten them.
    static constexpr int default_restart_pause = 1000;
    static constexpr int default_restart_limit = 7;
    static void set_restart_pause(int ms);
    static int restart_pause();
    static void set_restart_limit(int count);
    static int restart_limit();

    // The ExifTool program: by default "exiftool" beside the executable, else
    // on PATH (never the current folder). Takes effect with the next worker.
    static void set_program(const QString& path);
    static QString program();
};

// While one lives on a thread, that thread's tag commands stop waiting as
// soon as *stop is set, as at their time-out: the one in flight is given
// up (exiftool::abandon), and an ExifTool stuck in it ended, so that the
// commands behind it (the next photo's tags) do not wait for it.
class exiftool_stop_when
{
public:
    explicit exiftool_stop_when(const std::atomic<bool>* stop);
    ~exiftool_stop_when();
    exiftool_stop_when(const exiftool_stop_when&) = delete;
    exiftool_stop_when& operator=(const exiftool_stop_when&) = delete;

private:
    const std::atomic<bool>* before;
};

// Makes the worker and its thread and starts ExifTool, unless they exist.
void exiftool_worker_init();
}  // namespace zev
