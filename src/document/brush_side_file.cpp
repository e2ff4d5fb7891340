// The brush side file of the current photo: its planes (brush, and the AI
// mask and shadow when packed) as a PNG, the brush state record as
// upper-case hexadecimal text in its "Description".
#include "src/document/side_file_keeper.h"

#include <cerrno>
#include <array>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include "src/document/brush_record.h"
#include "src/document/restore_events_impl.h"
#include "src/document/drive_room.h"
#include "src/document/file_stamp.h"
#include "src/document/operation_guard.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/output_guard.h"
#include "src/document/path_look.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/placed_side_files.h"
#include "src/document/plane_fill.h"
#include "src/pipeline/stain_remover.h"
#include "src/document/side_file.h"
#include "src/document/side_file_look.h"
#include "src/document/side_file_planes.h"
#include "src/document/wait_beside.h"
#include "src/document/shown_photo.h"
#include "src/document/after_open_idle.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/leftover_sweep.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/text.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/core/write_steps.h"
#include "toolkit/core/timer.h"
#include "toolkit/files/image_save.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/png_planes.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/message_box.h"

namespace
{
// How a side file's planes are encoded.
const QString planes_format = QStringLiteral("PNG");
constexpr int planes_quality = 83;
// The zlib level of that quality for a PNG, as FreeImage's encoder takes it.
constexpr int planes_zlib_level = zev::png_zlib_level(planes_quality);

// The file a read of planes came from, as it was once read.
struct read_file
{
    vel::file_identity identity;
    vel::file_stamp stamp;
};

// The checked reader run beside the window: the side file may lie on a drive
// that stalls. None, with why, when it did not answer in time. The file's
// identity and stamp after the read come from the same thread.
std::optional<vel::side_file_planes> read_planes_beside(const QString& path, QSize photo_size,
                                                        vel::planes_size rule, QString& refusal,
                                                        read_file& file)
{
    struct outcome
    {
        std::optional<vel::side_file_planes> planes;
        QString refusal;
        read_file file;
    };
    const auto read = std::make_shared<outcome>();
    if (!zev::decoder::wait_beside(
            path,
            [read, path, photo_size, rule] {
                read->planes = vel::read_side_file_planes(path, photo_size, rule, read->refusal);
                read->file = {vel::file_identity::of(path), vel::file_stamp::of(path)};
            },
            vel::outside_read_seconds()))
    {
        refusal = QStringLiteral("Its drive did not answer.");
        file = read_file();
        return std::nullopt;
    }
    refusal = read->refusal;
    file = read->file;
    return std::move(read->planes);
}
}  // namespace


namespace
{
// A plane worth keeping: pixels, and not all of one value.
bool has_content(const vel::plane& plane)
{
    return vel::holds_varying_values(plane);
}

// The brush, the AI mask and the shadow written as the red, green and blue
// of a PNG of the brush's size at planes_quality's zlib level; a mask or
// shadow of another size (none) leaves its channel 0.
QByteArray encode_colour_planes(const vel::plane& brush, const vel::plane& ai_mask, const vel::plane& ai_shadow)
{
    const std::array<const vel::plane*, 3> planes{&brush, &ai_mask, &ai_shadow};
    const int width = brush.width(), height = brush.height();
    if (width <= 0 || height <= 0)
        return {};
    const std::vector<unsigned char> zeros(static_cast<std::size_t>(width), 0);
    zev::png_plane_rows rows[3];
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        const vel::plane& plane = *planes[i];
        if (plane.width() != width || plane.height() != height)
            rows[i] = {zeros.data(), 0};
        else
            rows[i] = {plane.scan_line(0), height > 1 ? plane.scan_line(1) - plane.scan_line(0) : width};
    }
    return zev::write_png_planes(rows, 3, width, height, planes_zlib_level);
}

// The end of the planes' encoding, told by the write's thread; the window's
// thread waits for it before it changes a plane.
struct encoding_end
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    void tell()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
};

// The bytes encode gives; none (a failed encoding, which the write tells)
// when memory for them ran out.
template <typename encode_type>
QByteArray encoded_or_empty(encode_type encode)
{
    try
    {
        return encode();
    }
    catch (const std::bad_alloc&)
    {
        return QByteArray();
    }
}

// Removes the empty temporaries of this side file that earlier versions named
// after it (".<name>.XXXXXX.brush"): a write killed before the planes reached
// its temporary left one behind. Their names tell nothing of their writer,
// which may run in another window, a container or on another machine: only
// one that stayed unchanged for zev::leftover_age goes, and one with bytes
// in it never. Runs beside the window, with the write: known is what the
// kept listing knew of the folder, look what was found of it.
void remove_empty_temporaries(const QFileInfo& side_file, const vel::kept_temporaries& known,
                              vel::temporaries_look& look)
{
    const QString base = side_file.completeBaseName();
    const QRegularExpression own_name(QStringLiteral("^\\.") + QRegularExpression::escape(base) +
                                      QStringLiteral("\\.[A-Za-z0-9]{6}\\.brush$"));
    // The kept folder's listing knows its temporaries; another folder is
    // looked through.
    QStringList candidates;
    if (known.kept)
    {
        look = vel::look_at_side_file_temporaries(side_file.absolutePath(), base, known);
        candidates = look.files;
    }
    else
    {
        vel::count_side_file_temporary_scan();
        QString wildcard_base;
        for (const QChar c : base)
            wildcard_base +=
                (c == '*' || c == '?' || c == '[') ? QStringLiteral("[") + c + QLatin1Char(']') : QString(c);
        const QDir folder(side_file.absolutePath(), QStringLiteral(".") + wildcard_base + QStringLiteral(".*.brush"),
                          QDir::NoSort, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& entry : folder.entryInfoList())
            candidates << entry.absoluteFilePath();
    }
    for (const QString& candidate : candidates)
    {
        const QFileInfo entry(candidate);
        const QDateTime changed = entry.lastModified();
        const bool old = changed.isValid() &&
                         changed.secsTo(QDateTime::currentDateTime()) >=
                             std::chrono::duration_cast<std::chrono::seconds>(zev::leftover_age).count();
        if (entry.size() == 0 && old && own_name.match(entry.fileName()).hasMatch() && QFile::remove(candidate))
            qInfo("%s: removed '%s', left empty by an earlier write that did not finish.", Q_FUNC_INFO,
                  qUtf8Printable(candidate));
    }
}
}  // namespace

