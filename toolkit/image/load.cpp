// Loading an image value from a file: tags, pixels, orientation and the
// development of camera RAW files.
#include "toolkit/image/load.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/misc.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/swappable_function.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/own_tags.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/metadata/exiftool.h"

namespace zev
{
int d50_fallback_profile_from_setting(const QString& text, int current)
{
    if (text == QLatin1String("srgb"))
        return 0;
    if (text == QLatin1String("adobe"))
        return 1;
    return current;
}

namespace
{
thread_local QString load_failure;
}  // namespace

void report_load_failure(const QString& text)
{
    // The text names an outside file: the log gets an excerpt, the caller all of it.
    std::cerr << log_excerpt(text).toStdString() << std::endl;
    load_failure = text;
}

void keep_load_failure(const QString& text)
{
    load_failure = text;
}

QString last_load_failure()
{
    return load_failure;
}

void forget_load_failure()
{
    load_failure.clear();
}

namespace
{
swappable_function<available_memory_source> memory_source;
}  // namespace

available_memory_source set_available_memory_source(available_memory_source source)
{
    return memory_source.exchange(std::move(source));
}

uint64_t available_memory_for_images()
{
    const available_memory_source source = memory_source.get();
    return source ? source() : get_memory_status().available_physical;
}

const QStringList& raw_file_extensions()
{
    static const QStringList filters = {
        "*.3fr", "*.arw", "*.bay", "*.bmq", "*.cap", "*.cine", "*.cr2", "*.crw", "*.cs1", "*.dc2", "*.dcr",
        "*.dng", "*.drf", "*.dsc", "*.erf", "*.fff", "*.hdr", "*.ia",  "*.iiq", "*.k25", "*.kc2", "*.kdc",
        "*.mdc", "*.mef", "*.mos", "*.mrw", "*.nef", "*.nrw", "*.orf", "*.pef", "*.ptx", "*.pxn", "*.qtk",
        "*.raf", "*.raw", "*.rdc", "*.rw2", "*.rwz", "*.sr2", "*.srf", "*.sti", "*.x3f",
    };
    return filters;
}

bool is_raw_file(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
        return false;
    for (const QString& filter : raw_file_extensions())
        if (filter.midRef(2) == suffix)
            return true;
    return false;
}

int orientation_code(const QString& orientation_text)
{
    // "Mirror horizontal" is part of the two longer texts that begin with it,
    // so it is looked for last.
    static const std::pair<const char*, int> table[] = {
        {"Rotate 180", 3},
        {"Mirror vertical", 4},
        {"Mirror horizontal and rotate 270 CW", 5},
        {"Rotate 270 CW", 6},
        {"Mirror horizontal and rotate 90 CW", 7},
        {"Rotate 90 CW", 8},
        {"Mirror horizontal", 2},
    };
    for (const auto& [text, code] : table)
        if (orientation_text.contains(QLatin1String(text)))
            return code;
    return 1;
}

namespace
{
// The development of linear camera RAW pixels: display gamma, then black
// and white points. The exponent is the float just below 1 / 2.2.
constexpr float raw_gamma = 0.45454544f;
constexpr float raw_clipped_percent = 0.1f;

template <int N>
bool decode(image_simple<N>& pixels, const QString& path, bool flag, const exif_tag_map& tags, picture_identity*)
{
    pixels = image_simple<N>(path, flag, tags);
    return pixels.pixel_count > 0;
}

// Pictures from outside go to the decoder process (known formats, size
// checked before decoding, fingerprinted there); only the decoder itself and
// the program's own resources are decoded in this process.
bool decode(image_freeimage& pixels, const QString& path, bool, const exif_tag_map& tags, picture_identity* read)
{
    image_freeimage loaded;
    loaded.load(path, tags, read);
    pixels = std::move(loaded);
    return pixels.bytes_per_pixel() != 0;
}

// Qt's TIFF reader turns TIFF files upright by their orientation tag itself.
bool decode(image_crossbreed& pixels, const QString& path, bool, const exif_tag_map&, picture_identity*)
{
    pixels = read_qimage(path).convertToFormat(QImage::Format_ARGB32, Qt::ColorOnly);
    return !pixels.isNull();
}


// Seconds a look at the file or a read of its tags is waited for.
int outside_seconds()
{
    return exiftool::command_timeout() / 1000 + 2 * decoder::cpu_seconds_per_picture() + 10;
}

// How much longer than its picture a photo waits for ExifTool's read of its
// tags (tags_wait_after_picture).
std::atomic<int> after_picture_ms{5000};

// The file's stamp, as the child kept for looks sees it: a stat made here
// would hold this thread on a share that stopped answering, and with it the
// program's end.
file_identity identity_looked_aside(const QString& path)
{
    return look_aside(QFile::encodeName(path)).identity();
}

// A wait beside the caller that went unanswered: false when the load as a
// whole is over (cancelled, or its bound reached, the failure reported).
// why: what the refusal says when the bound ended the wait; the bound's own
// sentence when empty.
bool goes_on_unanswered(const QString& path, bool& cancelled, const QString& why = QString())
{
    const decoder::waits_bound* const bound = decoder::waits_bound::current();
    if (!cancelled && bound != nullptr && bound->reached())
    {
        report_load_failure(QStringLiteral("Can't load %1. %2").arg(path, why.isEmpty() ? bound->why() : why));
        cancelled = true;
    }
    return !cancelled;
}

// What the path is, and with stamp, its stamp: looked at beside the caller,
// as the tags are read. False when the load is over (cancelled, its bound
// reached, or the look not answered in time).
bool look_beside(const QString& path, bool stamp, bool& regular, file_identity& identity, bool& cancelled)
{
    struct look
    {
        bool regular = false;
        file_identity identity;
    };
    const auto seen = std::make_shared<look>();
    if (!decoder::wait_beside(
            path,
            [seen, path, stamp] {
                seen->regular = is_regular_file(path);
                if (seen->regular && stamp)
                    seen->identity = identity_looked_aside(path);
            },
            outside_seconds(), &cancelled))
    {
        const bool by_user = cancelled;
        if (goes_on_unanswered(path, cancelled))
            report_load_failure(
                QStringLiteral("Can't load %1. %2.")
                    .arg(path, zev::did_not_answer_within(QStringLiteral("The drive"),
                                                          std::chrono::seconds(outside_seconds()))));
        else if (by_user)
            report_load_failure(QStringLiteral("Can't load %1. Cancelled.").arg(path));
        return false;
    }
    regular = seen->regular;
    identity = seen->identity;
    return true;
}

// ExifTool's read of the file's tags, started beside the caller at once so
// that the caller decodes the pixels meanwhile: the text-chunk scan and
// ExifTool both read the file, and the GUI thread must not wait on a
// stalled disk without its events, the wait box and Cancel.
class tags_beside
{
public:
    explicit tags_beside(const QString& path)
        : path(path), read(std::make_shared<read_state>()),
          work([read = read, path] {
              const exiftool_stop_when stop(&read->given_up);
              read->tags = exiftool::read_tags(path, false, false, read->failure);
              read->after = identity_looked_aside(path);
          }),
          // Whether the file's drive answers a read of its first bytes
          // meanwhile: a refusal at the bound then blames ExifTool's read,
          // not the drive. Read by a child: a descriptor of the file held
          // here while the share keeps its read would hold this thread, the
          // program's end and the start of every child (a child closes what
          // it inherits before it becomes its program, and the close of a
          // stalled share's file waits for the share).
          drive_probe([read = read, path] {
              const std::chrono::seconds patience(outside_seconds());
              const auto asked = std::chrono::steady_clock::now();
              file_read_aside file(path, patience);
              // Any answer counts, a refusal too: only a drive that keeps
              // the call to its bound leaves this unset.
              char head[4096];
              if (file.open(QIODevice::ReadOnly))
                  file.read(head, sizeof head);
              if (std::chrono::steady_clock::now() - asked < patience)
                  read->drive_answered = true;
          })
    {
    }

