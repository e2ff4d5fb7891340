// Where and why a walk of a PNG's chunks stops, for each way a stream ends.
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include "tests/support/png_chunks.h"
#include "toolkit/core/png_chunks.h"

namespace
{
using test_support::png_chunk;

struct walk_case
{
    const char* what;
    QByteArray stream;
    zev::png_walk_stop stop;
    qint64 at;              // where the walk stopped
    QByteArray type;        // of the chunk there, as claimed
    // The chunk at which the visitor says stop counts too, and so does IEND: a whole stream gives
    // 3, for IHDR, tEXt and IEND.
    int visited;            // chunks handed to the visitor
    // The default is far above the chunk count of the streams here, so only a row that sets it
    // makes the visitor stop.
    int stop_after = 1000;  // the visitor says stop at this chunk
};

TEST(PngChunkWalk, SaysWhereAndWhyItStopped)
{
    const QByteArray header = test_support::png_signature() + png_chunk("IHDR", QByteArray(13, '\1'));
    // The explicit length keeps the zero byte that parts keyword and text; without it the data
    // would end after "a".
    const QByteArray text = png_chunk("tEXt", QByteArray("a\0b", 3));
    // The signature takes 8 bytes and the IHDR chunk 12 + 13 = 25, so tEXt starts at 33; its 12 +
    // 3 bytes put the next chunk at 48.
    const qint64 text_at = header.size();
    const qint64 end_at = text_at + text.size();
    const QByteArray whole = header + text + png_chunk("IEND", {});
    const std::vector<walk_case> cases = {
        {"a whole stream", whole, zev::png_walk_stop::ended, end_at, "IEND", 3},
        {"bytes after IEND are not read", whole + "junk", zev::png_walk_stop::ended, end_at, "IEND", 3},
        {"the visitor stops", whole, zev::png_walk_stop::visitor, text_at, "tEXt", 2, 2},
        {"no IEND, nothing after", header + text, zev::png_walk_stop::short_tail, end_at, {}, 2},
        {"a part of a chunk header", header + text + "\0\0\0", zev::png_walk_stop::short_tail, end_at, {}, 2},
        {"zeros no writer filled", header + QByteArray(20, '\0'), zev::png_walk_stop::no_chunk, text_at,
         QByteArray(4, '\0'), 1},
        {"a chunk that claims more than follows", header + text.chopped(1), zev::png_walk_stop::overlong, text_at,
         "tEXt", 1},
        {"a header and no room for its CRC", header + QByteArray("\0\0\0\0IEND", 8), zev::png_walk_stop::overlong,
         text_at, "IEND", 1},
        {"not a PNG", "GIF89a" + text, zev::png_walk_stop::not_png, 0, {}, 0},
    };
    for (const walk_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // mid() gives only the bytes that are there, so a read that runs past the end comes back
        // short instead of failing.
        const auto read = [&c](uint64_t offset, uint64_t length) { return c.stream.mid(int(offset), int(length)); };
        int visited = 0;
        // Counts before it compares: with stop_after 2 the first chunk gives 1 < 2 and goes on,
        // the second gives 2 < 2 and stops the walk there.
        const zev::png_walk walk = zev::walk_png_chunks(read, uint64_t(c.stream.size()), [&](const zev::png_chunk&) {
            return ++visited < c.stop_after;
        });
        EXPECT_EQ(int(walk.stop), int(c.stop));
        EXPECT_EQ(visited, c.visited);
        // A stream that is no PNG has no chunk to stop at, so the row's offset and type are not
        // compared.
        if (c.stop != zev::png_walk_stop::not_png)
        {
            EXPECT_EQ(walk.at.offset, c.at);
            // Compared as hex so that a type of four zero bytes shows up readably in a failure
            // message.
            EXPECT_EQ(walk.at.type.toHex().toStdString(), c.type.toHex().toStdString());
        }
        // The device's walk is the same walk.
        QBuffer device;
        device.setData(c.stream);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        bool ended = false;
        EXPECT_EQ(zev::for_each_png_chunk(device, [](const zev::png_chunk&) { return true; }, &ended),
                  c.stop != zev::png_walk_stop::not_png);
        // The visitor given to the device's walk never stops it, so the row where the other
        // visitor stops still reaches IEND here; bytes after IEND do not matter either.
        EXPECT_EQ(ended, c.stream.startsWith(whole));
    }
}
}  // namespace