namespace
{
// What the write of a side file beside the window finds.
struct side_file_write
{
    bool written = false;
    bool no_room = false;
    // The file at the side file's path was not the one the write was to
    // replace (another writer's came first).
    bool target_taken = false;
    // What ended a wait for the drive that was given up (none: no such wait).
    zev::given_up_by given_up = zev::given_up_by::none;
    // The side file as the write left it.
    vel::file_stamp stamp;
    // The file the rename placed, when it did.
    std::optional<vel::placed_file> placed;
    // What was found of the side file's leftover temporaries.
    vel::temporaries_look temporaries;
};

// Whether the file at `side_file` has exactly the bytes of `made`.
// Both are read by children: this process never holds a file beside the
// photos open (a share that stops answering would hold its close).
bool holds_same_bytes(const QString& side_file, const QString& made)
{
    const std::chrono::milliseconds patience(zev::path_calls_patience());
    zev::file_read_aside present(side_file, patience);
    zev::file_read_aside written(made, patience);
    if (!present.open(QIODevice::ReadOnly) || !written.open(QIODevice::ReadOnly) || present.size() != written.size())
        return false;
    constexpr qint64 piece = 1 << 20;
    while (!present.atEnd() || !written.atEnd())
    {
        const QByteArray a = present.read(piece);
        const QByteArray b = written.read(piece);
        if (a != b || (a.isEmpty() && b.isEmpty()))
            return false;
    }
    return true;
}

// The disk's part of a side file's write, on a thread of its own: the planes
// (or a copy of the side file) and their tags go into a file beside the side
// file, which replaces it only when whole. Encoded planes get their tags on
// their way from memory to the drive, so their bytes are written once; a
// copy, or planes whose tags a stand-in writer writes, get them in place.
// Everything it uses is its own. Without encoded planes the side file is
// copied; empty ones are planes whose encoding failed.
void write_side_file_beside(const QString& side_file, const std::optional<QByteArray>& encoded_planes,
                            const exif_tag_map& plane_tags, const std::optional<zev::replaced_file_seen>& only_over,
                            bool tags_in_place, side_file_write& result)
{
    const QFileInfo target(side_file);
    const QString temporary_path = zev::create_temporary_like(target.absoluteFilePath());
    if (temporary_path.isEmpty())
    {
        result.no_room = vel::is_no_room_error(errno);
        qWarning("%s: cannot create a file beside '%s': %s", Q_FUNC_INFO, qUtf8Printable(side_file),
                 std::strerror(errno));
        return;
    }
    const auto fail = [&](const char* step) {
        qWarning("%s: %s failed for '%s'%s; the side file stays as it was.", Q_FUNC_INFO, step,
                 qUtf8Printable(side_file), result.no_room ? " (no room on the drive)" : "");
        zev::remove_temporary_and_tag_leftovers(temporary_path);
    };
    const bool encode_planes = encoded_planes.has_value();
    const QByteArray planes = encoded_planes.value_or(QByteArray());
    if (encode_planes && planes.isEmpty())
    {
        fail("encoding the planes");
        return;
    }
    // What replaces the side file: where the tags are written on the bytes'
    // way to the drive, the tag tool's new file beside the temporary (which
    // holds its name's place, and with which the sweep of leftovers knows
    // it); else the temporary, tagged in place.
    const bool tags_with_bytes = encode_planes && !tags_in_place && zev::tags_written_with_the_bytes();
    const QString placed = tags_with_bytes ? temporary_path + QStringLiteral("_exiftool_tmp") : temporary_path;
    if (tags_with_bytes && !zev::exiftool::write_tagged_png(planes, placed, plane_tags))
    {
        result.no_room = vel::drive_lacks_room(temporary_path, planes.size());
        fail("writing the planes and the Description");
        return;
    }
    if (!tags_with_bytes)
    {
        // The copy is made by the child kept for file calls: a drive that
        // stalls holds that child, never this thread.
        zev::write_failure failure;
        const bool planes_written =
            encode_planes ? zev::write_file_replacing(temporary_path, planes, &failure)
                          : zev::copy_aside(QFile::encodeName(side_file), QFile::encodeName(temporary_path)) == 0;
        if (!planes_written)
        {
            // The write tells its error; a copy tells none, and the drive's
            // room says then.
            result.no_room = vel::is_no_room_error(failure.error) ||
                             (!encode_planes &&
                              vel::drive_lacks_room(side_file, zev::look_aside(QFile::encodeName(side_file)).size));
            fail("writing the planes");
            return;
        }
        if (!zev::write_file_tags(temporary_path, plane_tags))
        {
            // The tag tool writes a whole new copy of the file beside it.
            result.no_room =
                vel::drive_lacks_room(temporary_path, zev::look_aside(QFile::encodeName(temporary_path)).size);
            fail("writing the Description");
            return;
        }
    }
    zev::remove_file_aside(temporary_path + QStringLiteral("_original"));
    // A side file that already holds these very bytes is left as it is:
    // rewritten, only its time would change, and with it every copy and
    // backup that goes by the time.
    if (holds_same_bytes(side_file, placed))
    {
        zev::remove_file_aside(placed);
        if (placed != temporary_path)
            zev::remove_file_aside(temporary_path);
        qInfo("%s: '%s' holds these bytes already and is left as it is.", Q_FUNC_INFO, qUtf8Printable(side_file));
        result.written = true;
        result.stamp = vel::file_stamp::of(side_file);
        return;
    }
    // Which file is about to take the side file's place, known before the
    // rename: looked at after it, the file could already be another writer's.
    const zev::path_status placing = zev::look_aside(QFile::encodeName(placed));
    if (only_over)
    {
        const int error = zev::replace_with_if_as_seen(placed, side_file, *only_over);
        // Something that is no file (a folder at the side file's name) was
        // there all along: no writer's, and no change.
        result.target_taken =
            error == zev::target_changed_error || (error == EEXIST && vel::look_at_path_here(side_file).is_file);
        if (error != 0)
        {
            if (result.target_taken)
                qWarning("%s: '%s' is no longer the file this write was to replace.", Q_FUNC_INFO,
                         qUtf8Printable(side_file));
            fail("replacing the side file");
            return;
        }
    }
    else if (!zev::replace_with(placed, side_file))
    {
        fail("replacing the side file");
        return;
    }
    if (placed != temporary_path)
        zev::remove_file_aside(temporary_path);
    result.written = true;
    result.stamp = vel::file_stamp::of(side_file);
    if (placing.identity().exists())
        result.placed = vel::placed_file{placing.identity()};
}
}  // namespace