    // A load that ended before it waited for the tags (its decode failed
    // or did not answer) gives ExifTool's read up with it: nobody takes its
    // tags, and a long one would hold the next photo's behind it.
    ~tags_beside()
    {
        if (!waited)
            read->given_up = true;
    }
    tags_beside(const tags_beside&) = delete;
    tags_beside& operator=(const tags_beside&) = delete;

    // The tags, and after, the file's stamp once they were read. Without an
    // answer in time the picture goes on without its tags (false, nothing
    // cancelled); false with cancelled when the load is over.
    bool wait(exif_tag_map& tags, file_identity& after, bool& cancelled)
    {
        const int seconds = outside_seconds();
        waited = true;
        if (!work.wait(path, seconds, &cancelled))
        {
            // ExifTool's read is given up with the load: one stuck in it (a
            // share that holds the file's close) would hold the next
            // photo's tags behind it.
            read->given_up = true;
            // The load as a whole has run out of time: the picture is not read
            // either. When the drive answered, ExifTool's read took the time
            // (a file of gigabytes on a disk that answers at once), whatever
            // the bound says.
            const auto took = std::chrono::steady_clock::now() - started;
            const QString why = !read->drive_answered
                                    ? QString()
                                    : QStringLiteral("ExifTool did not finish reading its tags within %1 s.")
                                          .arg(std::lround(std::chrono::duration<double>(took).count()));
            if (goes_on_unanswered(path, cancelled, why))
                std::cerr << "The tags of " << path.toStdString() << " were not read within " << seconds
                          << " seconds; it is read without them." << std::endl;
            tags = exif_tag_map();
            after = file_identity();
            return false;
        }
        tags = std::move(read->tags);
        after = read->after;
        return true;
    }

