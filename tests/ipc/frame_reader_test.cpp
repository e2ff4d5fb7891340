/*
 * Feeds hand-built wire bytes to the frame reader and checks what it cuts from them. Bytes go in
 * through append, or through take_from when a device holds them; next then fills the caller's
 * frame and tells whether a frame was ready, more bytes are needed, or the input is refused. An
 * unfinished frame stays buffered between calls, so a test can stop in mid-frame and go on later.
 */
#include "toolkit/ipc/frame_reader.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include "wire_fixture.h"

using zev::frame_reader;

TEST(FrameReader, CutsAFrameOnlyWhenItsLastByteIsThere)
{
    const QByteArray frame = wire::command_frame(7, "LoadFiles", wire::map_variant({}));
    frame_reader reader(frame_reader::layout::with_id);
    frame_reader::frame out;
    // Stops one byte short of the frame, so need_more has to hold for every cut, also those inside
    // a length or the id.
    for (int i = 0; i < frame.size() - 1; ++i) {
        reader.append(frame.mid(i, 1));
        ASSERT_EQ(reader.next(out), frame_reader::result::need_more) << "after byte " << i;
    }
    reader.append(frame.right(1));
    ASSERT_EQ(reader.next(out), frame_reader::result::frame_ready);
    EXPECT_EQ(out.text, ">");
    EXPECT_EQ(out.id, 7);
    EXPECT_EQ(out.payload, wire::text("LoadFiles") + wire::map_variant({}));
    EXPECT_EQ(reader.next(out), frame_reader::result::need_more);
    EXPECT_EQ(reader.buffered_bytes(), 0);
}

TEST(FrameReader, CutsFramesThatArriveTogetherInOrder)
{
    frame_reader reader(frame_reader::layout::with_id);
    // The middle frame has a null text as its kind and an empty payload, which must still count as
    // a frame. The third is cut to 5 bytes, the kind's length and half of its one character, and
    // these must stay buffered.
    reader.append(wire::reply_frame(1, wire::int_variant(1)) + wire::null_text() + wire::be32(2) + wire::bytes({}) +
                  wire::reply_frame(3, wire::invalid_variant()).left(5));
    frame_reader::frame out;
    ASSERT_EQ(reader.next(out), frame_reader::result::frame_ready);
    EXPECT_EQ(out.id, 1);
    ASSERT_EQ(reader.next(out), frame_reader::result::frame_ready);
    EXPECT_EQ(out.id, 2);
    EXPECT_TRUE(out.text.isNull());
    EXPECT_EQ(reader.next(out), frame_reader::result::need_more);
    EXPECT_EQ(reader.buffered_bytes(), 5);
}

TEST(FrameReader, RefusesFramesBeyondTheBoundAsSoonAsALengthTellsSo)
{
    // With 14 bytes of overhead a payload of 50 bytes gives a frame of 64, just allowed, and 51
    // gives 65. The row for 65 holds only the first 14 bytes, so the refusal has to rest on the
    // announced length, before any payload is there.
    const qint64 bound = 64;
    struct row
    {
        const char* what;
        QByteArray bytes;
        frame_reader::result expected;
    };
    // Frame overhead: kind length 4, kind 2, id 4, payload length 4.
    const QList<row> rows{
        {"exactly the bound", wire::frame(">", 1, QByteArray(int(bound) - 14, 'x')), frame_reader::result::frame_ready},
        {"one byte more", wire::frame(">", 1, QByteArray(int(bound) - 13, 'x')).left(14),
         frame_reader::result::too_large},
        {"a kind that claims more", wire::be32(0x7ffffffe), frame_reader::result::too_large},
        {"a payload that claims four gigabytes", wire::text(">") + wire::be32(1) + wire::be32(0xfffffffeu),
         frame_reader::result::too_large},
        {"a kind of odd byte count", wire::be32(3) + "abc", frame_reader::result::malformed},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(case_row.what);
        frame_reader reader(frame_reader::layout::with_id, bound);
        reader.append(case_row.bytes);
        frame_reader::frame out;
        EXPECT_EQ(reader.next(out), case_row.expected);
    }
}

TEST(FrameReader, LegacyFramesHaveNoId)
{
    frame_reader reader(frame_reader::layout::without_id);
    reader.append(wire::text("Ping") + wire::bytes("args"));
    frame_reader::frame out;
    ASSERT_EQ(reader.next(out), frame_reader::result::frame_ready);
    EXPECT_EQ(out.text, "Ping");
    EXPECT_EQ(out.payload, QByteArray("args"));
}

TEST(FrameReader, ForgetsTheBytesOfAnotherDevice)
{
    QBuffer first, second;
    // Nine bytes end inside the id: 4 of kind length, 2 of kind, 3 of id. Were they kept in front
    // of the second device's bytes, the id would read as 0 and the payload length as 512, and next
    // would ask for more instead of giving frame 2.
    first.setData(wire::reply_frame(1, wire::invalid_variant()).left(9));
    second.setData(wire::reply_frame(2, wire::invalid_variant()));
    first.open(QIODevice::ReadOnly);
    second.open(QIODevice::ReadOnly);

    frame_reader reader(frame_reader::layout::with_id);
    frame_reader::frame out;
    reader.take_from(&first);
    EXPECT_EQ(reader.next(out), frame_reader::result::need_more);
    reader.take_from(&second);
    ASSERT_EQ(reader.next(out), frame_reader::result::frame_ready);
    EXPECT_EQ(out.id, 2);
}