vel::side_file_write_outcome vel::side_file_keeper::write_brush_file(
    const QString& side_file, bool pack_planes, bool write_image, const std::string& description, bool unpinned_kept,
    const std::optional<zev::replaced_file_seen>& only_over, bool tags_in_place, const QString& made_on)
{
    using kind = vel::side_file_write_outcome::kind;
    const vel::plane& image_mask_brush = pipeline.document.brush();
    const vel::plane& image_ai_mask_original = pipeline.document.ai_mask();
    const vel::plane& image_ai_shadow_original = pipeline.document.ai_shadow();
    const QFileInfo target(side_file);
    const vel::kept_temporaries known =
        vel::kept_side_file_temporary_names(target.absolutePath(), target.completeBaseName());
    zev::sweep_leftover_temporaries_beside(target.absolutePath());

    // The picture the edits were made on, so that they are not taken for
    // another picture's that comes to have this photo's name (or shares its
    // stem); never a fingerprint the copied file or the planes carried.
    const QString fingerprint = shown.read_fingerprint_of(editing.photo_path());
    if (fingerprint.isEmpty() && !unpinned_kept && !shown.writes_refused_why(editing.photo_path()).isEmpty())
    {
        qWarning("%s: pinning the picture failed for '%s'; the side file stays as it was.", Q_FUNC_INFO,
                 qUtf8Printable(side_file));
        return vel::side_file_write_outcome::failure(kind::failed);
    }

    // The planes' own tags (size and orientation) go in with the record, in
    // one write of the tags. The planes are encoded on the write's thread,
    // read in place (three planes of a large photo are tens of megabytes:
    // neither copied nor encoded on the window's thread, which goes on with
    // its events meanwhile). The document holds them as they are until the
    // encoding ends: whatever would change a plane first waits for it.
    exif_tag_map tags;
    std::function<QByteArray()> encode;
    if (write_image)
    {
        if (pack_planes && (has_content(image_ai_mask_original) || has_content(image_ai_shadow_original)))
        {
            // The brush, the AI mask and the shadow as red, green and blue.
            tags = zev::saved_file_tags(exif_tag_map(), image_mask_brush.width(), image_mask_brush.height(), true,
                                        true);
            encode = [brush = &image_mask_brush, mask = &image_ai_mask_original, shadow = &image_ai_shadow_original] {
                return encode_colour_planes(*brush, *mask, *shadow);
            };
        }
        else
        {
            tags = zev::saved_file_tags(image_mask_brush.tags, image_mask_brush.width(), image_mask_brush.height(),
                                        true, true);
            encode = [brush = &image_mask_brush] { return zev::encode_image(*brush, planes_format, planes_quality, 1); };
        }
    }
    tags[QStringLiteral("Description")] = QString::fromUtf8(description.data(), static_cast<int>(description.size()));
    vel::set_side_file_fingerprint(tags, fingerprint);
    if (!made_on.isEmpty())
        tags[vel::output_mark_tag()] = made_on;

    const auto encoding = std::make_shared<encoding_end>();
    if (encode)
        pipeline.document.lend_planes_to_reader([encoding] { encoding->wait(); });
    // Whatever way the wait below ends, the planes are the document's again
    // only once the encoding is over.
    const zev::scope_exit planes_back([this] { pipeline.document.wait_for_reader_beside(); });

    // A drive that stops answering ends the write as a failure at the
    // deadline, or at Cancel; what it finally does is its own.
    const auto result = std::make_shared<side_file_write>();
    // The file placed is noted as soon as the rename is done: a stop served
    // while this thread is held (its display does not answer) tells it from
    // another window's.
    vel::note_side_file_write_begins();
    // Not held quiet: the window answers while its planes are encoded and
    // written (a stop or quit during it waits for the write's end).
    if (!vel::write_beside(
            tr("Writing \"%1\".").arg(QFileInfo(side_file).fileName()),
            [side_file, encode, encoding, tags, result, known, only_over, tags_in_place] {
                std::optional<QByteArray> encoded_planes;
                if (encode)
                    encoded_planes = encoded_or_empty(encode);
                encoding->tell();
                zev::forget_last_call_given_up();
                remove_empty_temporaries(QFileInfo(side_file), known, result->temporaries);
                write_side_file_beside(side_file, encoded_planes, tags, only_over, tags_in_place, *result);
                if (!result->written)
                    result->given_up = zev::last_call_given_up_by();
                vel::note_side_file_write_ends(side_file, result->written ? result->placed : std::nullopt);
            },
            std::chrono::milliseconds(0)))
    {
        qWarning("%s: the write of '%s' did not end in time; it is taken as not written.", Q_FUNC_INFO,
                 qUtf8Printable(side_file));
        return vel::side_file_write_outcome::failure(kind::unanswered);
    }
    if (known.kept)
        vel::note_side_file_temporaries(target.absolutePath(), result->temporaries);
    if (result->written)
    {
        vel::side_file_write_outcome written;
        written.stamp = result->stamp;
        return written;
    }
    if (result->given_up != zev::given_up_by::none)
    {
        vel::side_file_write_outcome unanswered = vel::side_file_write_outcome::failure(kind::unanswered);
        unanswered.cut_short_by_close = result->given_up == zev::given_up_by::close;
        return unanswered;
    }
    return vel::side_file_write_outcome::failure(result->target_taken ? kind::target_taken
                                                 : result->no_room    ? kind::no_room
                                                                      : kind::failed);
}

const QString& vel::side_file_keeper::last_record_path() const
{
    return pipeline.document.record_path();
}

QString vel::side_file_keeper::photo_gone_advice(const QString& photo)
{
    return tr("The photo \"%1\" is gone: nothing is at its path any more (a drive or card removed?). Its side "
              "file is not written there, so that nothing lands where the card was mounted; plug it in again, "
              "then Retry.")
        .arg(QFileInfo(photo).absoluteFilePath());
}