    // The tags, as wait gives them, once the picture is in: waited for
    // until the deadline, and past it given up (the caller goes on with the
    // tags the file tells itself) without ending the load. False with
    // cancelled when the user cancelled.
    bool wait_after_picture(exif_tag_map& tags, file_identity& after, bool& cancelled,
                            std::chrono::steady_clock::time_point deadline)
    {
        waited = true;
        // Its own name: a wait that ran out here tells nothing of the
        // file's drive, which later waits within the load's bound ask.
        const QString name = QStringLiteral("ExifTool: %1").arg(path);
        if (work.wait_until(name, deadline, &cancelled))
        {
            tags = std::move(read->tags);
            after = read->after;
            return true;
        }
        read->given_up = true;
        tags = exif_tag_map();
        after = file_identity();
        return false;
    }

    // Why ExifTool told nothing, once wait gave its answer.
    std::optional<exif_error> failure() const { return read->failure; }

private:
    struct read_state
    {
        exif_tag_map tags;
        std::optional<exif_error> failure;
        file_identity after;
        std::atomic<bool> given_up{false};
        std::atomic<bool> drive_answered{false};
    };
    QString path;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::shared_ptr<read_state> read;
    decoder::started_beside work;
    decoder::started_beside drive_probe;
    bool waited = false;
};

// The tags the file itself tells (zev::read_own_tags), read beside the
// caller as ExifTool's are; nothing when it cannot tell, did not answer or
// the wait was cancelled (said in cancelled). after is the file's stamp once
// they are read.
std::optional<exif_tag_map> read_own_tags_beside(const QString& path, file_identity& after, bool& cancelled)
{
    struct read_state
    {
        std::optional<exif_tag_map> tags;
        file_identity after;
    };
    const auto read = std::make_shared<read_state>();
    if (!decoder::wait_beside(
            path,
            [read, path] {
                read->tags = read_own_tags(path);
                read->after = identity_looked_aside(path);
            },
            2 * decoder::cpu_seconds_per_picture() + 10, &cancelled))
        return std::nullopt;
    if (read->tags)
        after = read->after;
    return read->tags;
}

// Until when a photo whose picture came in (at picture_in, its decode begun
// at began) still waits for ExifTool's read of its tags. ExifTool reads
// beside the decode, so by then it has had the decode's whole time; a read
// that takes far longer than the picture is ExifTool walking what the
// picture does not need (gigabytes after its end, a million empty chunks,
// thousands of pages), which nobody should wait for with the window held:
// the photo opens turned and coloured by the tags it tells itself. The wait
// is tags_wait_after_picture() (5 s, many times a usual read of a photo's
// tags) and as long again as the decode took, so that a machine too busy to
// decode at once gives ExifTool as much more, and as long again where
// ExifTool's interpreter is still loading; never longer than a load waits
// for ExifTool at all, and over just before the load's bound, which a photo
// whose picture is in has not reached.
std::chrono::steady_clock::time_point tags_deadline_after_picture(std::chrono::steady_clock::time_point began,
                                                                  std::chrono::steady_clock::time_point picture_in)
{
    const auto patience = std::chrono::milliseconds(std::max(after_picture_ms.load(), 0));
    const auto grace = (exiftool::warming_up() ? 2 * patience : patience) + (picture_in - began);
    const auto longest = began + std::chrono::seconds(outside_seconds());
    const auto bound = decoder::waits_bound::bounded(std::chrono::steady_clock::time_point::max());
    auto deadline = std::min(picture_in + grace, longest);
    if (bound != std::chrono::steady_clock::time_point::max())
        deadline = std::min(deadline, bound - std::chrono::milliseconds(1));
    return deadline;
}

// The pixels decoded while ExifTool reads the file's tags (tags, with
// tags_read and tags_after as tags_beside::wait gives them): the step waits
// for the longer of the two, not their sum, and for ExifTool only a little
// longer than for the picture (tags_deadline_after_picture). The decode
// takes the colour space the file tells itself, or none where it tells
// nothing; the pixels are decoded again only when ExifTool's tags would
// colour them otherwise, so they end up as a decode after ExifTool's tags
// makes them. Camera RAW files, whose tags ExifTool alone reads, and kinds
// that decode in this process wait for ExifTool's tags first (decode_first
// false). cancelled: the load is over (tags_read false), or the decode was
// cancelled (false returned, as a failed decode).
template <typename Impl>
bool decode_beside_tags(Impl& impl, const QString& path, bool flag, picture_identity* read, bool decode_first,
                        exif_tag_map& tags, file_identity& tags_after, bool& tags_read, bool& cancelled)
{
    tags_beside exiftool(path);
    if (!decode_first || !std::is_same_v<Impl, image_freeimage>)
    {
        tags_read = exiftool.wait(tags, tags_after, cancelled);
        if (!tags_read && cancelled)
            return false;
        return decode(impl, path, flag, tags, read);
    }
    file_identity own_after;
    std::optional<exif_tag_map> own = read_own_tags_beside(path, own_after, cancelled);
    if (cancelled)
        return false;
    const auto began = std::chrono::steady_clock::now();
    if (!decode(impl, path, flag, own ? *own : exif_tag_map(), read))
        return false;
    const auto picture_in = std::chrono::steady_clock::now();
    const auto deadline = tags_deadline_after_picture(began, picture_in);
    tags_read = exiftool.wait_after_picture(tags, tags_after, cancelled, deadline);
    if (!tags_read && cancelled)
        return false;
    if (!tags_read)
    {
        const auto seconds = [](std::chrono::steady_clock::duration span) {
            return QString::number(std::chrono::duration<double>(span).count(), 'f', 1);
        };
        std::cerr << QStringLiteral("The tags of %1 were not read: ExifTool had not finished within %2 s, while its "
                                    "picture took %3 s, and its read was given up. %4")
                         .arg(path, seconds(deadline - began), seconds(picture_in - began),
                              tags_not_read(own ? *own : exif_tag_map()))
                         .toStdString()
                  << std::endl;
    }
    else if (tags.empty() && exiftool.failure() == exif_error::memory_bound)
        std::cerr << QStringLiteral("ExifTool passed its memory bound reading the tags of %1; the photo is read with "
                                    "the tags it tells itself. %2")
                         .arg(path, tags_not_read(own ? *own : exif_tag_map()))
                         .toStdString()
                  << std::endl;
    else if (tags.empty())
        std::cerr << QStringLiteral("ExifTool told no tags of %1. %2")
                         .arg(path, tags_not_read(own ? *own : exif_tag_map()))
                         .toStdString()
                  << std::endl;
    // ExifTool told nothing (it failed, or ran out of its own time): the
    // photo is turned and coloured as the file tells itself, never shown
    // unturned for want of an answer.
    if (tags.empty())
    {
        if (!own)
            return true;
        tags = std::move(*own);
        if (!tags_read)
            tags_after = own_after;
        tags_read = true;
        return true;
    }
    if (tags_name_adobe_rgb(own ? *own : exif_tag_map()) == tags_name_adobe_rgb(tags))
        return true;
    std::cerr << "The colour space of " << path.toStdString()
              << " is not the one its own tags told; it is decoded again." << std::endl;
    return decode(impl, path, flag, tags, read);
}
}  // namespace

int load_outside_seconds()
{
    return outside_seconds();
}

int set_tags_wait_after_picture(int ms)
{
    return after_picture_ms.exchange(ms);
}

int tags_wait_after_picture()
{
    return after_picture_ms.load();
}

QString tags_not_read(const exif_tag_map& own)
{
    QStringList kept;
    for (const auto& tag : own)
        kept << tag.first;
    return QStringLiteral("It is turned and coloured by the tags it tells itself (%1); its EXIF, IPTC and XMP tags "
                          "(camera, date, place, description, ...) were not read, and are not copied to its outputs.")
        .arg(kept.isEmpty() ? QStringLiteral("none") : kept.join(QStringLiteral(", ")));
}

exif_tag_map read_tags_of_shown_photo(const QString& path, bool* given_up)
{
    struct watch
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool read = false;
        std::atomic<bool> stop{false};
    };
    const auto state = std::make_shared<watch>();
    const auto watch_read = [state] {
        const auto patience = std::chrono::milliseconds(std::max(after_picture_ms.load(), 0));
        std::unique_lock<std::mutex> lock(state->mutex);
        // An interpreter still loading is no part of the read's time. It
        // tells it has loaded only by a first answer, which a long read as
        // the first command withholds: its load is given as long again.
        const auto loaded_by = std::chrono::steady_clock::now() + patience;
        while (!state->read && exiftool::warming_up() && std::chrono::steady_clock::now() < loaded_by)
            state->changed.wait_for(lock, std::chrono::milliseconds(50));
        if (!state->changed.wait_for(lock, patience, [&state] { return state->read; }))
            state->stop = true;
    };
    std::optional<std::thread> watcher;
    try
    {
        watcher.emplace(watch_read);
    }
    catch (const std::system_error&)
    {
        // No thread to spare (an address-space limit): the read keeps
        // ExifTool's own time-out.
    }
    exif_tag_map tags;
    {
        const exiftool_stop_when stop(&state->stop);
        tags = exiftool::read_tags(path, false, false);
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->read = true;
    }
    state->changed.notify_all();
    if (watcher)
        watcher->join();
    // An answer that came before the stop is kept: the read was not given up.
    const bool gave_up = state->stop && tags.empty();
    if (given_up != nullptr)
        *given_up = gave_up;
    return tags;
}

