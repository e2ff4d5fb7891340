// The child kept for file calls takes a write's steps from its channel as
// they come. A step it cannot do as it says (bytes that are not there, a
// number that does not fit, bits beyond a file's permission bits, a path
// with a zero byte inside) is refused, the file it would put in place is
// not put there, and the child goes on answering.
#include "toolkit/core/write_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/core/aside_child.h"
#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/path_calls_wire.h"

// A namespace of its own: the folder's tests are built as one unit.
namespace refused_write_steps
{
QByteArray content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A step as the channel carries it. pipe_bytes: none (no pipe passed), or
// the bytes a pipe passed with it holds before its writer closes it.
struct step_row
{
    uint32_t step;
    // "<new>" and "<side>" stand for the write's new file and its target;
    // the rest is sent as it stands (zero bytes and all).
    std::string path;
    uint64_t value;
    const char* pipe_bytes;
    // The errno expected; -1: any failure.
    int answer;
};

class files_child
{
public:
    files_child() : handle(zev::take_aside_child(zev::aside_files_service)) {}
    ~files_child() { zev::end_aside_child(handle.id, handle.channel); }
    files_child(const files_child&) = delete;
    files_child& operator=(const files_child&) = delete;

    bool started() const { return handle.id > 0; }

    // The child's answer; EPIPE when it gave none (it ended).
    int32_t ask(uint32_t asked, const QByteArray& path, uint64_t value, const char* pipe_bytes)
    {
        const zev::path_wire::request head{asked, uint32_t(path.size()), value};
        int ends[2] = {-1, -1};
        if (pipe_bytes != nullptr && ::pipe2(ends, O_CLOEXEC) != 0)
            return EPIPE;
        const bool sent = zev::send_with_descriptor(handle.channel, &head, sizeof head, ends[0], MSG_NOSIGNAL) ==
                              long(sizeof head) &&
                          zev::send_to_child(handle.channel, path.constData(), size_t(path.size()));
        if (ends[0] >= 0)
        {
            ::close(ends[0]);
            zev::write_all(ends[1], pipe_bytes, std::char_traits<char>::length(pipe_bytes));
            ::close(ends[1]);
        }
        int32_t error = EPIPE;
        if (!sent || !zev::read_all(handle.channel, &error, sizeof error))
            return EPIPE;
        return error;
    }

    bool answers_a_ping()
    {
        const zev::path_wire::request head{zev::path_wire::asked_ping, 0, 0};
        char answer = 0;
        return zev::send_to_child(handle.channel, &head, sizeof head) &&
               zev::read_all(handle.channel, &answer, 1) && answer == zev::aside_ping_answer;
    }

private:
    zev::aside_child_handle handle;
};

QByteArray wire_path(const std::string& path, const QString& folder)
{
    QByteArray text = QByteArray::fromStdString(path);
    text.replace("<new>", QFile::encodeName(folder + "/side.brush.new"));
    text.replace("<side>", QFile::encodeName(folder + "/side.brush"));
    return text;
}

TEST(WriteSteps, AStepThatCannotDoWhatItSaysIsRefusedAndPutsNothingInPlace)
{
    using zev::write_step;
    const auto s = [](write_step step) { return uint32_t(step); };
    const std::string forty_digits(40, '9');
    struct bad_road
    {
        const char* name;
        std::vector<step_row> steps;
    };
    const bad_road roads[] = {
        {"an append without its pipe, then the finish",
         {{s(write_step::make_kept), "<new>", 0, nullptr, 0},
          {s(write_step::append), "", 5, nullptr, EINVAL},
          {s(write_step::finish), "<side>", 0, nullptr, -1}}},
        {"an append whose pipe ends before its bytes, then the finish",
         {{s(write_step::make_kept), "<new>", 0, nullptr, 0},
          {s(write_step::append), "", 100, "abc", EIO},
          {s(write_step::finish), "<side>", 0, nullptr, -1}}},
        {"permission bits beyond a file's, then the finish",
         {{s(write_step::make_kept), "<new>", 0, nullptr, 0},
          {s(write_step::mode), "", (uint64_t(1) << 32) | 0644, nullptr, EINVAL},
          {s(write_step::append), "", 3, "abc", 0},
          {s(write_step::finish), "<side>", 0, nullptr, -1}}},
        {"a checked replace whose size has forty digits",
         {{s(write_step::make_closed), "<new>", 0, nullptr, 0},
          {s(write_step::replace_checked), std::string("<new>\0<side>\0", 13) + forty_digits + ":0", 0, nullptr,
           EINVAL}}},
        {"a checked replace whose time has forty digits",
         {{s(write_step::make_closed), "<new>", 0, nullptr, 0},
          {s(write_step::replace_checked), std::string("<new>\0<side>\0", 13) + "10:-" + forty_digits, 0, nullptr,
           EINVAL}}},
        {"a replace with bits beyond a file's",
         {{s(write_step::make_closed), "<new>", 0, nullptr, 0},
          {s(write_step::replace), std::string("<new>\0<side>", 12), 0x10000, nullptr, EINVAL}}},
        {"a removal whose path holds a zero byte",
         {{s(write_step::remove), std::string("<side>\0x", 8), 0, nullptr, EINVAL}}},
        {"a finish with no file made", {{s(write_step::finish), "<side>", 0, nullptr, EBADF}}},
        {"a step the child does not know", {{99, "<side>", 0, nullptr, EINVAL}}},
    };
    for (const bad_road& road : roads)
    {
        SCOPED_TRACE(road.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString side = folder.filePath("side.brush");
        const QByteArray kept = "the edits the user made";
        ASSERT_TRUE(put(side, kept));
        files_child child;
        ASSERT_TRUE(child.started());
        for (const step_row& row : road.steps)
        {
            SCOPED_TRACE("step " + std::to_string(row.step));
            const int32_t answer = child.ask(row.step, wire_path(row.path, folder.path()), row.value, row.pipe_bytes);
            EXPECT_NE(answer, EPIPE) << "the child gave no answer";
            if (row.answer >= 0)
                EXPECT_EQ(answer, row.answer);
            else
                EXPECT_NE(answer, 0);
        }
        EXPECT_TRUE(child.answers_a_ping()) << "the child ended";
        EXPECT_EQ(content(side), kept) << "the target was replaced or removed";
    }
}
}  // namespace refused_write_steps