bool vel::side_file_keeper::photo_read_from_file() const
{
    const QString photo_path = editing.photo_path();
    return !photo_path.isEmpty() && !pipeline.image_input.empty() && photo_path == editing.loaded_photo_path() &&
           editing.loaded_photo_identity().file.exists();
}

vel::side_file_look vel::side_file_keeper::look_at_own_side_file() const
{
    const QString photo_path = editing.photo_path();
    const QString own_path = vel::brush_side_file(photo_path);
    return vel::look_at_side_file(own_path, own_path, photo_read_from_file() ? photo_path : QString());
}

vel::side_file_write_outcome vel::side_file_keeper::save_brush(QString path, bool pack_planes)
{
    return write_edits(std::move(path), pack_planes, nullptr);
}

vel::side_file_write_outcome vel::side_file_keeper::save_own_brush(bool pack_planes,
                                                                 const vel::side_file_look& seen)
{
    return write_edits(QString(), pack_planes, &seen);
}

namespace
{
// The window's own thread (not a stop's keep while it is held).
bool on_window_thread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// The steps of a write log under the name of the write, as it always did.
constexpr const char* write_edits_name =
    "vel::side_file_write_outcome vel::side_file_keeper::write_edits(QString, bool, const vel::side_file_look*)";

// Why the side file was not written when the drive left a look or a write
// unanswered: the close's short wait for the drive, or the drive's own
// deadline (also during a close, when that came first).
QString side_file_unanswered_why(const QString& side_file, bool cut_short_by_close)
{
    if (cut_short_by_close)
        return vel::side_file_keeper::tr("its side file \"%1\" could not be written: the program is closing and did "
                                         "not wait longer for the drive")
            .arg(QFileInfo(side_file).absoluteFilePath());
    return vel::side_file_keeper::tr("its side file \"%1\" could not be written: %2")
        .arg(QFileInfo(side_file).absoluteFilePath(),
             zev::did_not_answer_within(vel::side_file_keeper::tr("the drive"), vel::outside_read_wait()));
}

QString side_file_changed_elsewhere_why(const QString& side_file)
{
    return vel::side_file_keeper::tr("its side file \"%1\" was changed by someone else since it was read here")
        .arg(QFileInfo(side_file).absoluteFilePath());
}
}  // namespace

// Where a write of the edits goes, and what one look found there.
struct vel::side_file_keeper::edits_write
{
    QString photo_path;
    // The photo's own side file named by another path (a link to it or to
    // its folder, a bind mount) is the photo's own side file all the same.
    bool own_side_file = false;
    QString side_file;
    // A file named by the caller (the partner's "SaveBrush" with a name) is
    // written as asked.
    bool named_by_caller = false;
    bool photo_was_read = false;
    vel::side_file_look look;
};

vel::side_file_write_outcome vel::side_file_keeper::write_edits(QString path, bool pack_planes,
                                                              const vel::side_file_look* seen)
{
    using outcome = vel::side_file_write_outcome;
    // A close asked for meanwhile (a stop, the partner's "Quit", the quit
    // key) follows the write and what it settles, never cuts it short. The
    // stop's own write on another thread, the window's held, is none of the
    // window's operations.
    std::optional<vel::operation_guard::scope> writing;
    if (on_window_thread())
        writing.emplace(operations, vel::operation::edits_write);
    zev::timer timer("save_brush");
    // A rotation or optimizer change still waiting would leave its preview
    // and flags behind the values the record holds; the dirty state read
    // below includes what it changes.
    editing.settle_held_changes();
    const QString photo_path = editing.photo_path();
    if (photo_path.isEmpty())
        return outcome::failure(outcome::kind::failed);
    const edits_write target = aim_edits_write(path, photo_path, seen);
    if (const std::optional<outcome> refused = edits_write_refused(target))
        return *refused;
    if (!brush_plane_for_writing(target))
        return outcome();
    timer.checkpoint("save_brush pre saving");

    const bool exists = target.look.regular();
    const bool write_image = !brush_save_suppressed && (pipeline.document.planes_changed() || !exists);
    timer.checkpoint("save_brush image saving");
    vel::photo_document::write_start taken = pipeline.document.begin_write();
    if (const std::optional<outcome> stays = side_file_stays(target, taken))
        return *stays;

    taken = pipeline.document.begin_write();
    const std::string description = zev::to_hex(vel::to_packet(capture_brush_state(true)).serialize(false));
    bool write_description = write_image;
    if (!write_image && !brush_save_suppressed)
        write_description =
            !(pipeline.document.record_path() == target.side_file && pipeline.document.record() == description);
    if (!write_image && !write_description)
        return edits_settled(target, taken);
    // Edits of a photo that changed on disk are written as the picture's
    // they were made on; the user hears of it.
    if (target.own_side_file)
        check_shown_photo_before_saving();
    outcome written = write_edits_file(target, pack_planes, write_image, description);
    emit announce.side_file_changed(target.side_file);
    if (written && target.own_side_file)
        note_edits_written(target.side_file, written, description, write_image);
    timer.checkpoint("save_brush exiftool::write_tags");
    if (!written)
        return written;
    edits_settled(target, taken);
    return written;
}

vel::side_file_keeper::edits_write vel::side_file_keeper::aim_edits_write(const QString& path,
                                                                       const QString& photo_path,
                                                                       const vel::side_file_look* seen) const
{
    edits_write target;
    target.photo_path = photo_path;
    const QString own_path = vel::brush_side_file(photo_path);
    // That, what is at the side file and whether the photo is still at its
    // path are one look beside the window, whose answer the steps below use.
    // The photo is asked after only while it is the one read from its file.
    target.photo_was_read = photo_read_from_file();
    target.look = seen != nullptr ? *seen
                                  : vel::look_at_side_file(path.isEmpty() ? own_path : path, own_path,
                                                           target.photo_was_read ? photo_path : QString());
    target.own_side_file = path.isEmpty() || path == own_path || target.look.same_place;
    target.side_file = target.own_side_file ? own_path : path;
    target.named_by_caller = !path.isEmpty();
    return target;
}