template <typename Impl>
bool image_unified<Impl>::load(const QString& path, bool skip_metadata, bool flag, bool turn_upright,
                               picture_identity* read, bool* tags_provisional)
{
    if (read != nullptr)
        *read = picture_identity();
    if (tags_provisional != nullptr)
        *tags_provisional = false;
    if (!exiftool::warming_up())
        tags_provisional = nullptr;
    // The flags describe this file, whatever was loaded before.
    const QString suffix = QFileInfo(path).suffix().toLower();
    is_jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    is_tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    is_raw = false;

    // Resources and callers that skip the tags get the pixels alone.
    const bool pixels_only = skip_metadata || path.startsWith(QLatin1Char(':'));
    // The file the tags are read from, by its stamps before and after.
    file_identity tags_file_before;
    file_identity tags_file_after;
    bool regular = false;
    bool cancelled = false;
    if (!look_beside(path, !pixels_only, regular, tags_file_before, cancelled))
    {
        impl = Impl();
        return false;
    }
    if (!regular)
    {
        std::cerr << "Can't load " << path.toStdString() << ". It is missing or not a regular file." << std::endl;
        impl = Impl();
        return false;
    }

    QString orientation;
    bool loaded = false;
    if (pixels_only)
        loaded = decode(impl, path, flag, tags, read);
    else
    {
        // The tags are this file's or none, whatever becomes of the decode.
        tags = exif_tag_map();
        is_raw = is_raw_file(path);
        // While ExifTool is still loading, a caller that confirms the tags
        // later takes those the file tells itself, where it tells them.
        std::optional<exif_tag_map> own;
        if (tags_provisional != nullptr && !is_raw)
            own = read_own_tags_beside(path, tags_file_after, cancelled);
        bool tags_read = own.has_value();
        if (own)
        {
            tags = std::move(*own);
            *tags_provisional = true;
            loaded = decode(impl, path, flag, tags, read);
        }
        else if (!cancelled)
            loaded = decode_beside_tags(impl, path, flag, read, tags_provisional == nullptr && !is_raw, tags,
                                        tags_file_after, tags_read, cancelled);
        if (!tags_read && cancelled)
        {
            const decoder::waits_bound* const bound = decoder::waits_bound::current();
            if (bound == nullptr || !bound->reached())
                report_load_failure(QStringLiteral("Can't load %1. Cancelled.").arg(path));
            impl = Impl();
            return false;
        }
        // Without tags there are none of another file.
        if (!tags_read)
            tags_file_after = tags_file_before;
        orientation = tags[QStringLiteral("Orientation")];
    }
    if (!loaded)
        return false;
    // Tags of another file than the one decoded (its path led elsewhere
    // meanwhile, or it was written) would turn or describe these pixels
    // wrongly: the picture is not pinned, and is read again.
    if (read != nullptr && !pixels_only && (tags_file_before != read->file || tags_file_after != read->file))
        read->fingerprint.clear();
    if (!pixels_only && turn_upright && (std::is_same_v<Impl, image_freeimage> || !is_tiff))
        correct_orientation(orientation_code(orientation));
    if (is_raw)
    {
        gamma(raw_gamma);
        adjust_black_white(raw_clipped_percent);
    }
    return true;
}

template bool image_unified<image_simple<1>>::load(const QString&, bool, bool, bool, picture_identity*, bool*);
template bool image_unified<image_simple<3>>::load(const QString&, bool, bool, bool, picture_identity*, bool*);
template bool image_unified<image_simple<4>>::load(const QString&, bool, bool, bool, picture_identity*, bool*);
template bool image_unified<image_freeimage>::load(const QString&, bool, bool, bool, picture_identity*, bool*);
template bool image_unified<image_crossbreed>::load(const QString&, bool, bool, bool, picture_identity*, bool*);
}  // namespace zev