std::optional<vel::side_file_write_outcome> vel::side_file_keeper::edits_write_refused(
    const edits_write& target) const
{
    using kind = vel::side_file_write_outcome::kind;
    using outcome = vel::side_file_write_outcome;
    const QString& side_file = target.side_file;
    const QString& photo_path = target.photo_path;
    if (!target.look.answered)
    {
        qWarning("%s: '%s' did not answer its look; the edits are not written.", write_edits_name,
                 qUtf8Printable(side_file));
        return outcome::failure(kind::unanswered, side_file_unanswered_why(side_file, target.look.cut_short_by_close));
    }

    // Edits of a photo whose bytes could not be pinned would be taken for
    // whichever picture comes to be at its path.
    const QString unpinned = shown.writes_refused_why(photo_path);
    if (!unpinned.isEmpty())
    {
        if (!pipeline.document.changed())
            return outcome();
        qWarning("%s: the edits of '%s' are not written to '%s': %s.", write_edits_name, qUtf8Printable(photo_path),
                 qUtf8Printable(side_file), qUtf8Printable(unpinned));
        return outcome::failure(kind::refused, unpinned, false);
    }

    // A photo no longer at its path (its card removed, its folder moved
    // away) gets no side file there: written into the empty mount point it
    // would lie on the disk beneath, hidden once the card is back. The edits
    // stay unsaved; the card plugged in again lets a retry succeed.
    if (target.own_side_file && target.photo_was_read && !target.look.photo_there)
    {
        if (!pipeline.document.changed())
            return outcome();
        qWarning("%s: '%s' is no longer at its path; its edits are not written to '%s'.", write_edits_name,
                 qUtf8Printable(photo_path), qUtf8Printable(side_file));
        return outcome::failure(kind::photo_gone,
                                tr("the photo is no longer at \"%1\" (a drive or card removed?), so its side file "
                                   "is not written there")
                                    .arg(QFileInfo(photo_path).absoluteFilePath()));
    }
    return std::nullopt;
}

bool vel::side_file_keeper::brush_plane_for_writing(const edits_write& target)
{
    const vel::plane& image_mask_brush = pipeline.document.brush();
    if (!image_mask_brush.empty() && image_mask_brush.width() != 0)
        return true;
    if (!pipeline.document.planes_changed())
        return false;
    if (target.look.regular())
        load_brush(target.side_file);
    pipeline.document.fill_empty_brush(100, 100);
    return true;
}

std::optional<vel::side_file_write_outcome> vel::side_file_keeper::side_file_stays(
    const edits_write& target, const vel::photo_document::write_start& taken)
{
    using kind = vel::side_file_write_outcome::kind;
    using outcome = vel::side_file_write_outcome;
    const QString& side_file = target.side_file;
    const bool exists = target.look.regular();
    // A side file that another window wrote since this one read or wrote it
    // stays as it is: without unsaved edits nothing of this window's is lost;
    // with them, the user decides first (settle_side_file_clash).
    if (target.own_side_file && exists && (side_file_seen_path != side_file || target.look.stamp != side_file_seen))
    {
        if (!pipeline.document.changed())
        {
            qInfo("%s: '%s' changed on disk since this window read or wrote it; without unsaved edits it "
                  "stays as it is.", write_edits_name,
                  qUtf8Printable(side_file));
            return outcome();
        }
        qWarning("%s: '%s' changed on disk since this window read or wrote it; this window's edits are not "
                 "written over it.", write_edits_name,
                 qUtf8Printable(side_file));
        return outcome::failure(kind::refused, side_file_changed_elsewhere_why(side_file));
    }

    // A side file the photo opened without (another picture's edits left
    // unused, a file the reader refused) stays as it is while this window
    // has no edits to write.
    if (target.own_side_file && exists && !side_file_unused_why.isEmpty() && !pipeline.document.changed())
    {
        qInfo("%s: '%s' stays as it is: %s; there are no edits of '%s' to write.", write_edits_name,
              qUtf8Printable(side_file),
              qUtf8Printable(side_file_unused_why), qUtf8Printable(target.photo_path));
        return outcome();
    }

    // The photo's side file holds everything as it was read or written, but
    // for what the user changed since: without such a change there is
    // nothing to write (a preview drawn anew, a record made again, would
    // only give it new bytes and a new time).
    if (!target.named_by_caller && exists && !pipeline.document.changed())
        return edits_settled(target, taken);

    // A file at the side-file path that is not this photo's own (another
    // program's ".brush", another picture's edits) is not written over unasked.
    // Refused with edits to write (unasked, or the user said No), the edits
    // stay unsaved: that is no success. Whose it is, is read beside the window.
    if (target.own_side_file && exists)
    {
        const std::optional<vel::file_claim> claim = side_file_claim_beside(side_file, target.photo_path);
        if (!claim)
            return outcome::failure(kind::unanswered, side_file_unanswered_why(side_file, zev::path_calls_closing()));
        const replace_answer answer = may_replace_side_file(side_file, target.photo_path, *claim, target.look.stamp);
        if (answer != replace_answer::replace)
        {
            if (!pipeline.document.changed())
                return outcome();
            return outcome::failure(answer == replace_answer::kept_by_user ? kind::kept_by_user : kind::refused,
                                    tr("\"%1\" is %2 and is not written over")
                                        .arg(QFileInfo(side_file).absoluteFilePath(),
                                             vel::owner_description(*claim)));
        }
    }
    return std::nullopt;
}

vel::side_file_write_outcome vel::side_file_keeper::edits_settled(const edits_write& target,
                                                                const vel::photo_document::write_start& taken)
{
    // Only the photo's own side file settles its edits; a copy elsewhere
    // (the partner's "SaveBrush" with a name) leaves them unsaved.
    if (target.own_side_file && !brush_save_suppressed)
        pipeline.document.written(taken);
    return vel::side_file_write_outcome();
}

vel::side_file_write_outcome vel::side_file_keeper::write_edits_file(const edits_write& target, bool pack_planes,
                                                                   bool write_image, const std::string& description)
{
    using kind = vel::side_file_write_outcome::kind;
    const QString& side_file = target.side_file;
    // The photo's own side file is replaced only while it is still the file
    // this window read or wrote (or none, where there was none): the look
    // above and the rename are apart in time, and another window may write
    // in between. Its rename then refuses, as the look would have.
    std::optional<zev::replaced_file_seen> only_over;
    if (target.own_side_file)
        only_over = target.look.regular() ? zev::replaced_file_seen{false, side_file_seen.size,
                                                                    side_file_seen.modified.toMSecsSinceEpoch()}
                                          : zev::replaced_file_seen{};
    vel::side_file_write_outcome written =
        write_brush_file(side_file, pack_planes, write_image, description, false, only_over);
    const QString shown_side_file = QFileInfo(side_file).absoluteFilePath();
    switch (written.what)
    {
    case kind::written:
        break;
    case kind::target_taken:
        written.why = side_file_changed_elsewhere_why(side_file);
        break;
    case kind::unanswered:
        written.why = side_file_unanswered_why(side_file, written.cut_short_by_close);
        break;
    case kind::no_room:
        written.why = tr("its side file \"%1\" could not be written: there is no room on the drive").arg(shown_side_file);
        break;
    default:
        written.why = tr("its side file \"%1\" could not be written").arg(shown_side_file);
        break;
    }
    return written;
}

void vel::side_file_keeper::note_edits_written(const QString& side_file, const vel::side_file_write_outcome& written,
                                               const std::string& description, bool write_image)
{
    side_file_seen_path = side_file;
    side_file_seen = written.stamp;
    // The record the file holds now: a later write that would give the
    // record read before (a value set back) is a change of the file.
    pipeline.document.keep_record(side_file, description);
    side_file_unused_why.clear();
    // The kept edits shown as this photo's are in its side file now,
    // once its planes were written with the record.
    if (write_image && !recovered_edits_in_use.isEmpty())
    {
        if (QFile::remove(recovered_edits_in_use))
            qInfo("%s: the kept edits '%s' are in '%s' now and were removed.", write_edits_name,
                  qUtf8Printable(recovered_edits_in_use), qUtf8Printable(side_file));
        recovered_edits_in_use.clear();
    }
}

// What one load of the planes and the record is about, from the look at
// the file asked for to the record read.
struct vel::side_file_keeper::brush_load
{
    QString photo;
    // The file the planes are read from: the one asked for, or without a
    // side file the partner's or the fallback brush.
    QString path;
    QString asked_file;
    // A file whose drive did not answer is not asked again in this load.
    QString unanswered_file;
    // The photo's own side file asked for: edits of its picture kept at a
    // stop are offered after it.
    bool offers_kept_edits = false;
    bool reads_own_side_file = false;
    vel::side_file_look look;
    int photo_width = 0;
    int photo_height = 0;
    // A side file of another picture that had this photo's name passes the
    // checked reader first; what it gave (or why it refused) is used by the
    // read of the planes.
    std::optional<vel::side_file_planes> checked_planes;
    QString checked_refusal;
    read_file checked_file;
    bool checked_first = false;
    // The side file is left as it is, and the photo starts without it.
    bool side_file_left = false;
    bool without_side_file = false;
    bool keep_markings = false;
    // An AI mask the load does not replace is left as zeros of its size.
    QSize outgoing_ai_mask;
    bool ai_mask_replaced = false;
    // Every file read here passes the one checked reader; a refused file is
    // as if there were none: a neutral brush, no record, and the file is
    // left as it is unless the user edits.
    bool refused = false;
    // The record as the planes' own bytes told it, and the file they came from.
    std::optional<std::string> read_description;
    QString read_description_file;
    // The file the planes came from as the read found it.
    read_file last_read;
    // A shadow read from a file stands at the rotation that file records,
    // known once its record is applied; until then at the angle in force.
    bool shadow_from_file = false;
    // Whether the planes came from a file, and that file's stamp.
    bool from_file = false;
    vel::file_stamp from_file_stamp;
};

void vel::side_file_keeper::load_brush(QString path)
{
    zev::timer timer("load_brush");
    // A long operation, whoever asks for it (a photo's load, a step, a save
    // that reads its side file again, a clash's answer, kept edits taken up,
    // the partner): the events its waits and passes let run start no load
    // or save inside it, and a close stops its waits.
    const vel::operation_guard::scope operation(operations, vel::operation::brush_load);
    // What the file brings, and what the panels make of it, is restored:
    // the control values are as the file holds them once it is read.
    std::optional<vel::editing_state::restoring> restored(std::in_place, editing);
    vel::photo_document& document = pipeline.document;
    document.place_mask_shift(0, 0);
    pipeline.ai_mask_present = false;
    pipeline.ai_shadow_present = false;
    emit announce.brush_load_begins();

    brush_load load = aim_brush_load(std::move(path));
    timer.checkpoint("pre loading");
    hand_over_outgoing_planes(load);
    if (load.without_side_file)
        take_planes_without_side_file(load);
    else
        take_side_file_planes(load);
    zero_ai_mask_left_behind(load);
    pipeline.remake_rotated_mask();
    force_keep_brush = false;
    timer.checkpoint("actual loading/creating");
    // A photo of the size of the one before keeps its stain plane's block.
    vel::reset_stain_plane(pipeline.stain_plane, QSize(load.photo_width, load.photo_height));
    fit_crop_to_photo(load.photo_width, load.photo_height);
    timer.checkpoint("A");

    read_loaded_record(load, timer);
    // The record set the file's angle (a record without one leaves the angle
    // in force, which the file's planes then stand at): the shadow is not
    // turned when that angle is carried out.
    if (load.shadow_from_file)
        document.ai_shadow_stands_at(pipeline.current_rotation());
    // The photo stands at its angle from now on, not once the dial's wait
    // runs out: what the load's events let run meanwhile (the automatic AI
    // shadow's request, a view, a save) would take the working photo and
    // the turned mask at the photo before's angle. Carried out within the
    // load, the turn is no edit.
    editing.apply_held_change(vel::editing_state::held_change::rotation);
    timer.checkpoint("B");
    pipeline.window.commit_image_shift();
    timer.checkpoint("C");

    // The control values are as the file holds them. The wait for the
    // automatic AI mask lets the user's input run: a value set meanwhile is
    // the user's change, which the side file does not hold. The partner's
    // commands still wait for the read-back's end (the operation runs on).
    restored.reset();
    document.read_from(vel::read_settled::values);
    if (host.start_automatic_ai_mask())
        timer.checkpoint("calc_ai_mask");
    restored.emplace(editing);
    vel::process_events_while_restoring();
    emit announce.side_file_loaded();
    timer.checkpoint("update_thumbnails");
    vel::process_events_while_restoring();
    pipeline.update_polygons();
    // The working mask is still the previous photo's until the new photo's
    // update: a bucket fill drawn now flooded that one.
    pipeline.polygon_drawing_stale();
    timer.checkpoint("update_polygons");
    vel::process_events_while_restoring();
    restored.reset();
    // Whatever came during the load (the automatic AI mask among it), the
    // planes are as read.
    document.read_from(vel::read_settled::planes);
    if (load.offers_kept_edits)
        offer_recovered_edits();
}

vel::side_file_keeper::brush_load vel::side_file_keeper::aim_brush_load(QString path)
{
    brush_load load;
    load.photo = editing.photo_path();
    const QString& photo = load.photo;
    const QString own_side_file = vel::brush_side_file(photo);
    load.offers_kept_edits = path.isEmpty();
    recovered_edits_in_use.clear();
    load_failure.clear();
    if (path.isEmpty())
        path = own_side_file;
    // Whether the file asked for is the photo's own side file (by whatever
    // path it is named) and what is there: one look beside the window, whose
    // answer the steps below use.
    load.look = vel::look_at_side_file(path, own_side_file);
    const vel::side_file_look& look = load.look;
    load.reads_own_side_file = path == own_side_file || look.same_place;
    if (load.reads_own_side_file)
        path = own_side_file;
    load.path = path;
    load.asked_file = path;
    load.unanswered_file = look.answered ? QString() : load.asked_file;
    const vel::photo_image& image_input_rotated = pipeline.image_input_rotated;
    load.photo_width = image_input_rotated.empty() ? 0 : static_cast<int>(image_input_rotated.width());
    load.photo_height = image_input_rotated.empty() ? 0 : static_cast<int>(image_input_rotated.height());
    side_file_unused_why.clear();
    // A side file of another picture that had this photo's name passes the
    // checked reader first: one it refuses is refused like any other, without
    // a question; a readable one is used only when the user says so. Left,
    // the photo starts as one without side file.
    if (!look.answered)
    {
        // Whether a file is there, and whose edits it holds, is unknown: it
        // is left as it is, and the photo starts without it.
        load.side_file_left = true;
        if (load.reads_own_side_file)
            side_file_unused_why = tr("its drive did not answer");
        load_failure = tr("'%1' is not read: its drive did not answer.").arg(zev::log_excerpt(path));
    }
    else if (load.reads_own_side_file && look.regular())
    {
        side_file_taken_over = false;
        const std::optional<QString> whose = side_file_of_another_picture(path, photo);
        if (!whose)
        {
            // Whose edits it holds is unknown: it is left as it is, and the
            // photo starts without it.
            load.side_file_left = true;
            side_file_unused_why = tr("its drive did not answer");
            load_failure = tr("'%1' is not read: its drive did not answer.").arg(zev::log_excerpt(path));
        }
        else if (!whose->isEmpty())
        {
            load.checked_planes = read_planes_beside(path, QSize(load.photo_width, load.photo_height),
                                                     vel::planes_size::the_photos, load.checked_refusal,
                                                     load.checked_file);
            if (load.checked_planes && !use_another_pictures_side_file(path, photo, *whose))
            {
                load.side_file_left = true;
                load.checked_planes.reset();
                side_file_unused_why = tr("it holds the edits of %1 and was left unused").arg(*whose);
            }
        }
    }
    load.checked_first = load.checked_planes.has_value() || !load.checked_refusal.isEmpty();
    return load;
}

void vel::side_file_keeper::hand_over_outgoing_planes(brush_load& load)
{
    vel::photo_document& document = pipeline.document;
    const vel::plane& image_mask_brush = pipeline.document.brush();
    // The outgoing planes stay in memory: returning to that photo while its
    // side file is unchanged copies them instead of reading the file again.
    // Planes with edits the file does not hold are not its planes: loading
    // that file again must give what it holds.
    const bool buffer_outgoing = !image_mask_brush.empty() && image_mask_brush.width() > 0 &&
                                 !brush_path.isEmpty() && !document.planes_changed();
    const QString outgoing_side_file = brush_path;
    load.outgoing_ai_mask = pipeline.document.ai_mask().size();
    const vel::file_identity outgoing_identity = brush_file_identity;
    vel::process_events_while_restoring();
    // A photo that starts without its side file takes the markings along
    // only when the user (or the partner) asked to keep the brush; otherwise
    // it starts clean.
    load.without_side_file = !load.look.regular() || load.side_file_left;
    load.keep_markings =
        load.without_side_file && (force_keep_brush || read_setting(stored, vel::setting::settings_keep_brush));
    if (buffer_outgoing && !document.planes_changed())
    {
        // The load replaces the AI mask and the shadow, and the brush unless
        // the markings are kept: the buffer takes those planes as they are.
        // Taken after the events above, which may still paint the outgoing planes.
        vel::photo_document::outgoing_planes outgoing = document.hand_over_planes(load.keep_markings);
        host.buffer_brush_planes(std::move(outgoing.brush), std::move(outgoing.ai_mask), std::move(outgoing.ai_shadow),
                                 outgoing_side_file, outgoing_identity);
    }
    brush_path = load.path;
    document.clear_ai_planes();
}

bool vel::side_file_keeper::read_load_planes(brush_load& load, const QString& file)
{
    vel::photo_document& document = pipeline.document;
    QString refusal = load.checked_refusal;
    std::optional<vel::side_file_planes> planes = std::move(load.checked_planes);
    load.last_read = load.checked_file;
    if (!load.checked_first || file != load.asked_file)
    {
        const vel::planes_size rule = file == load.asked_file && load.reads_own_side_file
                                          ? vel::planes_size::the_photos
                                          : vel::planes_size::at_most_the_photos;
        planes = read_planes_beside(file, QSize(load.photo_width, load.photo_height), rule, refusal, load.last_read);
    }
    if (!planes)
    {
        // Logged under the name the read always had.
        qWarning("%s: '%s' is not read: %s The photo opens without it.",
                 "vel::side_file_keeper::load_brush(QString)::<lambda(const QString&)>", qUtf8Printable(file),
                 qUtf8Printable(refusal));
        load.refused = true;
        load_failure =
            tr("'%1' is not read: %2").arg(zev::log_excerpt(file), zev::log_excerpt(refusal));
        if (file == load.asked_file && load.reads_own_side_file)
            side_file_unused_why = tr("it could not be read");
        document.read_brush(vel::filled_plane(load.photo_width, load.photo_height, vel::plane_untouched));
        return false;
    }
    document.read_brush(std::move(planes->brush));
    load.read_description = std::move(planes->description);
    load.read_description_file = file;
    if (planes->ai_mask.empty())
        return true;
    document.read_ai_mask(std::move(planes->ai_mask));
    load.ai_mask_replaced = true;
    document.read_ai_shadow(std::move(planes->ai_shadow), pipeline.current_rotation());
    load.shadow_from_file = true;
    return true;
}

void vel::side_file_keeper::take_planes_without_side_file(brush_load& load)
{
    vel::photo_document& document = pipeline.document;
    const vel::plane& image_mask_brush = pipeline.document.brush();
    const int photo_width = load.photo_width;
    const int photo_height = load.photo_height;
    if (!load.keep_markings)
        document.read_polygons({});
    const bool keep = load.keep_markings && !image_mask_brush.empty() && image_mask_brush.width() > 0 &&
                      image_mask_brush.height() > 0;
    if (keep)
    {
        const bool ten_pixels = image_mask_brush.width() == 10 || image_mask_brush.height() == 10;
        if (!ten_pixels && photo_width > 0 &&
            (image_mask_brush.width() != photo_width || image_mask_brush.height() != photo_height))
            document.read_brush(image_mask_brush.scaled_bilinear(photo_width, photo_height));
    }
    else if (!remote_brush_file.isEmpty() && remote_brush_file != load.unanswered_file)
    {
        load.path = remote_brush_file;
        load.from_file = read_load_planes(load, load.path) && load.last_read.identity.exists();
    }
    else if (fallback_brush_exists())
    {
        load.path = read_setting(stored, vel::setting::settings_fallback_brush);
        load.from_file = read_load_planes(load, load.path) && load.last_read.identity.exists();
    }
    else
    {
        document.read_brush(vel::filled_plane(photo_width, photo_height, vel::plane_untouched));
        // Its side file's first write finds the plane's bytes made.
        vel::after_photo_opened([width = photo_width, height = photo_height] {
            zev::encode_uniform_plane_ahead(width, height, vel::plane_untouched, planes_format, planes_quality);
        });
    }
    if (load.from_file)
        load.from_file_stamp = load.last_read.stamp;
    // The outgoing photo's AI mask was cleared above: its curve goes too.
    pipeline.window.update_optimizer_histogram();
}

void vel::side_file_keeper::take_side_file_planes(brush_load& load)
{
    vel::photo_document& document = pipeline.document;
    const QString& path = load.path;
    zev::timer file_timer("load brush");
    pipeline.window.update_optimizer_histogram();
    vel::picture_identity buffered_identity;
    // Planes the checked reader has just given (or refused) are not
    // looked for among the buffered ones.
    vel::plane buffered_brush;
    vel::plane buffered_ai_mask;
    vel::plane buffered_ai_shadow;
    const bool found_buffered =
        !load.checked_first && host.find_buffered_brush_planes(path, load.look.identity, buffered_brush,
                                                               buffered_ai_mask, buffered_ai_shadow,
                                                               buffered_identity.file);
    load.from_file = true;
    if (found_buffered)
    {
        document.read_brush(std::move(buffered_brush));
        document.read_ai_mask(std::move(buffered_ai_mask));
        load.ai_mask_replaced = true;
        document.read_ai_shadow(std::move(buffered_ai_shadow), pipeline.current_rotation());
        load.shadow_from_file = true;
        pipeline.window.update_optimizer_histogram();
        brush_file_identity = buffered_identity.file;
        load.from_file_stamp = load.look.stamp;
        file_timer.name += " from buffered images " + path.toStdString();
    }
    else
    {
        // The combined mask is made once, below, for every way the planes came.
        if (read_load_planes(load, path))
            pipeline.window.update_optimizer_histogram();
        brush_file_identity = load.last_read.identity;
        load.from_file = load.last_read.identity.exists();
        load.from_file_stamp = load.last_read.stamp;
        file_timer.name += " from drive " + path.toStdString();
    }
}

void vel::side_file_keeper::zero_ai_mask_left_behind(const brush_load& load)
{
    // The outgoing AI mask went to the buffer and none came in its place:
    // zeros of its size, as where it was cleared in place, made only now
    // that no file's mask replaces them.
    if (!load.ai_mask_replaced && pipeline.document.ai_mask().empty() && !load.outgoing_ai_mask.isEmpty())
    {
        pipeline.document.zero_ai_mask(load.outgoing_ai_mask);
        pipeline.window.update_optimizer_histogram();
    }
}

void vel::side_file_keeper::read_loaded_record(brush_load& load, zev::timer& timer)
{
    const QString& path = load.path;
    if (!load.refused && load.from_file && !load.side_file_left)
    {
        // The record the planes' bytes held as plain text needs no metadata
        // tool. Otherwise it is read beside the window with the wait box:
        // the photo may lie on a stalled disk. Without an answer the photo
        // has no stored brush.
        const bool told_by_planes = load.read_description && load.read_description_file == path;
        std::string description;
        if (told_by_planes)
            description = std::move(*load.read_description);
        else
        {
            const auto read = std::make_shared<exif_tag_map>();
            if (!zev::decoder::wait_beside(
                    path, [read, path] { *read = zev::exiftool::read_tags(path, false, false); },
                    zev::exiftool::command_timeout() / 1000 + 10))
                load_failure = tr("The record of '%1' is not read: its drive did not answer.")
                                         .arg(zev::log_excerpt(path));
            const exif_tag_map& tags = *read;
            const auto found = tags.find(QStringLiteral("Description"));
            description = found != tags.end() ? found->second.toStdString() : std::string();
        }
        pipeline.document.keep_record(path, std::move(description));
        side_file_seen_path = path;
        side_file_seen = load.from_file_stamp;
        timer.checkpoint("exiftool::read_tags");
        pipeline.document.read_polygons({});
        if (const auto packet = vel::parse_brush_record(pipeline.document.record()))
            if (const auto record = vel::brush_record_from_packet(*packet))
                apply_brush_record(*record);
    }
    else
    {
        pipeline.document.forget_record();
        side_file_seen_path.clear();
        side_file_seen = vel::file_stamp();
        // The photo's side file left unused is seen as it was found: it
        // changes on disk only when someone else writes it.
        if (!side_file_unused_why.isEmpty() && load.look.regular())
        {
            side_file_seen_path = load.asked_file;
            side_file_seen = load.look.stamp;
        }
    }
}
